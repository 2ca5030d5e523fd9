#pragma once

#include <functional>

class QWidget;

// Calls `destroyed` when another program destroys the window's native window, which the
// toolkit itself would not notice: the window is gone as surely as when it is closed.
void whenDestroyedByOthers(QWidget& window, std::function<void()> destroyed);
