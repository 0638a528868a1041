// What the programs' entry settles before the system's WinMain runs: the program's name, the
// command line (the system takes none, so only --help and --version are answered), the settings
// and the display.
#include <cstdio>
#include <cstring>

#include "win32/settings.h"
#include "win32/entry.h"
#include "win32/win32_internal.h"

#include <SDL.h>

namespace {

constexpr const char* kVersion = LV_VERSION;  // the project's version, from the build

void PrintUsage(const char* name)
{
    std::printf("Usage: %s [--help | --version]\n\n", name);
    std::printf("Reads its meshes, textures and effect files from the working folder: start it from the\n"
                "build's asset folder (cd build/assets && ../%s). It takes no other arguments.\n\n",
                name);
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
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", name, kVersion);
            return 0;
        }
        std::fprintf(stderr, "%s: unknown %s \"%s\"; --help shows what the program accepts\n", name,
                     argv[i][0] == '-' ? "option" : "argument", argv[i]);
        return 2;
    }
    lvsettings::CheckAll();
    if (!Win32_OpenDisplay()) return 1;
    return -1;
}
