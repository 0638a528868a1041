// The platform layer's own account of why a call failed, for the trace report.
//
// A service that refuses a call records the reason on the calling thread just before it returns
// the failing status: the file and folder it looked in and what was wrong ("no such file",
// "cut short at byte 1024", "8192 x 8192 texels exceed the 256 MiB limit"). DXTrace takes the
// reason and shows it after the call text, so one report says what failed and why. Private to the
// platform layer; the system never sees it.
#pragma once

#include <string>

namespace lvfail {

// Replaces the calling thread's reason with this printf-style text.
void Set(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces the reason with "<file> in <folder>: <what>", the folder being the one a relative
// name was looked for in (the working folder) or the file's own folder for an absolute name.
void SetForFile(const char* file, const std::string& what);

// The calling thread's reason, cleared; empty when none was recorded since the last Take or Clear.
std::string Take();

// Forgets any recorded reason: called where a new call begins, so that a stale reason is never
// shown with a later, unrelated failure.
void Clear();

}  // namespace lvfail
