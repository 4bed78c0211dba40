// Files of the host: open, overlapped and plain reads, writes, flushes, file pointer and
// size, renames and deletes, directory creation and listing, free space, and the event that
// overlapped reads signal.
//
// Paths are relative to a root: the data folder (the working folder) for the calls without
// one, or the root named in the ...In calls (HostRoot). Both '/' and '\' separate
// components. A path that is absolute, holds a ':' or a ".." component, or is too
// long is refused (HOST_ERROR_INVALID_NAME): data files and profiles never reach outside
// the folder. The data was made for a case-insensitive file system, so a component that is
// missing as written is looked up without regard to case.
//
// An overlapped read never completes inside hostReadFile: it stays pending until it is
// polled with hostGetOverlappedResult, which performs it. The null backend can hold such a
// read pending, end it short or fail it (host/null/file_null.h).
#pragma once
#include "core/types.h"

struct HostFileObject;
typedef HostFileObject* HostFile;
constexpr HostFile HOST_INVALID_FILE = nullptr;

struct HostEvent;

// ---- Open flags -------------------------------------------------------------------------
constexpr u32 HOST_GENERIC_READ = 0x80000000u;
constexpr u32 HOST_GENERIC_WRITE = 0x40000000u;

constexpr u32 HOST_FILE_SHARE_READ = 0x1;
constexpr u32 HOST_FILE_SHARE_WRITE = 0x2;

constexpr u32 HOST_CREATE_NEW = 1;         // fails when the file exists
constexpr u32 HOST_CREATE_ALWAYS = 2;      // creates or empties
constexpr u32 HOST_OPEN_EXISTING = 3;      // fails when the file is missing
constexpr u32 HOST_OPEN_ALWAYS = 4;
constexpr u32 HOST_TRUNCATE_EXISTING = 5;  // empties an existing file; needs write access

constexpr u32 HOST_FILE_FLAG_OVERLAPPED = 0x40000000u;
constexpr u32 HOST_FILE_FLAG_NO_BUFFERING = 0x20000000u;

// ---- Error codes (hostGetLastError) --------------------------------------------------------
constexpr u32 HOST_ERROR_SUCCESS = 0;
constexpr u32 HOST_ERROR_FILE_NOT_FOUND = 2;
constexpr u32 HOST_ERROR_PATH_NOT_FOUND = 3;
constexpr u32 HOST_ERROR_ACCESS_DENIED = 5;
constexpr u32 HOST_ERROR_INVALID_HANDLE = 6;
constexpr u32 HOST_ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr u32 HOST_ERROR_READ_FAULT = 30;
constexpr u32 HOST_ERROR_HANDLE_EOF = 38;
constexpr u32 HOST_ERROR_FILE_EXISTS = 80;
constexpr u32 HOST_ERROR_CANNOT_MAKE = 82;
constexpr u32 HOST_ERROR_INVALID_PARAMETER = 87;
constexpr u32 HOST_ERROR_DISK_FULL = 112;
constexpr u32 HOST_ERROR_INVALID_NAME = 123;
constexpr u32 HOST_ERROR_ALREADY_EXISTS = 183;
constexpr u32 HOST_ERROR_IO_INCOMPLETE = 996;
constexpr u32 HOST_ERROR_IO_PENDING = 997;
constexpr u32 HOST_ERROR_INVALID_USER_BUFFER = 1784;

u32 hostGetLastError();
void hostSetLastError(u32 error);

// ---- Overlapped reads -------------------------------------------------------------------
// The caller owns the block and fills offset (offsetHigh 0) and event before the read; the
// remaining fields belong to the host while the read is pending.
struct HostOverlapped {
    u32 offset;
    u32 offsetHigh;
    HostEvent* event;   // signalled when the read completes; may be null
    u32 state;          // 0 no read, 1 pending, 2 complete (error and bytes hold the result)
    u32 size;
    u8* destination;
    HostFile file;
    u32 error;
    u32 bytes;
};

// ---- Files ------------------------------------------------------------------------------
// HOST_INVALID_FILE on failure, with the reason in hostGetLastError.
HostFile hostCreateFile(const char* path, u32 access, u32 share, u32 creation, u32 flags);
bool hostCloseFile(HostFile file);

// Without an overlapped block: reads at the file pointer and moves it; a read that ends at
// the end of the file succeeds with fewer bytes. With one (the file must be opened
// overlapped): returns false with HOST_ERROR_IO_PENDING and *got 0; the read is done when
// polled. Other failures: false with the error.
bool hostReadFile(HostFile file, void* destination, u32 size, u32* got, HostOverlapped* overlapped);
// Completes a pending read. Not complete (only when not waiting, and only while the null
// backend holds reads): false with HOST_ERROR_IO_INCOMPLETE. Done: true with the bytes in
// *got, fewer at the end of the file; a read that starts at or after the end fails with
// HOST_ERROR_HANDLE_EOF. Polling a completed block again gives the same result; a block
// that never held a read (or one of another file): false with HOST_ERROR_INVALID_PARAMETER.
bool hostGetOverlappedResult(HostFile file, HostOverlapped* overlapped, u32* got, bool wait);

// Writes at the file pointer (or at the block's offset when one is given) and completes
// at once; the file pointer moves only for writes without a block.
bool hostWriteFile(HostFile file, const void* source, u32 size, u32* written, HostOverlapped* overlapped);

constexpr u32 HOST_FILE_BEGIN = 0;
constexpr u32 HOST_FILE_CURRENT = 1;
constexpr u32 HOST_FILE_END = 2;
constexpr u32 HOST_INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
// The new file pointer, or HOST_INVALID_SET_FILE_POINTER (a negative result is refused).
u32 hostSetFilePointer(HostFile file, i32 distance, u32 method);
// The size in bytes; false for a bad handle.
bool hostGetFileSize(HostFile file, u64* size);

// ---- Directories ------------------------------------------------------------------------
// False with HOST_ERROR_ALREADY_EXISTS when it exists, HOST_ERROR_PATH_NOT_FOUND when its
// parent is missing.
bool hostCreateDirectory(const char* path);

// ---- Events -------------------------------------------------------------------------------
// Reads are serviced on the one game thread, so an event is a flag that a completed read
// sets; an auto-reset event is cleared again when a waiting poll consumes it.
HostEvent* hostCreateEvent(bool manualReset, bool initialState);
void hostCloseEvent(HostEvent* event);
void hostSetEvent(HostEvent* event);
void hostResetEvent(HostEvent* event);
bool hostEventIsSet(const HostEvent* event);

// ---- Paths --------------------------------------------------------------------------------
constexpr u32 HOST_PATH_MAX = 1024;
// Maps a data path onto the file system (case-insensitive where the name as written is
// missing). False for a refused path or one longer than outSize.
bool hostMapPath(const char* path, char* out, u32 outSize);

// ---- Roots ----------------------------------------------------------------------------------
// The profiles folder may lie outside the data folder (the install location of the
// registry). It is set once; its path is the only absolute path the host takes. Paths under
// a root pass the same checks as data paths and are looked up the same way; the root
// itself is taken as given.
enum HostRoot { HOST_ROOT_DATA = 0, HOST_ROOT_PROFILES = 1 };

// Absolute, or relative to the working folder. False (HOST_ERROR_ACCESS_DENIED) once a
// root is set, HOST_ERROR_INVALID_NAME for an empty or badly formed path.
bool hostSetProfilesRoot(const char* path);
const char* hostProfilesRoot();  // null until set
// An empty path (or ".") names the root itself; false for a refused path, or for the
// profiles root while none is set (HOST_ERROR_PATH_NOT_FOUND).
bool hostMapPathIn(HostRoot root, const char* path, char* out, u32 outSize);
HostFile hostCreateFileIn(HostRoot root, const char* path, u32 access, u32 share, u32 creation, u32 flags);
// The root itself (an empty path) is created with any missing parent folders.
bool hostCreateDirectoryIn(HostRoot root, const char* path);

// Calls fn once per sub-folder of a folder, in byte order of the names, "." and ".."
// excepted; false (with the error) when the folder cannot be listed.
typedef void (*HostFolderFn)(void* context, const char* name);
bool hostListFolders(HostRoot root, const char* path, HostFolderFn fn, void* context);
// Renames a file, replacing the target.
bool hostMoveFile(HostRoot root, const char* from, const char* to);
bool hostDeleteFile(HostRoot root, const char* path);
// Writes the file's data through to the disk.
bool hostFlushFile(HostFile file);
// Free bytes available to the caller on the disk of a folder; a folder that does not exist
// yet is answered for its nearest existing parent.
bool hostGetDiskFreeSpace(HostRoot root, const char* path, u64* freeBytes);
