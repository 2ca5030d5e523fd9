#pragma once

// The window the start-up figure waits for: the program's 4:3 window on a 1920x1080 screen,
// painted in its background grey. bench_bare_qt shows the same with nothing on it.
enum { StartWidth = 1467, StartHeight = 1000, StartBack = 0x363636 };
