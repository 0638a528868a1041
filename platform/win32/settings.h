// The platform layer's settings: environment variables for automation and measurement, all
// optional. Each is checked where it is read. A malformed value ends the process at once with one
// line on standard error naming the setting, the value and what it accepts, and exit code 2; the
// programs' entry checks every setting before anything else starts, so that no window opens and
// no frame runs with a setting that was not understood. An empty value counts as unset.
#pragma once

#include <cstdio>
#include <string>

namespace lvsettings {

// LAGOONVIEW_FRAMES: close the main window after this many presented frames; 0 when unset.
unsigned Frames();
// LAGOONVIEW_CAPTURE: where to write the last presented frame as a PNG; empty when unset.
std::string CapturePath();
// LAGOONVIEW_TIMING: print start-up and frame times at exit.
bool Timing();
// LAGOONVIEW_MSGBOX=stderr: message boxes print on standard error instead of showing.
bool MessageBoxesToStandardError();
// LAGOONVIEW_LOG: one line per window message, reset and cooperative-level change.
bool Log();

// Checks every setting above; the first malformed one ends the process as described at the top.
void CheckAll();

// Writes one line per setting (its form, what it does, what it accepts) for a usage text.
void PrintUsage(std::FILE* out);

// What is wrong with this value of the named setting ("LAGOONVIEW_FRAMES=abc: ..."), or empty
// when the value is accepted or the name is no setting of the layer. Null and "" count as unset.
std::string Problem(const char* name, const char* value);

}  // namespace lvsettings
