// The keyboard hook of a run, on a desktop of Wine's: which keys it swallows, and that Tab and
// Escape still reach the test window. Prints one line per check; the exit status is the
// number that failed.

#include <cstdio>
#include <string>

#include <windows.h>

#include "platform/win/keyhook.h"

#include "check.h"

namespace {

// The key messages waiting for the window, as "down 9" / "up 27", one after another.
std::string posted(HWND w) {
    std::string out;
    MSG m;
    // PM_REMOVE takes each message off the queue, so one case's keys are not read again in the
    // next. The range also covers WM_SYSKEYDOWN and WM_SYSKEYUP.
    while (PeekMessageW(&m, w, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        if (!out.empty())
            out += ' ';
        // A system key message reads as "other": Tab posted as WM_SYSKEYDOWN would give "other 9"
        // and not match the expected "down 9".
        out += (m.message == WM_KEYDOWN ? "down "
                : m.message == WM_KEYUP ? "up "
                                        : "other ") +
               std::to_string(m.wParam);
    }
    return out;
}

} // namespace

int main() {
    WNDCLASSW form{};
    form.lpfnWndProc = DefWindowProcW;
    form.hInstance = GetModuleHandleW(nullptr);
    form.lpszClassName = L"Form1";
    RegisterClassW(&form);
    // The window is never shown; posted messages reach its queue all the same. PeekMessageW must
    // run on this thread, which created it.
    const HWND w = CreateWindowExW(0, L"Form1", L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                   form.hInstance, nullptr);
    check(w != nullptr, "a window for the keys");
    const auto target = reinterpret_cast<std::uintptr_t>(w);

    struct Case {
        const char* what;
        unsigned vk, flags, message;
        // Ctrl has a field of its own because the hook flags carry a bit for Alt but none for
        // Ctrl.
        bool ctrl, swallowed;
        // Empty means that nothing may be posted, whether the key goes through or, like the
        // Windows keys, is swallowed outright.
        const char* posted;
    };
    const Case cases[] = {
        {"Tab alone goes through", VK_TAB, 0, WM_KEYDOWN, false, false, ""},
        {"Alt+Tab is swallowed, Tab posted", VK_TAB, LLKHF_ALTDOWN, WM_SYSKEYDOWN, false, true,
         "down 9"},
        {"Alt+Tab released: Tab up posted", VK_TAB, LLKHF_ALTDOWN | LLKHF_UP, WM_SYSKEYUP, false,
         true, "up 9"},
        {"Escape alone goes through", VK_ESCAPE, 0, WM_KEYDOWN, false, false, ""},
        {"Ctrl+Esc is swallowed, Escape posted", VK_ESCAPE, 0, WM_KEYDOWN, true, true, "down 27"},
        {"Alt+Esc is swallowed, Escape posted", VK_ESCAPE, LLKHF_ALTDOWN, WM_SYSKEYDOWN, false,
         true, "down 27"},
        {"left Windows key swallowed", VK_LWIN, LLKHF_EXTENDED, WM_KEYDOWN, false, true, ""},
        {"right Windows key swallowed", VK_RWIN, LLKHF_EXTENDED, WM_KEYUP, false, true, ""},
        {"Alt goes through", VK_MENU, LLKHF_ALTDOWN, WM_SYSKEYDOWN, false, false, ""},
        {"Space with Alt goes through", VK_SPACE, LLKHF_ALTDOWN, WM_SYSKEYDOWN, false, false, ""},
        {"Shift goes through", VK_LSHIFT, 0, WM_KEYDOWN, false, false, ""},
    };
    for (const Case& c : cases) {
        // The decision is called directly, with no hook installed and no key pressed, so the held
        // keys are just what the row says.
        const bool swallowed = keyhook::swallow(target, c.vk, 0x0f, c.flags, c.message, c.ctrl);
        check(swallowed == c.swallowed && posted(w) == c.posted, c.what);
    }

    check(keyhook::install(target), "the hook is installed");
    keyhook::remove();
    // The second call finds no hook left to remove; the check below passes simply by being
    // reached.
    keyhook::remove();
    check(true, "removed, and removed again");

    std::printf("%d failed\n", failures);
    return failures;
}
