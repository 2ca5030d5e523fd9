/*
 * Routes keyboard events through a low-level hook whose procedure asks swallow() what to do with
 * each one. install() and remove() set the hook and the target window that the procedure reads, so
 * at most one hook is held at a time.
 */
#include "platform/win/keyhook.h"

#include <windows.h>

namespace {

HHOOK hook = nullptr;
HWND target = nullptr;

LRESULT CALLBACK lowLevelKey(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && target) {
        const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        // The event's flags tell of Alt but not of Ctrl, so Ctrl is asked for separately; the top
        // bit means it is down now.
        const bool ctrl = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
        if (keyhook::swallow(reinterpret_cast<std::uintptr_t>(target), k->vkCode, k->scanCode,
                             k->flags, static_cast<unsigned>(wParam), ctrl))
            return 1;
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

} // namespace

bool keyhook::swallow(std::uintptr_t window, unsigned vkCode, unsigned scanCode, unsigned flags,
                      unsigned message, bool ctrlDown) {
    const bool alt = (flags & LLKHF_ALTDOWN) != 0;
    bool swallowed = false;
    switch (vkCode) {
    case VK_LWIN:
    case VK_RWIN:
        swallowed = true;
        break;
    case VK_TAB:
        swallowed = alt;
        break;
    case VK_ESCAPE:
        swallowed = alt || ctrlDown;
        break;
    default:
        break;
    }
    // The Windows keys stop here, swallowed without being posted.
    if (!swallowed || (vkCode != VK_TAB && vkCode != VK_ESCAPE))
        return swallowed;
    // The key as the window would have had it: one press, its scan code, up or down.
    const bool up = message == WM_KEYUP || message == WM_SYSKEYUP;
    // Bits 0 to 15 hold the repeat count and 16 to 23 the scan code: Tab, scan code 0x0F, gives
    // 0x000F0001.
    LPARAM lParam = 1 | (LPARAM(scanCode & 0xFF) << 16);
    if (flags & LLKHF_EXTENDED)
        lParam |= LPARAM(1) << 24;
    // A release also says that the key was down before (bit 30) and is going up (bit 31).
    if (up)
        lParam |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
    PostMessageW(reinterpret_cast<HWND>(window), up ? WM_KEYUP : WM_KEYDOWN, vkCode, lParam);
    return true;
}

bool keyhook::install(std::uintptr_t window) {
    remove();
    target = reinterpret_cast<HWND>(window);
    // Thread 0 hooks the whole desktop; Windows calls the procedure on the installing thread,
    // which must therefore keep pumping messages.
    hook = SetWindowsHookExW(WH_KEYBOARD_LL, lowLevelKey, GetModuleHandleW(nullptr), 0);
    return hook != nullptr;
}

void keyhook::remove() {
    if (hook)
        UnhookWindowsHookEx(hook);
    hook = nullptr;
    target = nullptr;
}
