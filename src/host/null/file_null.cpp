#include "host/null/file_null.h"

#include "host/win.h"

namespace {
HostFileNullReadFault g_fault = HOST_FILE_NULL_READ_NORMAL;
u32 g_value = 0;
u32 g_reads = 0;
struct ReadRecord {
    u64 offset;
    u32 size;
};
ReadRecord g_records[HOST_FILE_NULL_READ_RECORDS];
}  // namespace

void hostFileNullSetReadFault(HostFileNullReadFault fault, u32 value) {
    g_fault = fault;
    g_value = value;
}

u32 hostFileNullReadCount() { return g_reads; }

bool hostFileNullReadAt(u32 index, u64* offset, u32* size) {
    if (index >= g_reads || index >= HOST_FILE_NULL_READ_RECORDS) return false;
    if (offset) *offset = g_records[index].offset;
    if (size) *size = g_records[index].size;
    return true;
}

void hostFileNullReset() {
    g_fault = HOST_FILE_NULL_READ_NORMAL;
    g_value = 0;
    g_reads = 0;
}

HostFileNullReadFault hostFileNullFault(u32* value) {
    *value = g_value;
    return hostBackend() == HOST_BACKEND_NULL ? g_fault : HOST_FILE_NULL_READ_NORMAL;
}

void hostFileNullCountRead(u64 offset, u32 size) {
    if (g_reads < HOST_FILE_NULL_READ_RECORDS) g_records[g_reads] = ReadRecord{offset, size};
    ++g_reads;
}
