#pragma once

// The name the system lists the process under (ps, top, pgrep): the program file's own name
// is Cyrillic and longer than the 15 bytes Linux keeps, so it would be cut mid-character.
// Where the platform shows the file name whole (Windows) this does nothing.
void nameProcess(const char* name);
