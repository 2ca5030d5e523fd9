#include "platform/fontwarmup.h"

#include <thread>

#include <fontconfig/fontconfig.h>

// About 6 ms here: the configuration files and every font cache. The toolkit's own first use
// finds it loaded; fontconfig guards its initialisation, so a race only costs the work twice.
void startFontWarmUp() {
    std::thread([] { FcInit(); }).detach();
}
