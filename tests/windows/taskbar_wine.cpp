// The Windows task-bar calls on a desktop of Wine's: a window of class "Shell_TrayWnd" stands
// in for the task bar, windows of class "Shell_SecondaryTrayWnd" for those of further monitors.
// Prints one line per check; the exit status is the number that failed.

#include <cstdio>

#include <windows.h>

#include "platform/win/traywindow.h"

#include "check.h"

namespace {

HWND trayWindow(const char* title) {
    return CreateWindowExA(0, "Shell_TrayWnd", title, WS_POPUP | WS_VISIBLE, 0, 0, 800, 30, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

bool shownAndEnabled(HWND w) {
    return IsWindowVisible(w) && IsWindowEnabled(w);
}

bool hiddenAndDisabled(HWND w) {
    return !IsWindowVisible(w) && !IsWindowEnabled(w);
}

// What the window does at start-up and at exit.
void applicationBar(bool visible) {
    traywindow::show(traywindow::find(), visible ? SW_SHOW : SW_HIDE);
    traywindow::enable(traywindow::find(), visible);
}

} // namespace

int main() {
    WNDCLASSA tray{};
    tray.lpfnWndProc = DefWindowProcA;
    tray.hInstance = GetModuleHandleA(nullptr);
    tray.lpszClassName = "Shell_TrayWnd";
    if (!RegisterClassA(&tray)) {
        std::printf("FAIL: cannot register the window class\n");
        return 1;
    }

    check(traywindow::find() == 0, "no task bar: nothing is found");
    applicationBar(false);
    applicationBar(true);
    check(true, "no task bar: hiding and showing the null handle go through");

    const HWND titled = trayWindow("Taskbar");
    check(titled && traywindow::find() == 0, "a window of the class with a title is not it");

    HWND bar = trayWindow("");
    check(bar && traywindow::find() == reinterpret_cast<std::uintptr_t>(bar),
          "the untitled window of the class is found");

    applicationBar(false);
    check(hiddenAndDisabled(bar), "start-up hides and disables it");
    check(shownAndEnabled(titled), "the titled window is left alone");
    applicationBar(false);
    check(hiddenAndDisabled(bar), "hiding twice leaves it hidden and disabled");

    applicationBar(true);
    check(shownAndEnabled(bar), "exit shows and enables it");
    applicationBar(true);
    check(shownAndEnabled(bar), "showing twice leaves it shown and enabled");

    // The desktop makes a new task bar while the test runs (hidden, as the old one was):
    // exit must find the new one.
    applicationBar(false);
    DestroyWindow(bar);
    bar = trayWindow("");
    ShowWindow(bar, SW_HIDE);
    EnableWindow(bar, FALSE);
    applicationBar(true);
    check(shownAndEnabled(bar), "a task bar made during the test is the one given back");

    // The task bars of further monitors: every one, hidden or not, whatever its title; a
    // child window of the class is no task bar.
    WNDCLASSA secondary = tray;
    secondary.lpszClassName = "Shell_SecondaryTrayWnd";
    check(RegisterClassA(&secondary) != 0, "the class of the further task bars registers");
    check(traywindow::findSecondary().empty(), "no further monitor: no further task bar");
    const auto make = [](const char* title, HWND parent) {
        return CreateWindowExA(0, "Shell_SecondaryTrayWnd", title,
                               (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE, 0, 0, 800, 30, parent,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    };
    const HWND second = make("", nullptr);
    const HWND third = make("Taskbar", nullptr);
    ShowWindow(third, SW_HIDE);
    make("", bar);
    const auto found = traywindow::findSecondary();
    const auto has = [&found](HWND w) {
        for (const auto f : found)
            if (f == reinterpret_cast<std::uintptr_t>(w))
                return true;
        return false;
    };
    check(found.size() == 2 && has(second) && has(third),
          "both further task bars are found, the hidden and titled one too, not the child");
    check(traywindow::find() == reinterpret_cast<std::uintptr_t>(bar),
          "the task bar is still the untitled Shell_TrayWnd");
    traywindow::show(reinterpret_cast<std::uintptr_t>(second), SW_HIDE);
    traywindow::enable(reinterpret_cast<std::uintptr_t>(second), false);
    check(!traywindow::shownOrEnabled(reinterpret_cast<std::uintptr_t>(second)),
          "a further task bar hidden and disabled reads so");
    EnableWindow(second, TRUE);
    check(traywindow::shownOrEnabled(reinterpret_cast<std::uintptr_t>(second)),
          "one enabled again reads so");

    std::printf("%d failed\n", failures);
    return failures;
}
