// The shortcut inhibition protocol's interface tables, as wayland-scanner writes them, in
// this C++ build. The header declares them first, so they keep C linkage; the visibility
// the generated code asks for means nothing in a static library.
#include "shortcuts-inhibit-client.h"

#pragma GCC diagnostic ignored "-Wattributes"
#include "shortcuts-inhibit.c"
