#!/usr/bin/env python3
"""Checks every include of the tray program, its tests and its benchmarks against the dependencies
the CMake files declare, so the order is written in one place: each subsystem's
`qmo_subsystem(<name> DEPENDS ...)`.

- A subsystem's own sources may include itself and what it depends on, directly or through
  another; the declared graph must have no cycle.
- A test or benchmark source may include the subsystems its target links (`qmo_add_test(... LIBS)`,
  `target_link_libraries`) and what those depend on; a header of a test folder what any target of
  that folder may.
- The deskband includes nothing of the tray program.

Prints each breach; exits 1 when there is one.
    check-layers.py [source-dir]
"""
import os
import re
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
include_re = re.compile(r'^\s*#\s*include\s*"([^/"]+)/', re.M)


def calls(text, name):
    """The argument lists of every call of a CMake command, comments dropped."""
    text = re.sub(r'#[^\n]*', '', text)
    for m in re.finditer(r'\b' + name + r'\s*\(([^)]*)\)', text):
        yield m.group(1).split()


def words_after(args, key, stops):
    out, on = [], False
    for a in args:
        if a in stops:
            on = a == key
            continue
        if on:
            out.append(a)
    return out


# The declared graph.
depends = {}
tray = os.path.join(root, 'QuilmoTray')
for sub in sorted(os.listdir(tray)):
    cm = os.path.join(tray, sub, 'CMakeLists.txt')
    if not os.path.isfile(cm):
        continue
    for args in calls(open(cm).read(), 'qmo_subsystem'):
        depends[args[0]] = words_after(args[1:], 'DEPENDS', ('DEPENDS', 'LIBS'))

breaches = []
closure = {}


def close(sub, path=()):
    if sub in path:
        breaches.append('the declared dependencies go round: ' + ' -> '.join(path + (sub,)))
        return set()
    if sub not in closure:
        found = set()
        for d in depends.get(sub, []):
            if d not in depends:
                breaches.append(f'{sub} depends on {d}, which is no subsystem')
                continue
            found |= {d} | close(d, path + (sub,))
        closure[sub] = found
    return closure[sub]


for sub in depends:
    close(sub)


def check(path, allowed, who):
    text = open(path, encoding='utf-8', errors='replace').read()
    for m in include_re.finditer(text):
        target = m.group(1)
        if target in depends and target not in allowed:
            line = text.count('\n', 0, m.start()) + 1
            breaches.append(f'{os.path.relpath(path, root)}:{line}: {who} includes {target}, which it does not build on')


def sources(folder):
    for dirpath, _, files in os.walk(folder):
        for f in files:
            if f.endswith(('.h', '.cpp')):
                yield os.path.join(dirpath, f)


for sub in depends:
    for path in sources(os.path.join(tray, sub)):
        check(path, {sub} | closure[sub], sub)


def allowed_by(libs):
    allowed = set()
    for lib in libs:
        name = lib[4:] if lib.startswith('qmo_') else None
        if name in depends:
            allowed |= {name} | closure[name]
    return allowed


# Tests and benchmarks: each source by the target it is built into.
for top in ('tests', 'bench'):
    for dirpath, dirs, files in os.walk(os.path.join(root, top)):
        if 'CMakeLists.txt' not in files or dirpath == os.path.join(root, top):
            continue
        text = open(os.path.join(dirpath, 'CMakeLists.txt')).read()
        targets = {}  # name -> (sources, libs)
        for args in calls(text, 'qmo_add_test'):
            targets[args[0]] = (words_after(args[1:], 'SOURCES', ('SOURCES', 'LIBS')),
                                words_after(args[1:], 'LIBS', ('SOURCES', 'LIBS')))
        for args in calls(text, 'add_executable'):
            targets.setdefault(args[0], ([a for a in args[1:] if a.endswith('.cpp')], []))
        for args in calls(text, 'target_link_libraries'):
            if args and args[0] in targets:
                targets[args[0]][1].extend(a for a in args[1:] if a not in ('PRIVATE', 'PUBLIC', 'INTERFACE'))
        by_file, folder_allowed = {}, set()
        for name, (srcs, libs) in targets.items():
            allowed = allowed_by(libs)
            folder_allowed |= allowed
            for s in srcs:
                by_file.setdefault(os.path.normpath(os.path.join(dirpath, s)), set()).update(allowed)
        for path in sources(dirpath):
            if os.path.dirname(path) != dirpath:
                continue
            allowed = by_file.get(os.path.normpath(path), folder_allowed)
            check(path, allowed, os.path.relpath(path, root).split(os.sep)[0] + ' target')

# The deskband links nothing of the tray program.
for path in sources(os.path.join(root, 'QuilmoDesk')):
    check(path, set(), 'the deskband')

for b in breaches:
    print(b, file=sys.stderr)
if breaches:
    sys.exit(1)
print('layers: every include goes to what its target builds on')
