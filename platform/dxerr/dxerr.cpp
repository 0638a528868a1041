// DXTrace and DXGetErrorString: the report behind the system's status check.
#include <dxerr.h>

#include <d3d9.h>
#include <d3dx9core.h>
#if __has_include(<d3dx9mesh.h>)
#include <d3dx9mesh.h>
#endif
#if __has_include(<dinput.h>)
#include <dinput.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/failure.h"
#include "win32/win32_internal.h"
#include "win32/win32_testing.h"

namespace {

struct StatusName {
    HRESULT code;
    const char* name;
};

#define LV_STATUS(code) {code, #code}

// Every status the platform layer declares. Codes that share a value (D3D_OK and S_OK) appear once.
const StatusName kStatusNames[] = {
    LV_STATUS(S_OK),
    LV_STATUS(S_FALSE),
    LV_STATUS(E_NOTIMPL),
    LV_STATUS(E_NOINTERFACE),
    LV_STATUS(E_POINTER),
    LV_STATUS(E_FAIL),
    LV_STATUS(E_OUTOFMEMORY),
    LV_STATUS(E_INVALIDARG),
    LV_STATUS(D3DERR_WRONGTEXTUREFORMAT),
    LV_STATUS(D3DERR_UNSUPPORTEDCOLOROPERATION),
    LV_STATUS(D3DERR_UNSUPPORTEDTEXTUREFILTER),
    LV_STATUS(D3DERR_DRIVERINTERNALERROR),
    LV_STATUS(D3DERR_NOTFOUND),
    LV_STATUS(D3DERR_MOREDATA),
    LV_STATUS(D3DERR_DEVICELOST),
    LV_STATUS(D3DERR_DEVICENOTRESET),
    LV_STATUS(D3DERR_NOTAVAILABLE),
    LV_STATUS(D3DERR_OUTOFVIDEOMEMORY),
    LV_STATUS(D3DERR_INVALIDDEVICE),
    LV_STATUS(D3DERR_INVALIDCALL),
    LV_STATUS(D3DERR_WASSTILLDRAWING),
    LV_STATUS(D3DXERR_INVALIDDATA),
#ifdef D3DXERR_CANNOTMODIFYINDEXBUFFER
    LV_STATUS(D3DXERR_CANNOTMODIFYINDEXBUFFER),
#endif
#ifdef D3DXERR_INVALIDMESH
    LV_STATUS(D3DXERR_INVALIDMESH),
#endif
#ifdef D3DXERR_CANNOTATTRSORT
    LV_STATUS(D3DXERR_CANNOTATTRSORT),
#endif
#ifdef D3DXERR_LOADEDMESHASNODATA
    LV_STATUS(D3DXERR_LOADEDMESHASNODATA),
#endif
#ifdef DIERR_INPUTLOST
    LV_STATUS(DIERR_INPUTLOST),
#endif
#ifdef DIERR_NOTACQUIRED
    LV_STATUS(DIERR_NOTACQUIRED),
#endif
#ifdef DIERR_OTHERAPPHASPRIO
    LV_STATUS(DIERR_OTHERAPPHASPRIO),
#endif
#ifdef DIERR_INVALIDPARAM
    LV_STATUS(DIERR_INVALIDPARAM),
#endif
};

#undef LV_STATUS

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
    for (const StatusName& s : kStatusNames)
        if (s.code == hr) return s.name;
    return "Unknown";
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
