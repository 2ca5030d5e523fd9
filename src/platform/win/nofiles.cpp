#include "platform/nofiles.h"

// Nothing under the program on Windows writes a file of its own accord.
void leaveNoFiles() {}
