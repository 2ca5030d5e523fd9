#include "platform/destroywatch.h"

// Another process cannot destroy this thread's windows.
void whenDestroyedByOthers(QWidget&, std::function<void()>) {}
