#pragma once

// Starts reading the system's font configuration on a thread of its own, so that it is ready
// when the window first measures a caption; until then the toolkit is busy opening the
// display. Nothing happens where the toolkit does not use fontconfig (Windows). After
// startExitGuard: it starts a thread.
void startFontWarmUp();
