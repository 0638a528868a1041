// DXTrace and DXGetErrorString: the report behind the system's status check.
#include <dxerr.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/status_name.h"
#include "win32/win32_internal.h"
#include "win32/win32_testing.h"

namespace {

bool gCapture = false;
std::vector<std::string> gReports;

// A report is the same as an earlier one when it comes from the same source file and line with
// the same status (and so the same call) and the same reason; it is shown once per run and its
// repeats are counted. The same call failing for another reason (another file, say) is another
// report.
std::mutex gSeenMutex;
std::map<std::string, unsigned> gRepeats;  // every report seen, with how often it came again
std::vector<const std::string*> gSeenInOrder;

void WriteRepeatCounts()
{
    std::lock_guard<std::mutex> lock(gSeenMutex);
    if (gCapture) return;
    for (const std::string* report : gSeenInOrder) {
        unsigned repeats = gRepeats[*report];
        if (repeats == 0) continue;
        std::fprintf(stderr, "%s: DXTrace came %u more time%s: %s\n", Win32_ProgramName(), repeats,
                     repeats == 1 ? "" : "s", report->c_str());
    }
    std::fflush(stderr);
}

// The source file as reports name it: from the project's root, where it lies inside the project.
const char* FromProjectRoot(const char* file)
{
#ifdef LV_PROJECT_ROOT
    constexpr std::size_t kRootLength = sizeof(LV_PROJECT_ROOT) - 1;
    if (file && std::strncmp(file, LV_PROJECT_ROOT, kRootLength) == 0) return file + kRootLength;
#endif
    return file;
}

// True for the first report with this text; counts the others.
bool FirstOfItsKind(const std::string& report)
{
    static bool countsAtExit = [] { return std::atexit(WriteRepeatCounts) == 0; }();
    (void)countsAtExit;
    std::lock_guard<std::mutex> lock(gSeenMutex);
    auto [it, inserted] = gRepeats.try_emplace(report, 0u);
    if (inserted)
        gSeenInOrder.push_back(&it->first);
    else
        ++it->second;
    return inserted;
}

}  // namespace

const char* WINAPI DXGetErrorString(HRESULT hr)
{
    const char* name = lvstatus::Name(hr);
    return name ? name : "Unknown";
}

HRESULT WINAPI DXTrace(const char* strFile, DWORD dwLine, HRESULT hr, const char* strMsg, BOOL bPopMsgBox)
{
    std::string reason = lvfail::Take();
    // The file readers' reason for a name not found (file_read.h).
    bool fileMissing = reason.ends_with(": missing");
    if (!reason.empty()) reason = " (" + reason + ")";
    char report[1536];
    std::snprintf(report, sizeof report, "%s(%lu): %s (0x%08X): %s%s", strFile ? FromProjectRoot(strFile) : "?",
                  static_cast<unsigned long>(dwLine), DXGetErrorString(hr), static_cast<unsigned>(hr),
                  strMsg ? strMsg : "", reason.c_str());
    if (gCapture) gReports.push_back(report);
    // A failure that recurs (every frame, say) is worth one report, not one per frame.
    if (!FirstOfItsKind(report)) return hr;
    if (!gCapture) {
        std::fprintf(stderr, "%s: DXTrace %s\n", Win32_ProgramName(), report);
        std::fflush(stderr);
    }
    // The report is on standard error already: the box only shows it where a box can be shown.
    if (bPopMsgBox) Win32_ShowTraceBox(report, fileMissing);
    return hr;
}

namespace lvtest {

void CaptureTraces()
{
    std::lock_guard<std::mutex> lock(gSeenMutex);
    gCapture = true;
    gReports.clear();
    gRepeats.clear();
    gSeenInOrder.clear();
}

const std::vector<std::string>& TraceReports() { return gReports; }

}  // namespace lvtest
