// Log file and error reports. The log is written only when enabled by "-log".
#pragma once
#include "host/result.h"

struct GfxAdapterIdentifier;
struct GfxCaps;

struct DebugLog {
    char path[256];
    char* buffer;      // size + 1024 bytes, null until opened
    u32 size;
    char* cursor;      // where the next message is formatted
    u8 enabled;
};

extern DebugLog g_log;

void logOpen(const char* path, u32 size);
void logPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logFlush();
void logClose();  // frees the buffer; the log is disabled afterwards

void winDebugOutput(const char* text);  // the debugger output (standard error)
void winLogWrite(const char* text);  // "%s %s: %s" with the local date and time
HResult winReportFailure(HResult hr, const char* file, int line, const char* call);
inline HResult winReportError(HResult hr, const char* file, int line, const char* call) {
    return hr < 0 ? winReportFailure(hr, file, line, call) : hr;  // success costs no call
}
void winLogAdapterInfo(const GfxAdapterIdentifier* id, const GfxCaps* caps);

// Passes a device call's result through the error report with the call as text.
#define WIN_CHECK(call) winReportError((call), __FILE__, __LINE__, #call)
