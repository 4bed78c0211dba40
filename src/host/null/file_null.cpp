/*
 * Keeps what a test sets for the file reads, writes and free space of the null backend, plus a log
 * of reads. The setters store into globals shared by all the functions here; the file code then
 * asks for the fault, allowance or free space and reports its reads. While another backend is
 * current, those questions get the normal answer, whatever a test left set.
 */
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
u32 g_writeError = 0;  // 0: writes go through
u32 g_writeLeft = 0;
bool g_freeSpaceOn = false;
u64 g_freeSpace = 0;

bool nullBackend() { return hostBackend() == HOST_BACKEND_NULL; }
}  // namespace

void hostFileNullSetWriteFault(u32 bytes, u32 error) {
    g_writeLeft = bytes;
    g_writeError = error;
}

void hostFileNullSetFreeSpace(bool on, u64 bytes) {
    g_freeSpaceOn = on;
    g_freeSpace = bytes;
}

u32 hostFileNullWriteAllowance(u32 size, u32* error) {
    if (!g_writeError || !nullBackend()) return size;
    const u32 allowed = size < g_writeLeft ? size : g_writeLeft;
    // With 10 bytes left, a write of 16 gets 10 and the error; the next gets 0 and the error.
    g_writeLeft -= allowed;
    if (allowed < size) *error = g_writeError;
    return allowed;
}

bool hostFileNullFreeSpace(u64* bytes) {
    if (!g_freeSpaceOn || !nullBackend()) return false;
    *bytes = g_freeSpace;
    return true;
}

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
    // Old records may stay in place: hostFileNullReadAt refuses an index at or past this count.
    g_reads = 0;
    g_writeError = 0;
    g_writeLeft = 0;
    g_freeSpaceOn = false;
    g_freeSpace = 0;
}

HostFileNullReadFault hostFileNullFault(u32* value) {
    *value = g_value;
    return hostBackend() == HOST_BACKEND_NULL ? g_fault : HOST_FILE_NULL_READ_NORMAL;
}

void hostFileNullCountRead(u64 offset, u32 size) {
    if (g_reads < HOST_FILE_NULL_READ_RECORDS) g_records[g_reads] = ReadRecord{offset, size};
    ++g_reads;
}
