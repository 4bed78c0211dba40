#include "host/null/file_null.h"

#include "host/win.h"

namespace {
HostFileNullReadFault g_fault = HOST_FILE_NULL_READ_NORMAL;
u32 g_value = 0;
u32 g_reads = 0;
}  // namespace

void hostFileNullSetReadFault(HostFileNullReadFault fault, u32 value) {
    g_fault = fault;
    g_value = value;
}

u32 hostFileNullReadCount() { return g_reads; }

void hostFileNullReset() {
    g_fault = HOST_FILE_NULL_READ_NORMAL;
    g_value = 0;
    g_reads = 0;
}

HostFileNullReadFault hostFileNullFault(u32* value) {
    *value = g_value;
    return hostBackend() == HOST_BACKEND_NULL ? g_fault : HOST_FILE_NULL_READ_NORMAL;
}

void hostFileNullCountRead() { ++g_reads; }
