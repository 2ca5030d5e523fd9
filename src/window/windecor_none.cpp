/*
 * A keepOffTaskBar that leaves the window as it is.
 */
#include "window/windecor.h"

void keepOffTaskBar(QWidget&) {}
