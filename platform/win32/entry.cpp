// What the programs' entry settles before the system's WinMain runs: the program's name, the
// command line (the system takes none: --help and --version are answered, anything else is
// ignored), the settings and the display; and where the program's files are, for the usage text
// and for the one report of a start from a folder that holds none of them.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "win32/settings.h"
#include "win32/entry.h"
#include "win32/win32_internal.h"

#include <SDL.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kVersion = LV_VERSION;  // the project's version, from the build

bool gSettingFailed = false;

// Where this program's files lie, found from where the program itself lies: a build tree holds
// them in assets/ beside the program and its launchers in bin/; an installed tree keeps the
// program in <prefix>/libexec/lagoonview/, its files in <prefix>/share/lagoonview/ and its
// launcher in <prefix>/bin/.
struct Place {
    enum Kind { kUnknown, kBuildTree, kInstalled } kind = kUnknown;
    std::string files;     // the folder that holds its files
    std::string launcher;  // starts the program in that folder from any folder; may be empty
};

bool IsFolder(const fs::path& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

bool IsFile(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

Place FindPlace()
{
    Place place;
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) return place;
    fs::path here = program.parent_path();
    const char* name = Win32_ProgramName();
    if (IsFolder(here / "assets")) {
        place.kind = Place::kBuildTree;
        place.files = (here / "assets").string();
        if (IsFile(here / "bin" / name)) place.launcher = (here / "bin" / name).string();
    } else if (fs::path prefix = here.parent_path().parent_path(); IsFolder(prefix / "share" / "lagoonview")) {
        place.kind = Place::kInstalled;
        place.files = (prefix / "share" / "lagoonview").string();
        if (IsFile(prefix / "bin" / name)) place.launcher = (prefix / "bin" / name).string();
    }
    return place;
}

const Place& ThisPlace()
{
    static const Place place = FindPlace();
    return place;
}

// Where to start the program so that it finds its files, in one sentence.
std::string HowToStart()
{
    const Place& place = ThisPlace();
    std::string name = Win32_ProgramName();
    if (place.kind == Place::kBuildTree)
        return "Start it from " + place.files + " (cd " + place.files + " && ../" + name + ")" +
               (place.launcher.empty() ? "" : ", or from any folder with " + place.launcher) + ".";
    if (place.kind == Place::kInstalled && !place.launcher.empty())
        return "The command " + name + " (" + place.launcher + ") starts it in " + place.files +
               ", where they lie, from any folder.";
    return "Start it from the folder that holds them.";
}

void PrintUsage(const char* name)
{
    std::printf("Usage: %s [--help | --version]\n\n", name);
    std::string where = "Reads its meshes, textures and effect files by name from the working folder. " + HowToStart();
    where += " Any argument other than --help and --version is ignored.";
    std::printf("%s\n\n", Win32_WrapText(where.c_str(), 96).c_str());
    std::printf("Controls:\n"
                "  W, S          forward, backward\n"
                "  A, D          left, right\n"
                "  mouse         turn: move the pointer over the window while it is in front (the\n"
                "                pointer stays free, to move, resize or close the window)\n"
                "  F             full screen\n"
                "  Escape        back to a window\n"
                "  Closing the window ends the program (exit code 0).\n\n");
    std::printf("Settings (environment variables, all optional; a malformed value stops the program at\n"
                "start with exit code 2):\n");
    lvsettings::PrintUsage(stdout);
    std::printf("  %-28s %s\n\n", "SDL_VIDEODRIVER=offscreen", "render without a window (no display needed)");
    std::printf("Without a display (DISPLAY or WAYLAND_DISPLAY) and without SDL_VIDEODRIVER=offscreen the\n"
                "program says so and ends with exit code 1.\n");
}

// The kinds of file the programs read: effects, meshes, textures and height maps.
bool IsProgramFile(const fs::directory_entry& entry)
{
    std::error_code error;
    if (!entry.is_regular_file(error)) return false;
    std::string extension = entry.path().extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".fx" || extension == ".x" || extension == ".dds" || extension == ".bmp" ||
           extension == ".raw";
}

}  // namespace

int Win32_StartProcess(int argc, char** argv)
{
    Win32_SetProgramName(argc > 0 ? argv[0] : nullptr);
    const char* name = Win32_ProgramName();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintUsage(name);
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", name, kVersion);
            return 0;
        }
    }
    // The program takes no command line: what it is given is ignored, with one line saying so.
    if (argc > 1) {
        std::string ignored;
        for (int i = 1; i < argc && ignored.size() < 200; ++i) ignored += std::string(" \"") + argv[i] + "\"";
        if (ignored.size() > 200) ignored = ignored.substr(0, 200) + "...";
        std::fprintf(stderr, "%s: the command line is ignored:%s (--help shows what the program answers)\n", name,
                     ignored.c_str());
        std::fflush(stderr);
    }
    lvsettings::CheckAll();
    if (!Win32_OpenDisplay()) return 1;
    return -1;
}

bool Win32_WorkingFolderHoldsProgramFiles()
{
    std::error_code error;
    fs::directory_iterator entries(".", error);
    if (error) return false;
    // A folder of thousands of files is no asset folder; looking further would only take time.
    for (int looked = 0; entries != fs::directory_iterator() && looked < 10000; ++looked) {
        if (IsProgramFile(*entries)) return true;
        entries.increment(error);
        if (error) return false;
    }
    return false;
}

std::string Win32_WhereToStart()
{
    std::error_code error;
    std::string here = fs::current_path(error).string();
    if (error) here = "the working folder";
    return std::string(Win32_ProgramName()) +
           " reads its files (effects, meshes, textures) by name from the working folder, and " + here +
           " holds none of them. " + HowToStart();
}

void Win32_SetSettingFailed() { gSettingFailed = true; }

int Win32_FinishProcess(int systemExitCode) { return gSettingFailed ? 1 : systemExitCode; }
