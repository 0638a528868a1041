// What the process entry (main.cpp) calls before the system's WinMain. Not for the system.
#pragma once

// The programs' entry, first thing: sets the program's name from argv[0], answers --help and
// --version (exit code 0) and refuses any other argument (one line, exit code 2), checks the
// settings (a malformed one ends the process with exit code 2) and opens the display (none: one
// line, exit code 1). Returns the exit code when the process must end now, -1 to go on.
int Win32_StartProcess(int argc, char** argv);
