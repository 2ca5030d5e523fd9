#pragma once

#include <QStringList>

class ProgramHost;

// The paths of the three tone files, as the rotation hands them to the player.
QStringList toneFiles(ProgramHost& host);
