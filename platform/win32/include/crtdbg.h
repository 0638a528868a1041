// The run-time library's debug heap, as <crtdbg.h> declares it (implemented in runtime.cpp).
#pragma once

#define _CRTDBG_ALLOC_MEM_DF 0x01
#define _CRTDBG_DELAY_FREE_MEM_DF 0x02
#define _CRTDBG_CHECK_ALWAYS_DF 0x04
#define _CRTDBG_CHECK_CRT_DF 0x10
#define _CRTDBG_LEAK_CHECK_DF 0x20
#define _CRTDBG_REPORT_FLAG (-1)

// Remembers the flags (_CRTDBG_REPORT_FLAG only asks) and returns the previous ones; they change
// nothing: leak reports on Linux come from LeakSanitizer builds.
int _CrtSetDbgFlag(int newFlag);
