/*
 * Passes each beep on to Qt and keeps no state.
 */
#include "platform/beep_qt.h"

#include <QApplication>

void QtBeeper::beep() {
    QApplication::beep();
}
