#pragma once

#include <functional>

class QWidget;

// Keeps the top-level window out of the desktop's task bar and window lists.
// Called after the native window exists and before it is first shown.
void keepOffTaskBar(QWidget& window);

// Calls `destroyed` when another program destroys the window's native window, which the
// toolkit itself would not notice: the window is gone as surely as when it is closed.
void whenDestroyedByOthers(QWidget& window, std::function<void()> destroyed);
