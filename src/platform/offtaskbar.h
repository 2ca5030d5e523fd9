#pragma once

class QWidget;

// The top-level window among the desktop's windows. Both are called after the native window
// exists and before it is first shown.

// Keeps the window out of the desktop's task bar and window lists, and makes it the active
// window when it first appears, so that the keys reach it with no click.
void keepOffTaskBar(QWidget& window);
// Tells the window manager that the window may not be moved, and puts it back where it is now
// if the window manager moves it anyway.
void keepInPlace(QWidget& window);
