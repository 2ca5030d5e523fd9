#pragma once

class QWidget;

// Keeps the top-level window out of the desktop's task bar and window lists.
// Called after the native window exists and before it is first shown.
void keepOffTaskBar(QWidget& window);
