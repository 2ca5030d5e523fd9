#include <QApplication>

#include "platform/system.h"

// MessageBeep returns at once: nothing to keep.
struct SystemBeeper::Bell {};

SystemBeeper::SystemBeeper() = default;
SystemBeeper::~SystemBeeper() = default;

void SystemBeeper::beep() {
    QApplication::beep();
}
