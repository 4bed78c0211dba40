/*
 * Formats log text into one heap buffer and appends it to a file that is opened and closed again
 * on each flush. Printing does nothing until logOpen has supplied the buffer and the enabled flag
 * in g_log is set, which logOpen leaves to others. The failure and adapter reports build their
 * lines on the same print path.
 */
#include "platform/win32_log.h"

#include "host/dxerr.h"
#include "host/gfx.h"
#include "host/win.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

DebugLog g_log;

namespace {
// Frees the buffer at process exit.
struct LogBufferOwner {
    ~LogBufferOwner() { logClose(); }
} s_logOwner;

// Must match the allocation in logOpen: a size of 4096 gives 5120 bytes.
u32 logCapacity() { return g_log.size + 1024; }
}  // namespace

void logOpen(const char* path, u32 size) {
    std::free(g_log.buffer);
    g_log.buffer = static_cast<char*>(std::malloc(size_t{size} + 1024));
    // A failed allocation leaves a null buffer, on which printing and flushing return early.
    g_log.size = g_log.buffer ? size : 0;
    g_log.cursor = g_log.buffer;
    std::snprintf(g_log.path, sizeof g_log.path, "%s", path);
    if (FILE* f = std::fopen(g_log.path, "ab")) std::fclose(f);
}

// Text still waiting in the buffer is dropped, not flushed.
void logClose() {
    std::free(g_log.buffer);
    g_log.buffer = nullptr;
    g_log.cursor = nullptr;
    g_log.size = 0;
    g_log.enabled = 0;
}

void logPrintf(const char* format, ...) {
    if (!g_log.enabled || !g_log.buffer) return;
    size_t room = logCapacity() - static_cast<size_t>(g_log.cursor - g_log.buffer);
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(g_log.cursor, room, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted, so a cut line advances only to its terminator: with
    // room 100 and n 250 the cursor moves 99. Room therefore never falls below 1.
    if (n > 0) g_log.cursor += static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room - 1;
    logFlush();
}

void logFlush() {
    if (!g_log.buffer || g_log.cursor == g_log.buffer) return;
    FILE* f = std::fopen(g_log.path, "ab");
    // The cursor stays put, so the unwritten text goes out with a later flush that can open the
    // file.
    if (!f) return;
    std::fwrite(g_log.buffer, 1, static_cast<size_t>(g_log.cursor - g_log.buffer), f);
    std::fclose(f);
    g_log.cursor = g_log.buffer;
}

void winDebugOutput(const char* text) { hostDebugOutput(text); }

// Adds no line end; the text has to bring its own.
void winLogWrite(const char* text) {
    std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    char date[16], clock[16];
    std::strftime(date, sizeof date, "%m/%d/%y", &local);
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    logPrintf("%s %s: %s", date, clock, text);
    logFlush();
}

// Hands hr back unchanged, and reaches the debug output even while the log is disabled.
HResult winReportFailure(HResult hr, const char* file, int line, const char* call) {
    {
        // The source file by its base name, as the other log lines give it, whatever path
        // the build handed to __FILE__.
        for (const char* p = file; p && *p; ++p)
            if (*p == '/' || *p == '\\') file = p + 1;
        char text[1024];
        std::snprintf(text, sizeof text, "err: %08x:%s %s:%d '%s'\n", static_cast<u32>(hr), dxerrName(hr),
                      file, line, call);
        hostDebugOutput(text);
        // Passed as an argument because the quoted call may contain percent signs.
        logPrintf("%s", text);
    }
    return hr;
}

void winLogAdapterInfo(const GfxAdapterIdentifier* id, const GfxCaps* caps) {
    logPrintf("----------------------------\n");
    logPrintf("Driver: '%s'\n", id->driver);
    logPrintf("Desc: '%s'\n", id->description);
    logPrintf("DeviceName: '%s'\n", id->deviceName);
    logPrintf("DriverVersion: %08x%08x\n", id->driverVersionHigh, id->driverVersionLow);
    logPrintf("VendorId: %08x\n", id->vendorId);
    logPrintf("DeviceId: %08x\n", id->deviceId);
    logPrintf("SubSysId: %08x\n", id->subSysId);
    logPrintf("Revision: %08x\n", id->revision);
    // For example, 0x0003050C prints as 12:05:2002.
    if (id->whqlLevel <= 1)
        logPrintf("WHQLLevel: Not Cert\n");
    else
        logPrintf("WHQLLevel: %02d:%02d:%04d\n", id->whqlLevel & 127, (id->whqlLevel >> 8) & 127,
                  (id->whqlLevel >> 16) + 1999);
    logPrintf("----------------------------\n");
    logPrintf("Caps: 0x%08x\n", caps->caps);
    logPrintf("Caps2: 0x%08x\n", caps->caps2);
    logPrintf("Caps3: 0x%08x\n", caps->caps3);
    logPrintf("vshader: 0x%08x\n", caps->vertexShaderVersion);
    logPrintf("pshader: 0x%08x\n", caps->pixelShaderVersion);
    logPrintf("vpcaps:  0x%08x\n", caps->vertexProcessingCaps);
    logFlush();
}
