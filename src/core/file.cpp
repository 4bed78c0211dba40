/*
 * Keeps a fixed table of open files for blocking reads and writes, and feeds streaming reads in
 * steps. A blocking read splits into an unaligned head, whole sectors and a tail; head and tail
 * pass through one cached sector shared by the handles, so a write, or closing the handle it
 * belongs to, must drop its tag. Streams wait in a linked list of request slots, and
 * fileStreamService advances one request per call, so nothing streams unless it is called
 * repeatedly. A large order takes several chunks, and the queue is consulted again after each.
 * Both tables set themselves up on first use.
 */
#include "core/file.h"

#include "core/time.h"
#include "host/win.h"
#include "platform/win32_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The position is this layer's own read cursor, passed to the host as an explicit offset. Writes
// go through the host file pointer instead, which fileSeek brings in line.
struct FileEntry {
    HostFile file;  // HOST_INVALID_FILE when free
    u32 position;
};

FileEntry s_files[FILE_MAX_HANDLES];
bool s_filesReady = false;

// One sector shared by all handles; tagged only after a successful read.
alignas(64) u8 s_sector[FILE_SECTOR_SIZE];
// Handle and position together tag the cached sector; -1 matches no handle and so marks the cache
// empty.
i32 s_sectorHandle = -1;
u32 s_sectorPosition = 0;
u32 s_sectorValid = 0;  // bytes of the sector that the file held

char s_pathWrite[FILE_PATH_SIZE];  // write opens and folder creation
char s_pathRead[FILE_PATH_SIZE];   // read opens

FileStreamRequest s_requests[FILE_STREAM_MAX_REQUESTS];
FileStreamRequest s_queue;  // sentinel: s_queue.next is the head
// Held apart from the requests because closing clears a request, while its serial has to keep
// counting.
u16 s_serials[FILE_STREAM_MAX_REQUESTS];
bool s_streamReady = false;
// The request being issued or polled; it stays the same across calls while its read is pending.
// Null makes the service choose again.
FileStreamRequest* s_current = nullptr;
HostEvent* s_event = nullptr;

constexpr u16 FILE_STREAM_SERIAL_MAX = 0x7FFF;  // keeps ids positive

void fileLogError(i32 step, u32 error) {
    char text[64];
    std::snprintf(text, sizeof text, "%d file err: %08x\n", static_cast<int>(step), static_cast<unsigned>(error));
    winLogWrite(text);
}

[[noreturn]] void fileFatalOpen(const char* who, const char* name) {
    char text[FILE_PATH_SIZE + 64];
    std::snprintf(text, sizeof text, "%s: cannot open \"%s\" for reading\n", who, name ? name : "");
    hostDebugOutput(text);
    logPrintf("%s", text);
    std::exit(1);
}

// A free entry is marked by HOST_INVALID_FILE, so the table must be filled before anything
// searches it. fileOpen and fileEntry both call this first.
void filesEnsure() {
    if (s_filesReady) return;
    for (FileEntry& e : s_files) e = FileEntry{HOST_INVALID_FILE, 0};
    s_filesReady = true;
}

FileEntry* fileEntry(i32 handle) {
    filesEnsure();
    if (handle < 0 || handle >= FILE_MAX_HANDLES || s_files[handle].file == HOST_INVALID_FILE) return nullptr;
    return &s_files[handle];
}

void fileSectorForget() { s_sectorHandle = -1; }

// Creates every folder along the path (each prefix ending before a separator).
void fileMakeFolders(char* path) {
    // The path is cut in place at each separator and then restored, so it must be writable.
    // "\data\save\x.bin" creates "\data" and then "\data\save"; the leading separator is skipped
    // because the prefix before it is empty.
    for (char* c = path; *c; ++c) {
        if (*c != '\\' && *c != '/') continue;
        if (c == path) continue;
        char keep = *c;
        *c = 0;
        hostCreateDirectory(path);  // existing folders and failures are ignored
        *c = keep;
    }
}

// One overlapped read at an explicit offset and a waiting poll. *ok is false when either
// call failed (logged with its step number); returns the bytes delivered.
u32 fileReadAt(HostFile file, void* destination, u32 size, u32 offset, i32 readStep, i32 waitStep, bool* ok) {
    // This lives on the stack, so a pending read has to be waited for before returning: the host
    // still uses it until the read ends.
    HostOverlapped ov{};
    ov.offset = offset;
    u32 got = 0;
    *ok = true;
    if (hostReadFile(file, destination, size, &got, &ov)) return got;
    u32 error = hostGetLastError();
    if (error != HOST_ERROR_IO_PENDING) {
        fileLogError(readStep, error);
        *ok = false;
        return got;
    }
    if (!hostGetOverlappedResult(file, &ov, &got, true)) {
        fileLogError(waitStep, hostGetLastError());
        *ok = false;
    }
    return got;
}

// Makes the sector cache hold (handle, position); a failed read leaves it empty and zeroed.
void fileSectorLoad(i32 handle, HostFile file, u32 position, i32 readStep, i32 waitStep) {
    if (s_sectorHandle == handle && s_sectorPosition == position) return;
    // The tag is dropped before the buffer is overwritten, so a failed read cannot leave the old
    // tag on changed bytes.
    s_sectorHandle = -1;
    bool ok;
    u32 got = fileReadAt(file, s_sector, FILE_SECTOR_SIZE, position, readStep, waitStep, &ok);
    if (!ok) got = 0;
    // Zeroes the part the file did not fill, so callers copying past the end of the file get zeros
    // rather than bytes of an earlier sector.
    if (got < FILE_SECTOR_SIZE) std::memset(s_sector + got, 0, FILE_SECTOR_SIZE - got);
    s_sectorValid = got;
    if (ok) {
        s_sectorHandle = handle;
        s_sectorPosition = position;
    }
}

// ---- Stream queue -------------------------------------------------------------------------

void streamSetup(bool withEvent) {
    for (i32 i = 0; i < FILE_STREAM_MAX_REQUESTS; ++i) {
        s_requests[i] = FileStreamRequest{};
        s_requests[i].file = HOST_INVALID_FILE;
        s_serials[i] = 1;
    }
    s_queue = FileStreamRequest{};
    s_current = nullptr;
    if (withEvent && !s_event) s_event = hostCreateEvent(false, false);
    s_streamReady = true;
}

// The sentinel gives even the first request a non-null prev, so this one link tells whether a
// request is queued.
bool streamQueued(const FileStreamRequest* r) { return r->prev != nullptr; }

// Leaves s_current alone: a caller that removes the current request must also choose another or
// clear it.
void streamUnlink(FileStreamRequest* r) {
    if (!streamQueued(r)) return;
    r->prev->next = r->next;
    if (r->next) r->next->prev = r->prev;
    r->prev = r->next = nullptr;
}

void streamPushHead(FileStreamRequest* r) {
    r->next = s_queue.next;
    r->prev = &s_queue;
    if (s_queue.next) s_queue.next->prev = r;
    s_queue.next = r;
}

// The queued request with the smallest stamp; the one nearest the head among equals.
FileStreamRequest* streamChoose() {
    FileStreamRequest* best = nullptr;
    // A newly opened request has stamp 0 and so goes ahead of those already served at a later
    // frame. Since stamps are renewed with each chunk, long orders take turns.
    for (FileStreamRequest* r = s_queue.next; r; r = r->next)
        if (!best || r->stamp < best->stamp) best = r;
    return best;
}

FileStreamRequest* streamFind(i32 id) {
    if (!s_streamReady || id <= 0) return nullptr;
    i32 index = id & 0xFFFF;
    if (index >= FILE_STREAM_MAX_REQUESTS) return nullptr;
    FileStreamRequest* r = &s_requests[index];
    // The whole id is compared, not just the index, so an id from an earlier open of this slot is
    // refused.
    if (r->file == HOST_INVALID_FILE || r->id != static_cast<u32>(id)) return nullptr;
    return r;
}

i32 streamFreeIndex() {
    if (!s_streamReady) streamSetup(true);
    for (i32 i = 0; i < FILE_STREAM_MAX_REQUESTS; ++i)
        if (s_requests[i].file == HOST_INVALID_FILE) return i;
    return -1;
}

i32 streamTake(i32 index, HostFile file, u32 base, u32 ownsHandle) {
    FileStreamRequest* r = &s_requests[index];
    *r = FileStreamRequest{};
    // Serials run from 1 to 0x7FFF and wrap back to 1. Setup stores 1 and this steps before use,
    // so the first open of slot 3 gets serial 2 and id 0x00020003.
    s_serials[index] = s_serials[index] >= FILE_STREAM_SERIAL_MAX ? 1 : s_serials[index] + 1;
    r->id = static_cast<u32>(s_serials[index]) << 16 | static_cast<u32>(index);
    r->file = file;
    u64 size = 0;
    r->fileSize = hostGetFileSize(file, &size) ? static_cast<u32>(size) : 0;
    r->base = base;
    r->ownsHandle = ownsHandle;
    r->state = 1;
    return static_cast<i32>(r->id);
}

// The read order ends with an error: its remaining bytes will not come.
void streamFail(FileStreamRequest* r) {
    r->failed = 1;
    r->remaining = 0;
    r->state = 1;
    streamUnlink(r);
}

// A completed read of `got` bytes for the read in flight.
void streamAccount(FileStreamRequest* r, u32 got) {
    // A short read counts as complete when it reaches the end of the file: at offset 4096 of a
    // 5000-byte file, 904 bytes for a request of 2048 are enough. With an unknown size of 0 every
    // count passes. The 64-bit sum cannot wrap.
    bool full = got == r->requested || u64{r->overlapped.offset} + got >= r->fileSize;
    r->state = 1;
    if (!full) {
        // Short of the end of the file: the disk did not deliver what is there.
        fileLogError(FILE_ERR_STREAM_WAIT, HOST_ERROR_HANDLE_EOF);
        streamFail(r);
        return;
    }
    r->stamp = stepTotal;
    // Advances by the bytes asked for, not those delivered, so an order running past the end of
    // the file still counts down to 0.
    r->remaining -= r->requested;
    r->overlapped.offset += r->requested;
    r->destination += r->requested;
    if (r->remaining == 0) streamUnlink(r);
}

}  // namespace

// ---- Paths --------------------------------------------------------------------------------

bool fileFormPath(const char* name, char* out, u32 outSize) {
    if (!out || outSize == 0) return false;
    out[0] = 0;
    if (!name) return false;
    // Cuts at the first colon, so "host0:/data/a.bin" becomes "\data\a.bin".
    if (const char* colon = std::strchr(name, ':')) name = colon + 1;
    u32 n = 0;
    for (const char* c = name; *c; ++c) {
        // Keeps one byte for the terminator: a 260-byte buffer takes at most 259 characters.
        if (n + 1 >= outSize) {
            out[0] = 0;
            return false;
        }
        out[n++] = *c == '/' ? '\\' : *c;
    }
    out[n] = 0;
    return true;
}

// ---- Blocking files -----------------------------------------------------------------------

i32 fileOpen(const char* name, u32 mode) {
    filesEnsure();
    i32 handle = -1;
    for (i32 i = 0; i < FILE_MAX_HANDLES; ++i) {
        if (s_files[i].file == HOST_INVALID_FILE) {
            handle = i;
            break;
        }
    }
    if (handle < 0) return -1;
    // Both buffers are shared, so a formed path lasts only until the next open of the same kind.
    char* path = mode & (FILE_MODE_CREATE | FILE_MODE_TRUNCATE | FILE_MODE_WRITE) ? s_pathWrite : s_pathRead;
    if (!fileFormPath(name, path, FILE_PATH_SIZE)) return -1;

    u32 access = 0, share = 0, creation = 0, flags = 0;
    if (mode & FILE_MODE_READ) {
        access |= HOST_GENERIC_READ;
        share |= HOST_FILE_SHARE_READ;
        creation = HOST_OPEN_EXISTING;
        flags |= HOST_FILE_FLAG_OVERLAPPED | HOST_FILE_FLAG_NO_BUFFERING;
    }
    if (mode & FILE_MODE_WRITE) {
        access |= HOST_GENERIC_WRITE;
        share |= HOST_FILE_SHARE_WRITE;
    }
    // Later mode bits override the creation chosen by earlier ones: create wins over truncate,
    // which wins over the plain open for reading.
    if (mode & FILE_MODE_TRUNCATE) creation = HOST_TRUNCATE_EXISTING;
    if (mode & FILE_MODE_CREATE) {
        creation = HOST_CREATE_ALWAYS;
        fileMakeFolders(path);
    }
    HostFile file = hostCreateFile(path, access, share, creation, flags);
    // Truncating needs an existing file, so a failure is tried once more as the creation of a new
    // one.
    if (file == HOST_INVALID_FILE && (mode & FILE_MODE_TRUNCATE))
        file = hostCreateFile(path, access, share, HOST_CREATE_NEW, 0);
    if (file == HOST_INVALID_FILE) return -1;
    s_files[handle] = FileEntry{file, 0};
    return handle;
}

HostFile fileGetHostFile(i32 handle) {
    FileEntry* e = fileEntry(handle);
    return e ? e->file : HOST_INVALID_FILE;
}

i32 fileRead(i32 handle, void* destination, u32 size) {
    FileEntry* e = fileEntry(handle);
    if (!e) return -1;
    u8* d = static_cast<u8*>(destination);
    u32 p = e->position;
    // Rounds down to the sector start. Reading 6000 bytes at position 3000 gives s = 2048: 1096
    // bytes come from the head, 4096 from the middle at 4096, and 808 from the tail at 8192,
    // leaving the position at 9000.
    u32 s = p & ~(FILE_SECTOR_SIZE - 1);
    u32 left = size;
    u32 total = 0;
    if (p != s && left) {
        fileSectorLoad(handle, e->file, s, FILE_ERR_HEAD_READ, FILE_ERR_HEAD_WAIT);
        u32 at = p - s;
        u32 n = FILE_SECTOR_SIZE - at < left ? FILE_SECTOR_SIZE - at : left;
        std::memcpy(d, s_sector + at, n);
        // All n bytes are copied, but only those the file really held are counted in the result.
        if (s_sectorValid > at) total += s_sectorValid - at < n ? s_sectorValid - at : n;
        d += n;
        left -= n;
        s += FILE_SECTOR_SIZE;
    }
    // Whole sectors go straight into the destination, bypassing the cache.
    u32 middle = left & ~(FILE_SECTOR_SIZE - 1);
    if (middle) {
        bool ok;
        total += fileReadAt(e->file, d, middle, s, FILE_ERR_MIDDLE_READ, FILE_ERR_MIDDLE_WAIT, &ok);
        d += middle;
        left -= middle;
        s += middle;
    }
    if (left) {
        fileSectorLoad(handle, e->file, s, FILE_ERR_TAIL_READ, FILE_ERR_TAIL_WAIT);
        std::memcpy(d, s_sector, left);
        total += s_sectorValid < left ? s_sectorValid : left;
    }
    e->position = p + size;  // the full size, also past the end of the file
    return static_cast<i32>(total);
}

i32 fileWrite(i32 handle, const void* source, u32 size) {
    FileEntry* e = fileEntry(handle);
    if (!e) return -1;
    fileSectorForget();  // the cached sector may hold what is being overwritten
    u32 written = 0;
    if (!hostWriteFile(e->file, source, size, &written, nullptr)) return -1;
    return static_cast<i32>(written);
}

i32 fileSeek(i32 handle, i32 offset, i32 whence) {
    FileEntry* e = fileEntry(handle);
    if (!e) return -1;
    // Worked out in 64 bits so that a result before the start shows as negative instead of
    // wrapping. Any other whence keeps the position but still copies it to the host file pointer.
    i64 position = e->position;
    if (whence == 0) {
        u64 size = 0;
        if (!hostGetFileSize(e->file, &size)) return -1;
        position = static_cast<i64>(size) - offset;
    } else if (whence == 1) {
        position = offset;
    }
    if (position < 0 || position > 0x7FFFFFFF) return -1;
    e->position = static_cast<u32>(position);
    hostSetFilePointer(e->file, static_cast<i32>(position), HOST_FILE_BEGIN);  // where writes go
    return static_cast<i32>(position);
}

i32 fileClose(i32 handle) {
    FileEntry* e = fileEntry(handle);
    if (!e) return 1;
    hostCloseFile(e->file);
    *e = FileEntry{HOST_INVALID_FILE, 0};
    // fileOpen hands the same number out again, and a tag left behind would serve this file's
    // bytes to the next one.
    if (s_sectorHandle == handle) fileSectorForget();
    return 1;
}

i32 fileLoadLoose(const char* name, void* destination, u32 size) {
    i32 handle = fileOpen(name, FILE_MODE_READ);
    if (handle < 0) fileFatalOpen("fileLoadLoose", name);
    i32 n = fileRead(handle, destination, size);
    fileClose(handle);
    return n;
}

i32 fileSaveLoose(const char* name, const void* source, u32 size) {
    i32 handle = fileOpen(name, FILE_MODE_CREATE | FILE_MODE_TRUNCATE | FILE_MODE_WRITE);
    if (handle < 0) {
        logPrintf("fileSaveLoose: cannot open \"%s\" for writing\n", name ? name : "");
        return -1;
    }
    i32 n = fileWrite(handle, source, size);
    fileClose(handle);
    // A partial write counts as failure too, but what was written stays on disk.
    if (n != static_cast<i32>(size)) {
        logPrintf("fileSaveLoose: writing \"%s\" failed (%d of %u bytes)\n", name ? name : "", static_cast<int>(n),
                  static_cast<unsigned>(size));
        return -1;
    }
    return n;
}

void fileNoteAccess(const char*, i32) {}

// ---- Streaming ----------------------------------------------------------------------------

i32 fileStreamOpenHandle(i32 handle, u32 base) {
    // Only the host file is copied into the request, so the handle must stay open for as long as
    // the stream reads.
    HostFile file = fileGetHostFile(handle);
    if (file == HOST_INVALID_FILE) return -1;
    i32 index = streamFreeIndex();
    if (index < 0) return -1;
    return streamTake(index, file, base, 0);
}

i32 fileStreamOpenFile(const char* name, u32 base) {
    // The slot is found before the file is opened, so a full table cannot leave an open file
    // without an owner.
    i32 index = streamFreeIndex();
    if (index < 0) return -1;
    if (!fileFormPath(name, s_pathRead, FILE_PATH_SIZE)) return -1;
    HostFile file = hostCreateFile(s_pathRead, HOST_GENERIC_READ, HOST_FILE_SHARE_READ, HOST_OPEN_EXISTING,
                                   HOST_FILE_FLAG_OVERLAPPED | HOST_FILE_FLAG_NO_BUFFERING);
    if (file == HOST_INVALID_FILE) return -1;
    return streamTake(index, file, base, 1);
}

i32 fileStreamRead(i32 id, void* destination, u32 offset, u32 size) {
    FileStreamRequest* r = streamFind(id);
    if (!r) return -1;
    r->overlapped.offset = r->base + offset;
    r->overlapped.offsetHigh = 0;
    r->remaining = size;
    r->state = 1;
    r->failed = 0;
    r->destination = static_cast<u8*>(destination);
    // A request still in the queue keeps its place; linking it a second time would corrupt the
    // list.
    if (!streamQueued(r)) streamPushHead(r);
    return 1;
}

i32 fileStreamIsDone(i32 id) {
    FileStreamRequest* r = streamFind(id);
    if (!r) return -1;
    return r->remaining == 0 ? 1 : 0;
}

i32 fileStreamHasFailed(i32 id) {
    FileStreamRequest* r = streamFind(id);
    if (!r) return -1;
    return r->failed ? 1 : 0;
}

i32 fileStreamClose(i32 id) {
    FileStreamRequest* r = streamFind(id);
    if (!r) return 1;
    if (s_current == r) s_current = nullptr;
    // Must come before the slot is cleared, since the neighbours are reached through its links.
    streamUnlink(r);
    if (r->ownsHandle) hostCloseFile(r->file);
    *r = FileStreamRequest{};  // the serial stays with the slot
    r->file = HOST_INVALID_FILE;
    return 1;
}

void fileStreamService() {
    // When this is the first use, the setup makes no event, and later opens add none because the
    // queue already counts as ready.
    if (!s_streamReady) {
        streamSetup(false);
        s_current = streamChoose();
        return;
    }
    FileStreamRequest* r = s_current;
    if (!r) {
        s_current = streamChoose();
        return;
    }
    if (r->state == 1) {
        // An order of 600000 bytes goes out as 256000, 256000 and 88000, each issued by a separate
        // call.
        u32 n = r->remaining < FILE_STREAM_CHUNK ? r->remaining : FILE_STREAM_CHUNK;
        r->overlapped.event = s_event;
        r->stamp = stepTotal;
        u32 got = 0;
        bool ok = hostReadFile(r->file, r->destination, n, &got, &r->overlapped);
        u32 error = ok ? HOST_ERROR_SUCCESS : hostGetLastError();
        // The read finished at once, so it is accounted for here without passing through state 2.
        if (ok || (error == HOST_ERROR_HANDLE_EOF && got == n)) {
            r->requested = n;
            streamAccount(r, got);
            s_current = streamChoose();
            return;
        }
        if (error == HOST_ERROR_IO_PENDING) {
            r->requested = n;
            r->state = 2;
            return;
        }
        // The current request and its state are unchanged, so the next call issues the same read
        // again.
        if (error == HOST_ERROR_NOT_ENOUGH_MEMORY || error == HOST_ERROR_INVALID_USER_BUFFER) return;  // retried
        fileLogError(error == HOST_ERROR_HANDLE_EOF ? FILE_ERR_STREAM_EOF : FILE_ERR_STREAM_ISSUE, error);
        streamFail(r);
        s_current = streamChoose();
        return;
    }
    u32 got = 0;
    // Polls without waiting, so a read still running costs the caller no delay.
    if (hostGetOverlappedResult(r->file, &r->overlapped, &got, false)) {
        streamAccount(r, got);
        s_current = streamChoose();
        return;
    }
    u32 error = hostGetLastError();
    if (error == HOST_ERROR_IO_INCOMPLETE || error == HOST_ERROR_IO_PENDING) return;
    fileLogError(FILE_ERR_STREAM_WAIT, error);
    streamFail(r);
    s_current = streamChoose();
}
