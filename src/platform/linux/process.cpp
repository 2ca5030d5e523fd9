#include "platform/process.h"

#include <sys/prctl.h>

void nameProcess(const char* name) {
    // Threads started later inherit it.
    prctl(PR_SET_NAME, name);
}
