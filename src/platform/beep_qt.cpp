#include <QApplication>

#include "platform/system.h"

SystemBeeper::SystemBeeper() = default;
SystemBeeper::~SystemBeeper() = default;

void SystemBeeper::beep() {
    QApplication::beep();
}
