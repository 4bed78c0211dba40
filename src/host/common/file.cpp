/*
 * Carries out file, folder and event calls on top of POSIX. A path is first mapped under its root,
 * looking up each component without regard to case, and only the mapped string reaches the
 * operating system. Open files keep their own position, so reads and writes name an explicit
 * offset. An overlapped read is only noted by hostReadFile and carried out by
 * hostGetOverlappedResult. Failures leave their reason in one shared error code, and paths under
 * the profiles root can be mapped only after hostSetProfilesRoot.
 */
#include "host/file.h"

#include "host/null/file_null.h"
#include "host/win.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Created by openMapped and deleted by hostCloseFile.
struct HostFileObject {
    int fd;
    u32 access;
    u32 flags;
    // The byte offset for calls without a HostOverlapped. The descriptor's own offset is not used,
    // as all transfers go through pread and pwrite.
    u64 pointer;
};

// A plain flag on which nothing blocks. Only a waiting hostGetOverlappedResult clears an event
// that is not manual-reset.
struct HostEvent {
    bool manualReset;
    bool set;
};

namespace {

// One value for the whole process, not one per thread. Closing a file, asking its size and mapping
// a path leave it as it was on success, so read it only after a failure.
u32 g_lastError = HOST_ERROR_SUCCESS;

// Returns false so that a caller can record the reason and leave in one statement.
bool fail(u32 error) {
    g_lastError = error;
    return false;
}

// The caller picks the fallback, so an unlisted errno reads as a fault of the operation that was
// tried.
u32 errorFromErrno(int e, u32 fallback) {
    switch (e) {
    case ENOENT: return HOST_ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return HOST_ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return HOST_ERROR_ACCESS_DENIED;
    case EEXIST: return HOST_ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT: return HOST_ERROR_DISK_FULL;
    case ENOMEM: return HOST_ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG: return HOST_ERROR_INVALID_NAME;
    default: return fallback;
    }
}

bool pathExists(const char* path) {
    struct stat st;
    // lstat does not follow links, so a link whose target is gone still counts as existing.
    return lstat(path, &st) == 0;
}

// Replaces the last component (at out + start, len bytes) by the entry of its folder that
// matches it without regard to case, when there is one.
void matchComponentCase(char* out, u32 start, u32 len) {
    char folder[HOST_PATH_MAX];
    // start tells where the component sits: 0 means in the current directory, 1 directly below
    // "/". Otherwise the folder is what precedes the separator: for "save/Game.dat" start is 5 and
    // the 4 bytes "save" are copied.
    if (start == 0) {
        folder[0] = '.';
        folder[1] = 0;
    } else if (start == 1) {
        folder[0] = '/';
        folder[1] = 0;
    } else {
        std::memcpy(folder, out, start - 1);  // without the separator
        folder[start - 1] = 0;
    }
    DIR* dir = opendir(folder);
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        // Only names of equal length match, so the new spelling fits over the old one and the
        // terminator stays put. If several entries differ only in case, the first one that readdir
        // returns wins.
        if (std::strlen(entry->d_name) == len && strncasecmp(entry->d_name, out + start, len) == 0) {
            std::memcpy(out + start, entry->d_name, len);
            break;
        }
    }
    closedir(dir);
}

// Tests for null alone, so a handle must not be used again once hostCloseFile has deleted it.
HostFileObject* checkFile(HostFile file) {
    if (!file) g_lastError = HOST_ERROR_INVALID_HANDLE;
    return file;
}

// pread until `size` bytes or the end of the file; -1 on an error.
i64 readAt(int fd, u8* destination, u32 size, u64 offset) {
    u64 done = 0;
    while (done < size) {
        ssize_t n = pread(fd, destination + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            // A signal interrupted the call before any byte moved, so it is tried again.
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<u64>(n);
    }
    return static_cast<i64>(done);
}

// Repeats pwrite until all bytes are out. After -1 some of them may already be in the file.
i64 writeAt(int fd, const u8* source, u32 size, u64 offset) {
    u64 done = 0;
    while (done < size) {
        ssize_t n = pwrite(fd, source + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += static_cast<u64>(n);
    }
    return static_cast<i64>(done);
}

u64 fileSizeOf(int fd) {
    struct stat st;
    // A failed fstat reads as size 0.
    return fstat(fd, &st) == 0 ? static_cast<u64>(st.st_size) : 0;
}

}  // namespace

u32 hostGetLastError() { return g_lastError; }
void hostSetLastError(u32 error) { g_lastError = error; }

// ---- Paths ------------------------------------------------------------------------------

namespace {

// Appends the components of a relative path to the `len` bytes already in out (a folder
// without its final separator, or nothing), looking each up without regard to case.
bool appendComponents(const char* path, char* out, u32 outSize, u32* lenInOut) {
    u32 len = *lenInOut;
    bool missing = false;  // once a folder is missing, nothing below it can be found
    const char* c = path;
    while (*c) {
        const char* start = c;
        while (*c && *c != '/' && *c != '\\') ++c;
        u32 n = static_cast<u32>(c - start);
        if (*c) ++c;
        // Doubled separators and "." components add nothing: "a//./b" becomes "a/b".
        if (n == 0 || (n == 1 && start[0] == '.')) continue;
        const bool atTop = len == 1 && out[0] == '/';  // directly below "/"
        // Where the component goes: at 0 in an empty path, at 1 below "/", otherwise one past the
        // separator that is still to be written. With "save" (length 4) the next component starts
        // at 5.
        u32 at = len == 0 ? 0 : atTop ? 1 : len + 1;
        // A ".." or a colon anywhere refuses the whole path and empties out. The size test counts
        // the terminator as well.
        if ((n == 2 && start[0] == '.' && start[1] == '.') || std::memchr(start, ':', n) || at + n + 1 > outSize ||
            at + n + 1 > HOST_PATH_MAX) {
            out[0] = 0;
            return fail(HOST_ERROR_INVALID_NAME);
        }
        if (at == len + 1) out[len] = '/';
        std::memcpy(out + at, start, n);
        len = at + n;
        out[len] = 0;
        // The caller's spelling is tried first and the folder is searched only when that fails.
        // Without a match the spelling stays, so that a new file gets the name it was asked for.
        if (!missing && !pathExists(out)) {
            matchComponentCase(out, at, n);
            missing = !pathExists(out);
        }
    }
    *lenInOut = len;
    return true;
}

char g_profilesRoot[HOST_PATH_MAX];  // empty until set; no final separator

// The root's own folder into out (empty for the data root); its length in *len.
bool rootFolder(HostRoot root, char* out, u32 outSize, u32* len) {
    *len = 0;
    out[0] = 0;
    if (root == HOST_ROOT_DATA) return true;
    if (root != HOST_ROOT_PROFILES) return fail(HOST_ERROR_INVALID_PARAMETER);
    if (!g_profilesRoot[0]) return fail(HOST_ERROR_PATH_NOT_FOUND);
    // An absolute root is copied as it stands, without a case lookup. A relative one is resolved
    // anew on each call, against the current directory.
    if (g_profilesRoot[0] == '/') {
        const u32 n = static_cast<u32>(std::strlen(g_profilesRoot));
        if (n + 1 > outSize) return fail(HOST_ERROR_INVALID_NAME);
        std::memcpy(out, g_profilesRoot, n + 1);
        *len = n;
        return true;
    }
    return appendComponents(g_profilesRoot, out, outSize, len);
}

// A path under a root; the root itself when allowed and the path names nothing below it.
bool mapIn(HostRoot root, const char* path, char* out, u32 outSize, bool allowRoot) {
    if (!path || !out || outSize == 0) return fail(HOST_ERROR_INVALID_NAME);
    out[0] = 0;
    // Paths are relative to their root, so a leading separator is refused.
    if (path[0] == '/' || path[0] == '\\') return fail(HOST_ERROR_INVALID_NAME);
    u32 base = 0;
    if (!rootFolder(root, out, outSize, &base)) return false;
    u32 len = base;
    if (!appendComponents(path, out, outSize, &len)) return false;
    // An unchanged length means that the path named nothing below the root, as "" or "." does.
    if (len == base) {
        if (!allowRoot) {
            out[0] = 0;
            return fail(HOST_ERROR_INVALID_NAME);
        }
        // The data root adds no text of its own, so it is spelled "." for the system calls.
        if (len == 0) std::snprintf(out, outSize, ".");
    }
    return true;
}

}  // namespace

bool hostMapPath(const char* path, char* out, u32 outSize) { return mapIn(HOST_ROOT_DATA, path, out, outSize, false); }

// Unlike hostMapPath, this accepts a path that names the root itself.
bool hostMapPathIn(HostRoot root, const char* path, char* out, u32 outSize) {
    return mapIn(root, path, out, outSize, true);
}

bool hostSetProfilesRoot(const char* path) {
    // The root can be set only once; a second call is refused and the first root stays.
    if (g_profilesRoot[0]) return fail(HOST_ERROR_ACCESS_DENIED);
    if (!path || !path[0]) return fail(HOST_ERROR_INVALID_NAME);
    char root[HOST_PATH_MAX];
    const u32 n = static_cast<u32>(std::strlen(path));
    if (n + 1 > sizeof root) return fail(HOST_ERROR_INVALID_NAME);
    // Runs up to and including n, so the terminator is copied too.
    for (u32 i = 0; i <= n; ++i) root[i] = path[i] == '\\' ? '/' : path[i];
    // Separators at the end are cut off, so "saves//" becomes "saves", while a lone "/" is kept.
    u32 len = n;
    while (len > 1 && root[len - 1] == '/') root[--len] = 0;
    // A relative root is mapped here only to check it. The mapped text is dropped and the given
    // spelling stored, because rootFolder repeats the lookup on each use.
    if (root[0] != '/') {
        char mapped[HOST_PATH_MAX];
        u32 m = 0;
        if (!appendComponents(root, mapped, sizeof mapped, &m)) return false;
        if (m == 0) return fail(HOST_ERROR_INVALID_NAME);
    }
    std::memcpy(g_profilesRoot, root, len + 1);
    g_lastError = HOST_ERROR_SUCCESS;
    return true;
}

const char* hostProfilesRoot() { return g_profilesRoot[0] ? g_profilesRoot : nullptr; }

// Works under the null backend alone, where it lets hostSetProfilesRoot be called again.
void hostFileNullClearProfilesRoot() {
    if (hostBackend() == HOST_BACKEND_NULL) g_profilesRoot[0] = 0;
}

// ---- Files ------------------------------------------------------------------------------

namespace {

HostFile openMapped(const char* mapped, u32 access, u32 creation, u32 flags) {
    bool read = access & HOST_GENERIC_READ, write = access & HOST_GENERIC_WRITE;
    // With neither access bit the file is opened read-only, yet hostReadFile still refuses it
    // because it checks the stored access.
    int oflags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    switch (creation) {
    case HOST_CREATE_NEW: oflags |= O_CREAT | O_EXCL; break;
    case HOST_CREATE_ALWAYS: oflags |= O_CREAT | O_TRUNC; break;
    case HOST_OPEN_EXISTING: break;
    case HOST_OPEN_ALWAYS: oflags |= O_CREAT; break;
    case HOST_TRUNCATE_EXISTING:
        // Cutting a file to nothing needs write access, so this is refused before the file is
        // touched.
        if (!write) {
            fail(HOST_ERROR_INVALID_PARAMETER);
            return HOST_INVALID_FILE;
        }
        oflags |= O_TRUNC;
        break;
    default: fail(HOST_ERROR_INVALID_PARAMETER); return HOST_INVALID_FILE;
    }
    int fd = open(mapped, oflags, 0666);
    if (fd < 0) {
        fail(errorFromErrno(errno, HOST_ERROR_ACCESS_DENIED));
        return HOST_INVALID_FILE;
    }
    struct stat st;
    // POSIX lets a folder be opened for reading, so anything but a regular file is turned away
    // here.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        fail(HOST_ERROR_ACCESS_DENIED);
        return HOST_INVALID_FILE;
    }
    g_lastError = HOST_ERROR_SUCCESS;
    return new HostFileObject{fd, access, flags, 0};
}

}  // namespace

// One process: sharing never refuses an open.
HostFile hostCreateFile(const char* path, u32 access, u32, u32 creation, u32 flags) {
    char mapped[HOST_PATH_MAX];
    if (!hostMapPath(path, mapped, sizeof mapped)) return HOST_INVALID_FILE;
    return openMapped(mapped, access, creation, flags);
}

HostFile hostCreateFileIn(HostRoot root, const char* path, u32 access, u32, u32 creation, u32 flags) {
    char mapped[HOST_PATH_MAX];
    if (!mapIn(root, path, mapped, sizeof mapped, false)) return HOST_INVALID_FILE;
    return openMapped(mapped, access, creation, flags);
}

// Collect pending overlapped reads before closing, since hostGetOverlappedResult still reads
// through this object.
bool hostCloseFile(HostFile file) {
    if (!checkFile(file)) return false;
    close(file->fd);
    delete file;
    return true;
}

bool hostReadFile(HostFile file, void* destination, u32 size, u32* got, HostOverlapped* overlapped) {
    if (got) *got = 0;
    if (!checkFile(file)) return false;
    if (!(file->access & HOST_GENERIC_READ)) return fail(HOST_ERROR_ACCESS_DENIED);
    if (size && !destination) return fail(HOST_ERROR_INVALID_USER_BUFFER);
    bool overlappedFile = file->flags & HOST_FILE_FLAG_OVERLAPPED;
    if (overlappedFile && !overlapped) return fail(HOST_ERROR_INVALID_PARAMETER);
    // No byte moves yet: the request is stored and the call returns false with
    // HOST_ERROR_IO_PENDING, which is the normal outcome here. The buffer and the HostOverlapped
    // must stay alive until hostGetOverlappedResult has finished the read.
    if (overlapped && overlappedFile) {
        overlapped->state = 1;
        overlapped->size = size;
        overlapped->destination = static_cast<u8*>(destination);
        overlapped->file = file;
        overlapped->error = HOST_ERROR_IO_PENDING;
        overlapped->bytes = 0;
        if (overlapped->event) hostResetEvent(overlapped->event);
        return fail(HOST_ERROR_IO_PENDING);
    }
    // The offset is joined from two halves: high 1 and low 16 give 4294967312. A HostOverlapped on
    // an ordinary file reads at once from that offset and leaves the file pointer alone.
    u64 at = overlapped ? (u64{overlapped->offsetHigh} << 32 | overlapped->offset) : file->pointer;
    i64 n = readAt(file->fd, static_cast<u8*>(destination), size, at);
    if (n < 0) return fail(errorFromErrno(errno, HOST_ERROR_READ_FAULT));
    if (!overlapped) file->pointer += static_cast<u64>(n);
    if (got) *got = static_cast<u32>(n);
    // Reading at the end is an error only with an explicit offset; a plain read there succeeds
    // with 0 bytes.
    if (overlapped && n == 0 && size > 0) return fail(HOST_ERROR_HANDLE_EOF);
    g_lastError = HOST_ERROR_SUCCESS;
    return true;
}

bool hostGetOverlappedResult(HostFile file, HostOverlapped* overlapped, u32* got, bool wait) {
    if (got) *got = 0;
    if (!checkFile(file)) return false;
    // State 0 means that no read was started, 1 that one is pending and 2 that it is finished.
    if (!overlapped || overlapped->state == 0 || overlapped->file != file) return fail(HOST_ERROR_INVALID_PARAMETER);
    // The read happens here, on the first call that is not held back, whether or not the caller
    // waits.
    if (overlapped->state == 1) {
        u32 value = 0;
        HostFileNullReadFault fault = hostFileNullFault(&value);
        if (fault == HOST_FILE_NULL_READ_HOLD && !wait) return fail(HOST_ERROR_IO_INCOMPLETE);
        u64 at = u64{overlapped->offsetHigh} << 32 | overlapped->offset;
        hostFileNullCountRead(at, overlapped->size);
        u32 size = overlapped->size;
        // A short-read fault lowers the request: a value of 100 turns a read of 512 bytes into one
        // of 100.
        if (fault == HOST_FILE_NULL_READ_SHORT && value < size) size = value;
        // Marked as finished before the outcome is known, so later calls report the stored result
        // and do not read again.
        overlapped->state = 2;
        overlapped->bytes = 0;
        if (fault == HOST_FILE_NULL_READ_FAIL) {
            overlapped->error = value ? value : HOST_ERROR_READ_FAULT;
        } else if (overlapped->size > 0 && at >= fileSizeOf(file->fd)) {
            // Only a read that starts at or past the end fails. In a file of 100 bytes, 20 bytes
            // from offset 90 succeed with 10.
            overlapped->error = HOST_ERROR_HANDLE_EOF;
        } else {
            i64 n = readAt(file->fd, overlapped->destination, size, at);
            if (n < 0) {
                overlapped->error = errorFromErrno(errno, HOST_ERROR_READ_FAULT);
            } else {
                overlapped->error = HOST_ERROR_SUCCESS;
                overlapped->bytes = static_cast<u32>(n);
            }
        }
        // Set after a failed read as well, because the event means finished, not successful.
        if (overlapped->event) hostSetEvent(overlapped->event);
    }
    if (wait && overlapped->event && !overlapped->event->manualReset) overlapped->event->set = false;
    if (got) *got = overlapped->bytes;
    if (overlapped->error != HOST_ERROR_SUCCESS) return fail(overlapped->error);
    g_lastError = HOST_ERROR_SUCCESS;
    return true;
}

bool hostWriteFile(HostFile file, const void* source, u32 size, u32* written, HostOverlapped* overlapped) {
    if (written) *written = 0;
    if (!checkFile(file)) return false;
    if (!(file->access & HOST_GENERIC_WRITE)) return fail(HOST_ERROR_ACCESS_DENIED);
    if (size && !source) return fail(HOST_ERROR_INVALID_USER_BUFFER);
    u64 at = overlapped ? (u64{overlapped->offsetHigh} << 32 | overlapped->offset) : file->pointer;
    u32 faultError = HOST_ERROR_SUCCESS;
    // The null backend can allow fewer bytes than asked. Those are still written and counted, the
    // pointer moves past them, and only then is the fault reported.
    const u32 allowed = hostFileNullWriteAllowance(size, &faultError);
    i64 n = writeAt(file->fd, static_cast<const u8*>(source), allowed, at);
    if (n < 0) return fail(errorFromErrno(errno, HOST_ERROR_ACCESS_DENIED));
    if (!overlapped) file->pointer += static_cast<u64>(n);
    if (written) *written = static_cast<u32>(n);
    if (allowed < size) return fail(faultError);
    g_lastError = HOST_ERROR_SUCCESS;
    return true;
}

u32 hostSetFilePointer(HostFile file, i32 distance, u32 method) {
    if (!checkFile(file)) return HOST_INVALID_SET_FILE_POINTER;
    i64 base;
    switch (method) {
    case HOST_FILE_BEGIN: base = 0; break;
    case HOST_FILE_CURRENT: base = static_cast<i64>(file->pointer); break;
    case HOST_FILE_END: base = static_cast<i64>(fileSizeOf(file->fd)); break;
    default: fail(HOST_ERROR_INVALID_PARAMETER); return HOST_INVALID_SET_FILE_POINTER;
    }
    i64 at = base + distance;
    // The position is returned as a u32, so it must stay below the value that signals failure.
    // From 10, a move of -20 gives -10, which is refused and leaves the pointer where it was. A
    // position past the end of the file is accepted.
    if (at < 0 || at >= static_cast<i64>(HOST_INVALID_SET_FILE_POINTER)) {
        fail(HOST_ERROR_INVALID_PARAMETER);
        return HOST_INVALID_SET_FILE_POINTER;
    }
    file->pointer = static_cast<u64>(at);
    g_lastError = HOST_ERROR_SUCCESS;
    return static_cast<u32>(at);
}

bool hostGetFileSize(HostFile file, u64* size) {
    if (!checkFile(file)) return false;
    struct stat st;
    if (fstat(file->fd, &st) != 0) return fail(HOST_ERROR_INVALID_HANDLE);
    if (size) *size = static_cast<u64>(st.st_size);
    return true;
}

// ---- Directories ------------------------------------------------------------------------

namespace {

bool makeDirectory(const char* mapped) {
    if (mkdir(mapped, 0777) != 0) {
        // These cases are tested ahead of errorFromErrno, which would report an existing file or a
        // missing file; for a folder the causes are an existing name and a missing parent.
        if (errno == EEXIST) return fail(HOST_ERROR_ALREADY_EXISTS);
        if (errno == ENOENT || errno == ENOTDIR) return fail(HOST_ERROR_PATH_NOT_FOUND);
        return fail(errorFromErrno(errno, HOST_ERROR_CANNOT_MAKE));
    }
    g_lastError = HOST_ERROR_SUCCESS;
    return true;
}

bool isDirectory(const char* path) {
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder.
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The root folder with its missing parents.
bool makeDirectories(char* mapped) {
    if (isDirectory(mapped)) return fail(HOST_ERROR_ALREADY_EXISTS);
    // Starts at the second character so that a leading "/" is not taken for an empty parent. Each
    // separator is briefly replaced by a terminator: for "a/b/c" this makes "a", then "a/b", and
    // makeDirectory makes the last one.
    for (char* c = mapped + 1; *c; ++c) {
        if (*c != '/') continue;
        *c = 0;
        // EEXIST is tolerated, as the folder may have appeared since the test.
        if (!isDirectory(mapped) && mkdir(mapped, 0777) != 0 && errno != EEXIST) {
            *c = '/';
            return fail(errorFromErrno(errno, HOST_ERROR_CANNOT_MAKE));
        }
        *c = '/';
    }
    return makeDirectory(mapped);
}

// The last separator of a mapped path cut off: its folder ("." or "/" at the top).
void parentFolder(char* path) {
    char* slash = std::strrchr(path, '/');
    if (!slash) std::strcpy(path, ".");
    else if (slash == path) path[1] = 0;
    else *slash = 0;
}

}  // namespace

bool hostCreateDirectory(const char* path) {
    char mapped[HOST_PATH_MAX];
    if (!hostMapPath(path, mapped, sizeof mapped)) return false;
    return makeDirectory(mapped);
}

bool hostCreateDirectoryIn(HostRoot root, const char* path) {
    char mapped[HOST_PATH_MAX];
    if (!mapIn(root, path, mapped, sizeof mapped, true)) return false;
    char rootOnly[HOST_PATH_MAX];
    // An empty path maps to the root itself, so equal strings mean that the root was asked for.
    // Only then are missing parents made; below the root a missing parent is an error.
    if (mapIn(root, "", rootOnly, sizeof rootOnly, true) && std::strcmp(rootOnly, mapped) == 0)
        return makeDirectories(mapped);
    return makeDirectory(mapped);
}

bool hostListFolders(HostRoot root, const char* path, HostFolderFn fn, void* context) {
    char mapped[HOST_PATH_MAX];
    if (!mapIn(root, path, mapped, sizeof mapped, true)) return false;
    DIR* dir = opendir(mapped);
    if (!dir) return fail(errno == ENOENT ? HOST_ERROR_PATH_NOT_FOUND : errorFromErrno(errno, HOST_ERROR_ACCESS_DENIED));
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        const std::string full = std::string(mapped) + "/" + entry->d_name;
        if (isDirectory(full.c_str())) names.push_back(entry->d_name);
    }
    // Closed before the callbacks start, and the names are already copied, so a callback may
    // change the folder. The name it receives is valid only during that call.
    closedir(dir);
    // Sorted by byte value, so the order does not depend on the file system and capitals come
    // before small letters.
    std::sort(names.begin(), names.end());
    g_lastError = HOST_ERROR_SUCCESS;
    if (fn)
        for (const std::string& n : names) fn(context, n.c_str());
    return true;
}

bool hostMoveFile(HostRoot root, const char* from, const char* to) {
    char a[HOST_PATH_MAX], b[HOST_PATH_MAX];
    if (!mapIn(root, from, a, sizeof a, false) || !mapIn(root, to, b, sizeof b, false)) return false;
    // An existing file at the target is replaced, as rename does on POSIX.
    if (std::rename(a, b) != 0) return fail(errorFromErrno(errno, HOST_ERROR_ACCESS_DENIED));
    g_lastError = HOST_ERROR_SUCCESS;
    return true;
}

bool hostDeleteFile(HostRoot root, const char* path) {
    char mapped[HOST_PATH_MAX];
    if (!mapIn(root, path, mapped, sizeof mapped, false)) return false;
    if (unlink(mapped) != 0) return fail(errorFromErrno(errno, HOST_ERROR_ACCESS_DENIED));
    g_lastError = HOST_ERROR_SUCCESS;
    return true;
}

bool hostFlushFile(HostFile file) {
    if (!checkFile(file)) return false;
    if (fsync(file->fd) != 0) return fail(errorFromErrno(errno, HOST_ERROR_ACCESS_DENIED));
    g_lastError = HOST_ERROR_SUCCESS;
    return true;
}

bool hostGetDiskFreeSpace(HostRoot root, const char* path, u64* freeBytes) {
    if (freeBytes) *freeBytes = 0;
    char mapped[HOST_PATH_MAX];
    if (!mapIn(root, path, mapped, sizeof mapped, true)) return false;
    // The folder asked about need not exist yet: for "save/new/deep" with only "save" present, the
    // answer is for "save". The climb ends at "." or "/", which have no parent to try.
    while (!isDirectory(mapped)) {
        if (std::strcmp(mapped, ".") == 0 || std::strcmp(mapped, "/") == 0) return fail(HOST_ERROR_PATH_NOT_FOUND);
        parentFolder(mapped);
    }
    u64 bytes = 0;
    // The null backend can supply its own figure, and then the disk is not asked.
    if (!hostFileNullFreeSpace(&bytes)) {
        struct statvfs st;
        if (statvfs(mapped, &st) != 0) return fail(errorFromErrno(errno, HOST_ERROR_ACCESS_DENIED));
        // Blocks open to ordinary users times the block size, both widened first: 1000 blocks of
        // 4096 bytes are 4096000.
        bytes = static_cast<u64>(st.f_bavail) * static_cast<u64>(st.f_frsize);
    }
    if (freeBytes) *freeBytes = bytes;
    g_lastError = HOST_ERROR_SUCCESS;
    return true;
}

// ---- Events -----------------------------------------------------------------------------

HostEvent* hostCreateEvent(bool manualReset, bool initialState) { return new HostEvent{manualReset, initialState}; }
// Close an event only after the overlapped reads that name it are finished, because they set it
// through the pointer they hold.
void hostCloseEvent(HostEvent* event) { delete event; }
void hostSetEvent(HostEvent* event) {
    if (event) event->set = true;
}
void hostResetEvent(HostEvent* event) {
    if (event) event->set = false;
}
// Only looks: an event that is not manual-reset stays set. A null event reads as not set.
bool hostEventIsSet(const HostEvent* event) { return event && event->set; }
