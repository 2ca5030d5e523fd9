#include "platform/exitguard.h"

// Here the exit button and the window's close are the ways the task bar comes back.
void startExitGuard() {}
