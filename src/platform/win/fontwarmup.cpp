/*
 * Does nothing when called: the font warm-up has an empty body here.
 */
#include "platform/fontwarmup.h"

void startFontWarmUp() {}
