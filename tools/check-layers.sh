#!/usr/bin/env bash
# Checks that every subsystem of the tray program includes only itself and the subsystems below
# it, and that the deskband includes nothing of the tray program. Prints each breach; exits 1 when
# there is one.
#   check-layers.sh [source-dir]
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)

# Bottom-up; a subsystem may use those before it in this list.
layers=(sysutil ui xml shell settings controls net archive reports update startmenu search tray)

rank() {
  local i
  for i in "${!layers[@]}"; do
    [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

status=0
for sub in "${layers[@]}"; do
  dir="$root/QuilmoTray/$sub"
  [ -d "$dir" ] || continue
  own=$(rank "$sub")
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    target=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^/"]*\)\/.*/\1/p' <<<"${rest#*:}")
    [ -n "$target" ] || continue
    r=$(rank "$target")
    [ "$r" -ge 0 ] || continue
    if [ "$r" -gt "$own" ]; then
      echo "${file#"$root"/}:$line: $sub includes $target, which is above it" >&2
      status=1
    fi
  done < <(grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$dir"/*.h "$dir"/*.cpp 2>/dev/null || true)
done

# The deskband links nothing of the tray program.
if grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"\('"$(IFS='|'; echo "${layers[*]}" | sed 's/|/\\|/g')"'\)/' \
     "$root"/QuilmoDesk/*.h "$root"/QuilmoDesk/*.cpp 2>/dev/null; then
  echo "QuilmoDesk includes the tray program's headers" >&2
  status=1
fi

[ "$status" -eq 0 ] && echo "layers: every include goes down"
exit "$status"
