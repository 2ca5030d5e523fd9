#pragma once

#include <memory>

#include <QApplication>

// The application object on the desktop's display. Where none can be opened (no X server
// or Wayland compositor, or no plug-in for it) the toolkit would abort with advice to
// reinstall; instead one line goes to stderr and the process ends with status 1.
// `path`: how the program was started (argv[0]); every other argument is left unread.
std::unique_ptr<QApplication> openApplication(char* path);
