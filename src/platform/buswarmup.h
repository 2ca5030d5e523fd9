#pragma once

// Connects the desktop's session bus on a thread of its own while the toolkit opens the
// display and the window is built. The toolkit's accessibility bridge asks for that bus when
// the first control gets its text and waits there until it is connected; where no session
// bus runs, one is first launched for the display, which takes several milliseconds. Nothing
// happens where the bridge does not use the session bus (Windows, the offscreen platform, an
// accessibility bus given by address). After startExitGuard: it starts a thread.
void startBusWarmUp();
