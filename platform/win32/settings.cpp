#include "win32/settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "win32/win32_internal.h"

namespace lvsettings {

namespace {

struct Setting {
    const char* name;
    const char* form;     // as the usage text shows it
    const char* effect;
    const char* accepts;  // as the report of a malformed value says it
    bool (*accepted)(const char* value);
};

bool IsSwitch(const char* value) { return std::strcmp(value, "0") == 0 || std::strcmp(value, "1") == 0; }

bool IsFrameCount(const char* value)
{
    for (const char* c = value; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    errno = 0;
    unsigned long long n = std::strtoull(value, nullptr, 10);
    return errno == 0 && n >= 1 && n <= UINT_MAX;
}

bool IsCapturePath(const char* value)
{
    std::size_t length = std::strlen(value);
    if (length < 5 || strcasecmp(value + length - 4, ".png") != 0 || value[length - 5] == '/') return false;
    std::string folder = value;
    std::string::size_type slash = folder.rfind('/');
    if (slash == std::string::npos) return true;
    folder = slash == 0 ? "/" : folder.substr(0, slash);
    struct stat info;
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsStandardError(const char* value) { return std::strcmp(value, "stderr") == 0; }

const Setting kSettings[] = {
    {"LAGOONVIEW_FRAMES", "LAGOONVIEW_FRAMES=N", "close the window after N presented frames (exit code 0)",
     "a whole number of frames from 1 to 4294967295", IsFrameCount},
    {"LAGOONVIEW_CAPTURE", "LAGOONVIEW_CAPTURE=path.png", "write the last presented frame as a PNG",
     "a file name ending in .png in a folder that exists", IsCapturePath},
    {"LAGOONVIEW_TIMING", "LAGOONVIEW_TIMING=1", "print start-up and frame times at exit",
     "1 (on) or 0 (off)", IsSwitch},
    {"LAGOONVIEW_MSGBOX", "LAGOONVIEW_MSGBOX=stderr", "print message boxes on standard error instead of showing them",
     "stderr", IsStandardError},
    {"LAGOONVIEW_LOG", "LAGOONVIEW_LOG=1", "one line per window message, device reset and change of the device's state",
     "1 (on) or 0 (off)", IsSwitch},
};

const Setting* Find(const char* name)
{
    for (const Setting& s : kSettings)
        if (std::strcmp(s.name, name) == 0) return &s;
    return nullptr;
}

// The setting's value when it is set and accepted, null when it is unset; ends the process when
// it is malformed.
const char* Read(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value) return nullptr;
    std::string problem = Problem(name, value);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", Win32_ProgramName(), problem.c_str());
        std::fflush(stderr);
        std::_Exit(2);
    }
    return value;
}

}  // namespace

std::string Problem(const char* name, const char* value)
{
    const Setting* s = name ? Find(name) : nullptr;
    if (!s || !value || !*value || s->accepted(value)) return {};
    // Values can be anything a shell passes: the report keeps their start.
    std::string shown = value;
    if (shown.size() > 200) shown = shown.substr(0, 200) + "...";
    return std::string(s->name) + "=" + shown + " is not understood: it accepts " + s->accepts;
}

unsigned Frames()
{
    const char* value = Read("LAGOONVIEW_FRAMES");
    return value ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : 0;
}

std::string CapturePath()
{
    const char* value = Read("LAGOONVIEW_CAPTURE");
    return value ? value : "";
}

bool Timing()
{
    const char* value = Read("LAGOONVIEW_TIMING");
    return value && std::strcmp(value, "1") == 0;
}

bool MessageBoxesToStandardError() { return Read("LAGOONVIEW_MSGBOX") != nullptr; }

bool Log()
{
    const char* value = Read("LAGOONVIEW_LOG");
    return value && std::strcmp(value, "1") == 0;
}

void CheckAll()
{
    for (const Setting& s : kSettings) Read(s.name);
}

void PrintUsage(std::FILE* out)
{
    for (const Setting& s : kSettings) std::fprintf(out, "  %-28s %s\n", s.form, s.effect);
}

}  // namespace lvsettings
