/*
 * Does nothing when called: the bus warm-up has an empty body here.
 */
#include "platform/buswarmup.h"

void startBusWarmUp() {}
