#include "platform/offtaskbar.h"

#include <QWidget>
#include <windows.h>

// A tool window gets no task-bar button. The style goes on the native window directly:
// changing the Qt window type after create() would make a new native window.
void keepOffTaskBar(QWidget& window) {
    const HWND hwnd = reinterpret_cast<HWND>(window.winId());
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, (style | WS_EX_TOOLWINDOW) & ~WS_EX_APPWINDOW);
}

// Without a title bar the one way left to move the window is the system menu's Move.
void keepInPlace(QWidget& window) {
    const HWND hwnd = reinterpret_cast<HWND>(window.winId());
    if (HMENU menu = GetSystemMenu(hwnd, FALSE))
        DeleteMenu(menu, SC_MOVE, MF_BYCOMMAND);
}
