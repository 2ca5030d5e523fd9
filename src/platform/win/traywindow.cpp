/*
 * Finds the shell's task bar windows and shows, hides or enables them, with window handles passed
 * as plain integers. Functions fetched by name through user32() are kept in static pointers; where
 * one cannot be had, a search finds nothing and a command does nothing.
 */
#include "platform/win/traywindow.h"

#include <windows.h>

namespace {

template <typename Function> Function user32(const char* name) {
    // Loaded once for each function type and not freed, so the pointers handed out stay valid.
    static const HMODULE library = LoadLibraryA("user32");
    if (!library)
        return nullptr;
    // GetProcAddress hands every entry out under one generic type.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

using FindWindowAFunction = HWND(WINAPI*)(LPCSTR, LPCSTR);
using FindWindowExAFunction = HWND(WINAPI*)(HWND, HWND, LPCSTR, LPCSTR);
using ShowWindowFunction = BOOL(WINAPI*)(HWND, int);
using EnableWindowFunction = BOOL(WINAPI*)(HWND, BOOL);

} // namespace

std::uintptr_t traywindow::find() {
    static const auto findWindow = user32<FindWindowAFunction>("FindWindowA");
    // An empty title, not a missing one: only a window of that class without a title matches.
    return findWindow ? reinterpret_cast<std::uintptr_t>(findWindow("Shell_TrayWnd", "")) : 0;
}

std::vector<std::uintptr_t> traywindow::findSecondary() {
    // Each search resumes behind the window found last. With two such bars the calls start from
    // null, the first and the second, and the third call returns null and ends the loop.
    static const auto findWindowEx = user32<FindWindowExAFunction>("FindWindowExA");
    std::vector<std::uintptr_t> found;
    if (!findWindowEx)
        return found;
    // Top-level windows only (no parent), any title.
    for (HWND w = nullptr; (w = findWindowEx(nullptr, w, "Shell_SecondaryTrayWnd", nullptr));)
        found.push_back(reinterpret_cast<std::uintptr_t>(w));
    return found;
}

bool traywindow::shownOrEnabled(std::uintptr_t window) {
    const HWND w = reinterpret_cast<HWND>(window);
    // Either state is enough: a bar still hidden but enabled again gives true.
    return IsWindowVisible(w) || IsWindowEnabled(w);
}

void traywindow::show(std::uintptr_t window, int command) {
    static const auto showWindow = user32<ShowWindowFunction>("ShowWindow");
    if (showWindow)
        showWindow(reinterpret_cast<HWND>(window), command);
}

void traywindow::enable(std::uintptr_t window, bool enable) {
    static const auto enableWindow = user32<EnableWindowFunction>("EnableWindow");
    if (enableWindow)
        enableWindow(reinterpret_cast<HWND>(window), enable ? TRUE : FALSE);
}
