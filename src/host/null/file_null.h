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
// Writes from now on deliver `bytes` more bytes in all, then fail with `error` (the write
// that reaches the limit writes what fits); an error of HOST_ERROR_SUCCESS turns it off.
void hostFileNullSetWriteFault(u32 bytes, u32 error);
// The answer of every free-space query from now on; off answers from the disk.
void hostFileNullSetFreeSpace(bool on, u64 bytes);
// Forgets the profiles root, so a test can set another.
void hostFileNullClearProfilesRoot();
// Normal reads and writes, a zero count, no kept reads and free space from the disk.
void hostFileNullReset();

// Used by the common file code: the fault to apply to one completion (normal outside the
// null backend), and the count (and record) of reads.
HostFileNullReadFault hostFileNullFault(u32* value);
void hostFileNullCountRead(u64 offset, u32 size);
// The bytes of a write of `size` that may go (size outside a write fault), and the error
// when fewer; the free-space answer, false when the disk answers.
u32 hostFileNullWriteAllowance(u32 size, u32* error);
bool hostFileNullFreeSpace(u64* bytes);
