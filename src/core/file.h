// The file layer: 40 open files with blocking reads through a one-sector cache, whole-file
// load and save, and the queue of streaming reads that fileStreamService advances once per
// tick. Names may carry a device prefix ("host0:"): everything up to and including the
// first ':' is dropped, and '/' becomes '\'.
#pragma once
#include "core/types.h"
#include "host/file.h"

constexpr i32 FILE_MAX_HANDLES = 40;
constexpr u32 FILE_SECTOR_SIZE = 2048;
constexpr u32 FILE_PATH_SIZE = 260;          // each of the two path buffers, terminator included
constexpr i32 FILE_STREAM_MAX_REQUESTS = 150;
constexpr u32 FILE_STREAM_CHUNK = 256000;    // largest read one service step issues

// fileOpen mode bits.
constexpr u32 FILE_MODE_READ = 1;
constexpr u32 FILE_MODE_CREATE = 2;     // create always, and make the folders of the path first
constexpr u32 FILE_MODE_TRUNCATE = 4;   // empty an existing file, else create a new one
constexpr u32 FILE_MODE_WRITE = 8;

// The step numbers of the "%d file err: %08x\n" log lines.
constexpr i32 FILE_ERR_HEAD_READ = 256, FILE_ERR_HEAD_WAIT = 274;
constexpr i32 FILE_ERR_MIDDLE_READ = 322, FILE_ERR_MIDDLE_WAIT = 340;
constexpr i32 FILE_ERR_TAIL_READ = 370, FILE_ERR_TAIL_WAIT = 388;
constexpr i32 FILE_ERR_STREAM_EOF = 869, FILE_ERR_STREAM_ISSUE = 880, FILE_ERR_STREAM_WAIT = 903;

struct FileStreamRequest {
    HostOverlapped overlapped;    // offset: the file position of the next read
    HostFile file;                // HOST_INVALID_FILE: the request is free
    u32 base;                     // where offset 0 of the stream lies in the file
    u32 fileSize;                 // low 32 bits; 0 when unknown
    u32 ownsHandle;               // 1: the request opened the file and closes it
    u32 id;                       // 0 while free
    u32 requested;                // bytes of the read in flight
    u32 remaining;                // bytes of the current read order still to come
    u32 stamp;                    // frame counter when a read was last issued or completed
    u32 state;                    // 1 ready to issue, 2 read in flight
    u8* destination;              // where the next bytes go
    FileStreamRequest* prev;      // queue links, null when not queued
    FileStreamRequest* next;
    u32 failed;                   // 1: the read order ended with an error (logged once)
};

// ---- Blocking files (handles 0..39; -1 is failure) ----------------------------------------
i32 fileOpen(const char* name, u32 mode);
i32 fileRead(i32 handle, void* destination, u32 size);    // bytes the file held, -1 for a bad handle
i32 fileWrite(i32 handle, const void* source, u32 size);  // bytes written, -1; the position stays
// whence 0: offset bytes before the end, 1: from the start, other: no change. The new
// position, -1 for a bad handle; a position before the start is refused (-1).
i32 fileSeek(i32 handle, i32 offset, i32 whence);
i32 fileClose(i32 handle);                                // 1, also for a bad handle
HostFile fileGetHostFile(i32 handle);                     // HOST_INVALID_FILE for a bad handle

// Opens for reading, reads, closes. A file that cannot be opened ends the process with a
// message naming it and exit status 1.
i32 fileLoadLoose(const char* name, void* destination, u32 size);
// Opens with mode 14, writes, closes: the bytes written, or -1 (logged) when the file
// cannot be opened or written.
i32 fileSaveLoose(const char* name, const void* source, u32 size);

// The console hook that hears of every file the loaders use; empty on this platform.
void fileNoteAccess(const char* name, i32 flags);

// Drops the device prefix and turns '/' into '\' into `out`; false when the result does
// not fit (the name is then refused, not cut).
bool fileFormPath(const char* name, char* out, u32 outSize);

// ---- Streaming ----------------------------------------------------------------------------
// Ids: request index in the low 16 bits, a serial above that is never 0 and changes with
// every open, so an id that was closed never addresses the next owner of its request.
i32 fileStreamOpenHandle(i32 handle, u32 base);      // the handle stays with its owner
i32 fileStreamOpenFile(const char* name, u32 base);  // the request opens and closes the file
i32 fileStreamRead(i32 id, void* destination, u32 offset, u32 size);  // 1, -1 for a bad id
// 1 when no bytes of the read order remain (also when it failed), 0 while it runs, -1 for a
// bad id.
i32 fileStreamIsDone(i32 id);
// 1 when the last read order failed or ended short of the file's end; its bytes did not
// all arrive.
i32 fileStreamHasFailed(i32 id);
i32 fileStreamClose(i32 id);                          // 1
void fileStreamService();                             // one step of the queue
