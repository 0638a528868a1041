// The DirectX error library's trace report.
#pragma once

#include <windows.h>

// Writes one report to standard error: file, line, the status as a symbolic name and in hex, the
// message, and the platform layer's own account of why the call failed where it has one. With
// bPopMsgBox TRUE the same text is shown in a message box. A report the same as an earlier one (same
// file, line, status and reason) is neither written nor shown again; at exit, one line per such
// report says how often it came again. Returns hr.
HRESULT WINAPI DXTrace(const char* strFile, DWORD dwLine, HRESULT hr, const char* strMsg, BOOL bPopMsgBox);

// The symbolic name of a status ("D3DERR_INVALIDCALL", "E_FAIL", ...), or "Unknown" for one this
// layer does not know.
const char* WINAPI DXGetErrorString(HRESULT hr);
