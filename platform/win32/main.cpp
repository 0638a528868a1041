// The process entry: hands control to the system's WinMain, as the Windows runtime would.
#include <windows.h>

#include <malloc.h>

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    // Large blocks (the GL driver's back buffers and textures, remade at every size change) go
    // straight to the system and back. glibc's default threshold rises after such frees, and
    // then each resize or mode switch leaves megabytes of fragmented heap resident for good.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    static char emptyCommandLine[] = "";
    return WinMain(GetModuleHandle(nullptr), nullptr, emptyCommandLine, SW_SHOWNORMAL);
}
