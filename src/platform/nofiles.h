#pragma once

// The program writes no file, but the libraries under it would, where the environment leaves
// them to choose a place: the toolkit a runtime folder in the temporary folder, the sound
// library a runtime folder and a cookie under the home, the bus library a session bus of the
// program's own (a daemon that outlives it, its address written under the home). There, the program
// points them at none, for itself alone: only variables that are unset are set.
//
// Before any thread starts (it sets environment variables).
void leaveNoFiles();
