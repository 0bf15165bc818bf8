// Ulvenna.h — the program's start-up routine and what it tells the layer of itself.
#pragma once

#include "Application.h"

// The clock's name on the desktop and its icon, from the program's resources.
TProgramInfo UlvennaProgram();

// Gives the application its title, creates the three forms in order and runs the event loop;
// returns the exit code.
int ProgramMain();
