// The platform layer's own account of why a call failed, for the trace report.
//
// A service that refuses a call records the reason on the calling thread just before it returns
// the failing status: the file and folder it looked in and what was wrong ("missing", "cut short
// at byte 1024", "16384 x 16384 asks for 268435456 texels, limit 134217728"). DXTrace takes the
// reason and shows it after the call text, so one report says what failed and why. Private to the
// platform layer; the system never sees it.
#pragma once

#include <string>

namespace lvfail {

// Replaces the calling thread's reason with this printf-style text (cut at 1023 bytes).
void Set(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces the reason with "\"<file>\" in <folder>: <what>", the folder being the one a relative
// name was looked for in (the working folder, the name kept whole) or the file's own folder for an
// absolute name (the name then without it). A name longer than 200 bytes keeps its start and "...".
void SetForFile(const char* file, const std::string& what);

// The calling thread's reason, cleared; empty when none was recorded since the last Take or Clear.
std::string Take();

// Forgets any recorded reason: called where a new call begins, so that a stale reason is never
// shown with a later, unrelated failure.
void Clear();

}  // namespace lvfail
