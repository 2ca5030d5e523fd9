/*
 * Passes each beep straight on to QApplication and keeps no state.
 */
#include "platform/win/beeper.h"

#include <QApplication>

void QtBeeper::beep() {
    QApplication::beep();
}
