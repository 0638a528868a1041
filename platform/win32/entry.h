// What the process entry (main.cpp) calls before the system's WinMain. Not for the system.
#pragma once

// The programs' entry, first thing: sets the program's name from argv[0], answers --help and
// --version (exit code 0) wherever they stand on the command line, ignores any other argument
// (one line on standard error says so), checks the settings (a malformed one ends the process with
// exit code 2) and opens the display (none: one line, exit code 1). Returns the exit code when the
// process must end now, -1 to go on.
int Win32_StartProcess(int argc, char** argv);

// The exit code of the process once the system's WinMain has returned `systemExitCode`: that
// code, or 1 when the platform layer could not do what a setting asked of it (write the capture).
int Win32_FinishProcess(int systemExitCode);
