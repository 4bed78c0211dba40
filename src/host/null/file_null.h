// Test controls of the null backend's files: what a polled overlapped read does.
// They act only while the null backend is the current one (ORVANE_HOST=null).
#pragma once
#include "core/types.h"

enum HostFileNullReadFault {
    HOST_FILE_NULL_READ_NORMAL = 0,  // reads complete when polled
    HOST_FILE_NULL_READ_HOLD,        // polls without waiting find the read incomplete
    HOST_FILE_NULL_READ_SHORT,       // a completed read delivers at most `value` bytes
    HOST_FILE_NULL_READ_FAIL,        // a completed read fails with the error `value`
};

// Applies to every overlapped read completed from now on, until changed.
void hostFileNullSetReadFault(HostFileNullReadFault fault, u32 value);
// Overlapped reads that reached the file (completed, short or failed) since the last reset.
u32 hostFileNullReadCount();
// The file offset and size of overlapped read `index` (0 = the first since the last reset);
// the first HOST_FILE_NULL_READ_RECORDS reads are kept. False for a read not kept.
constexpr u32 HOST_FILE_NULL_READ_RECORDS = 64;
bool hostFileNullReadAt(u32 index, u64* offset, u32* size);
// Normal reads, a zero count and no kept reads.
void hostFileNullReset();

// Used by the common file code: the fault to apply to one completion (normal outside the
// null backend), and the count (and record) of reads.
HostFileNullReadFault hostFileNullFault(u32* value);
void hostFileNullCountRead(u64 offset, u32 size);
