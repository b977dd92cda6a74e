// The hook's state machine fed with event sequences through the system stand-in.
#include "tray/WinKeyHook.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qmo;

namespace {

// The system's view of which keys are down, indexed by virtual-key code; FakeAsync masks the code
// with 0xFF so every code lands inside the 256 entries, and reports the high bit (0x8000) as a
// down key does.
bool GAsyncDown[256];
// Every virtual key the hook injects through FakeKeybd, in order.
std::vector<BYTE> GInjected;
// How many messages the hook posted; the table counts these per case.
int GPosted;

SHORT FakeAsync(int vk) { return GAsyncDown[vk & 0xFF] ? static_cast<SHORT>(0x8000) : 0; }
// Each injection must pass its scan code equal to its virtual key and only the extended-key flag,
// so it is always a press, never a release.
void FakeKeybd(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR) {
    EXPECT_EQ(vk, scan);
    EXPECT_EQ(static_cast<DWORD>(KEYEVENTF_EXTENDEDKEY), flags);
    GInjected.push_back(vk);
}
BOOL FakePost(HWND, UINT, WPARAM, LPARAM) {
    ++GPosted;
    return TRUE;
}

// One call into the hook and whether it must swallow the key, that is, Handle returns 1.
struct TEvent {
    UINT Message;
    DWORD Vk;
    bool Swallowed;
};
struct TCase {
    const char* Name;
    std::vector<int> DownBefore; // keys the system regards as down when the sequence starts
    std::vector<TEvent> Events;
    int Posted;
    std::vector<BYTE> Injected;
};

// Short names that keep the table rows readable.
const UINT D = WM_KEYDOWN, U = WM_KEYUP, SD = WM_SYSKEYDOWN, SU = WM_SYSKEYUP;

TEST(WinKeyHookSequenceTest, Table) {
    const TCase cases[] = {
        {"tap left", {}, {{D, VK_LWIN, true}, {U, VK_LWIN, true}}, 1, {}},
        {"tap right", {}, {{D, VK_RWIN, true}, {U, VK_RWIN, true}}, 1, {}},
        {"Windows+E",
         {},
         {{D, VK_LWIN, true},
          {D, 'E', false},
          {D, VK_LWIN, false} /* the re-issued press */,
          {U, 'E', false},
          {U, VK_LWIN, false},
          {D, VK_LWIN, true},
          {U, VK_LWIN, true}},
         1,
         {VK_LWIN}},
        {"Alt held, then a tap",
         {},
         {{SD, VK_LMENU, false}, {SD, VK_LWIN, true}, {SU, VK_LWIN, true}, {U, VK_LMENU, false}},
         1,
         {}},
        {"left held while right tapped",
         {},
         {{D, VK_LWIN, true}, {D, VK_RWIN, true}, {U, VK_RWIN, true}, {U, VK_LWIN, true}},
         2,
         {}},
        {"right held, then a combination",
         {},
         {{D, VK_RWIN, true}, {D, 'R', false}, {D, VK_RWIN, false}, {U, 'R', false}, {U, VK_RWIN, false}},
         0,
         {VK_RWIN}},
        {"Windows key down before installation",
         {VK_LWIN},
         {{D, 'E', false}, {U, 'E', false}, {U, VK_LWIN, false}, {D, VK_LWIN, true}, {U, VK_LWIN, true}},
         1,
         {}},
        {"other keys alone pass", {}, {{D, 'A', false}, {U, 'A', false}}, 0, {}},
    };
    const TWinKeyHookSystem system{&FakeAsync, &FakeKeybd, &FakePost, nullptr};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh hook per case, so no state carries from one sequence into the next.
        TWinKeyHook hook(reinterpret_cast<HWND>(1), 0xC001, system);
        GInjected.clear();
        GPosted = 0;
        // Every case starts with all keys up, then marks those listed as held before the hook
        // existed.
        for (bool& down : GAsyncDown) down = false;
        for (int vk : c.DownBefore) GAsyncDown[vk] = true;
        for (const TEvent& e : c.Events) {
            KBDLLHOOKSTRUCT kb{};
            kb.vkCode = e.Vk;
            const bool swallowed = hook.Handle(HC_ACTION, e.Message, reinterpret_cast<LPARAM>(&kb)) == 1;
            EXPECT_EQ(e.Swallowed, swallowed) << "message " << e.Message << " vk " << e.Vk;
            // The system's view follows what it was given.
            if (!swallowed && (e.Vk == VK_LWIN || e.Vk == VK_RWIN))
                GAsyncDown[e.Vk] = e.Message == D || e.Message == SD;
        }
        // In "left held while right tapped" both taps post, giving 2; a combination posts nothing
        // for its own press.
        EXPECT_EQ(c.Posted, GPosted);
        EXPECT_EQ(c.Injected, GInjected);
        // However a sequence ends, the hook must be ready for the next one.
        EXPECT_TRUE(hook.Armed());
    }
    // Not an action code: passed on untouched.
    TWinKeyHook hook(reinterpret_cast<HWND>(1), 0xC001, system);
    KBDLLHOOKSTRUCT kb{};
    kb.vkCode = VK_LWIN;
    // HC_NOREMOVE is not HC_ACTION, so the hook returns 0 and the left key's recorded state stays
    // WM_KEYUP.
    EXPECT_EQ(0, hook.Handle(HC_NOREMOVE, WM_KEYDOWN, reinterpret_cast<LPARAM>(&kb)));
    EXPECT_EQ(static_cast<UINT>(WM_KEYUP), hook.LeftState());
}

} // namespace
