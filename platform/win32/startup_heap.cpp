// The start-up heap. Loading fills some hundred megabytes of fresh heap (the driver's textures and
// buffers, decoded images, meshes, the shader compiler's trees), and on a virtual machine the
// first touch of each page costs more than the copy into it. A program that has started here
// before finds how much heap its loading needed in a small record in the user's cache; that much
// heap is taken at process start and faulted in by helper threads while the main thread opens the
// window and the device, then handed to loading. The helpers touch each page rather than ask the
// kernel to populate the range: a page fault locks only the area it falls in, whereas populating
// holds the process's whole map, and the main thread's library loading and file mappings would
// queue behind it. While it is in use every thread allocates from the one heap that holds it. After
// the first picture the usual allocation rules return and the unused rest goes back to the system.
#include <windows.h>

#include "win32/win32_internal.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The steady state: large blocks (the driver's back buffers and textures, remade at every size
// change) go straight to the system and back. glibc's default threshold rises after such frees,
// and then each resize or mode switch leaves megabytes of fragmented heap resident for good.
constexpr int kMmapThreshold = 128 * 1024;
constexpr int kTrimThreshold = 128 * 1024;
// While the start-up heap is in use every block comes from the heap proper and nothing is trimmed.
constexpr int kHeapOnly = 1 << 30;
// Below this a start-up heap is not worth a thread; above it a record is not believed.
constexpr std::size_t kMinBytes = std::size_t(16) << 20;
constexpr std::size_t kMaxBytes = std::size_t(1) << 30;
constexpr std::size_t kPage = 4096;

// Off (no start-up heap, or it is over), Reserved (the record read, the block taken and being
// faulted in), Open (the device is ready, what the heap held then measured, the block loading's).
enum class State { Off, Reserved, Open };

State gState = State::Off;
void* gBlock = nullptr;
std::atomic<int> gFaulting{0};
std::string gRecordPath;
std::size_t gRecordedBytes = 0;
std::size_t gUsedAtDeviceReady = 0;

std::size_t HeapInUse()
{
    struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

// Faults in [first, first + size) by writing to each of its pages.
void FaultIn(volatile char* first, std::size_t size)
{
    for (std::size_t at = 0; at < size; at += kPage) first[at] = 0;
    if (gFaulting.fetch_sub(1) == 1) gFaulting.notify_all();
}

// Hands the block to helper threads (one fewer than the processors, one to three), in equal parts.
void StartFaulting()
{
    auto begin = (reinterpret_cast<std::uintptr_t>(gBlock) + kPage - 1) & ~std::uintptr_t(kPage - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(gBlock) + gRecordedBytes) & ~std::uintptr_t(kPage - 1);
    // The main thread keeps a processor of its own.
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    int helpers = int(std::clamp(cpus - 1, 1L, 3L));
    std::size_t part = ((end - begin) / std::size_t(helpers)) & ~(kPage - 1);
    for (int i = 0; i < helpers; ++i) {
        std::size_t from = std::size_t(i) * part;
        std::size_t to = i == helpers - 1 ? end - begin : from + part;
        gFaulting.fetch_add(1);
        try {
            std::thread(FaultIn, reinterpret_cast<char*>(begin + from), to - from).detach();
        } catch (...) {
            gFaulting.fetch_sub(1);  // this part is faulted in by whoever first writes to it
        }
    }
}

std::uint64_t Fnv1a(const std::string& text)
{
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

// One record per program and working folder (the same program loads other files elsewhere).
std::string RecordPath()
{
    std::string dir;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') dir = cache;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/') dir = std::string(home) + "/.cache";
    else return {};
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    char cwd[4096];
    if (n <= 0 || !getcwd(cwd, sizeof cwd)) return {};
    exe[n] = '\0';
    char name[64];
    std::snprintf(name, sizeof name, "/startup-heap-%016llx",
                  static_cast<unsigned long long>(Fnv1a(std::string(exe) + '\n' + cwd)));
    return dir + "/lagoonview" + name;
}

}  // namespace

std::size_t Win32_ParseStartupHeapRecord(const char* text, std::size_t length)
{
    // One decimal count of bytes and a line end; anything else is not ours and is ignored.
    std::size_t bytes = 0, i = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        bytes = bytes * 10 + std::size_t(text[i] - '0');
        if (bytes > kMaxBytes) return 0;
    }
    if (i == 0 || i + 1 != length || text[i] != '\n') return 0;
    return bytes;
}

void Win32_ReserveStartupHeap()
{
    if (gState != State::Off) return;
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    if (const char* setting = std::getenv("LAGOONVIEW_STARTUP_HEAP"); setting && std::strcmp(setting, "0") == 0)
        return;
    gRecordPath = RecordPath();
    if (gRecordPath.empty()) return;
    if (FILE* f = std::fopen(gRecordPath.c_str(), "rb")) {
        char text[32];
        std::size_t n = std::fread(text, 1, sizeof text, f);
        std::fclose(f);
        gRecordedBytes = Win32_ParseStartupHeapRecord(text, n);
    }
    // Without a block the heap is only measured, to update the record.
    gState = State::Reserved;
    if (gRecordedBytes < kMinBytes) return;

    // The block must lie in the heap proper, where freed memory is handed out again, and stay
    // there when it is freed. Every thread allocates from that one heap, so that what the texture
    // loader's thread allocates for the driver is carved from the block too (a thread of its own
    // would map fresh memory). Set before any other thread allocates, as glibc reads it once.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_TRIM_THRESHOLD, kHeapOnly);
    mallopt(M_MMAP_THRESHOLD, kHeapOnly);
    gBlock = std::malloc(gRecordedBytes);
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    if (!gBlock) {
        mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
        return;
    }
    Win32_Log("start-up heap: %zu MiB faulted in for loading", gRecordedBytes >> 20);
    StartFaulting();
}

void Win32_OpenStartupHeap()
{
    if (gState != State::Reserved) return;
    gState = State::Open;
    std::size_t now = HeapInUse();
    gUsedAtDeviceReady = now - std::min(now, gBlock ? gRecordedBytes : 0);
    if (!gBlock) return;
    for (int left = gFaulting.load(); left > 0; left = gFaulting.load()) gFaulting.wait(left);
    mallopt(M_MMAP_THRESHOLD, kHeapOnly);
    std::free(gBlock);
    gBlock = nullptr;
}

void Win32_CloseStartupHeap()
{
    if (gState == State::Off) return;
    Win32_OpenStartupHeap();
    gState = State::Off;
    std::size_t now = HeapInUse();
    std::size_t used = now - std::min(now, gUsedAtDeviceReady);
    if (gRecordedBytes >= kMinBytes) {
        mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
        mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
        malloc_trim(0);
    }

    // The record follows what loading took, rewritten only when that changed by more than an eighth.
    std::size_t want = used >= kMinBytes ? std::min(used + used / 16, kMaxBytes) : 0;
    std::size_t had = gRecordedBytes;
    bool same = (want == 0 && had < kMinBytes) || (want > 0 && want <= had + had / 8 && had <= want + want / 8);
    if (same) return;
    std::string dir = gRecordPath.substr(0, gRecordPath.rfind('/'));
    mkdir(dir.substr(0, dir.rfind('/')).c_str(), 0700);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return;
    std::string temporary = gRecordPath + ".new";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) return;
    bool written = std::fprintf(f, "%zu\n", want) > 0;
    written = std::fclose(f) == 0 && written;
    if (!written || std::rename(temporary.c_str(), gRecordPath.c_str()) != 0) {
        std::remove(temporary.c_str());
        return;
    }
    Win32_Log("start-up heap: loading took %zu MiB, recorded", used >> 20);
}
