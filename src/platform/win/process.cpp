/*
 * Ignores the name it is given: naming the process has an empty body here.
 */
#include "platform/process.h"

void nameProcess(const char*) {}
