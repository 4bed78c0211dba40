// Profile folders and save files: one folder per profile under the profiles root, holding
// the information file (the profile's name, read to list the profiles) and the save file
// (the profile record, byte for byte). Called by the front end's save and load screens.
#pragma once
#include "core/types.h"

constexpr u32 PROFILE_PATH_SIZE = 512;    // the root and folder buffers
constexpr u32 PROFILE_INFO_SIZE = 64;     // "orvane.nfo": the name, NUL-terminated
constexpr u32 PROFILE_FOLDER_NAME_MAX = 30;
constexpr u32 SAVE_DEVICE = 85;           // the storage device the callers pass; ignored here

constexpr const char* PROFILE_INFO_FILE = "orvane.nfo";
constexpr const char* PROFILE_SAVE_FILE = "orvane.sav";
constexpr const char* PROFILE_REGISTRY_KEY = "SOFTWARE\\Pellmarch\\Orvane\\Install Location";
constexpr const char* PROFILE_REGISTRY_VALUE = "Location";

// Results of the file operations: 0 or more success (a read gives its byte count).
constexpr i32 SAVE_ERROR_DISK_FULL = -5;
constexpr i32 SAVE_ERROR_CREATE = -6;     // the name, a folder or a file cannot be made
constexpr i32 SAVE_ERROR_READ = -7;       // missing, empty, of the wrong size, or a short read
constexpr i32 SAVE_ERROR_WRITE = -8;

// The last host error onto a result: 0 stays 0, disk full -5, cannot make -6, else fallback.
i32 profileMapError(u32 hostError, i32 fallback);
// ASCII letters, digits, blank, '-' and '_'; 1..30 characters; no blank at either end.
bool profileNameValid(const char* name);

// "<Location>/profiles/" from the registry, else "profiles/" (out: PROFILE_PATH_SIZE bytes).
void profilesRoot(char* out);
// Bytes free to the user where the profiles live; 0 when the query fails.
u64 profileFreeSpace();
// folderOut (PROFILE_PATH_SIZE bytes) = root + name + "/"; makes the folders and writes the
// information file. 0, or SAVE_ERROR_DISK_FULL / SAVE_ERROR_CREATE.
i32 profileCreate(const char* name, char* folderOut);
// 1 with the 64 bytes of a folder's information file, 0 when it cannot be read whole.
i32 profileInfoRead(const char* folder, u8* out);
// folderOut (PROFILE_PATH_SIZE bytes) = the folder path of a profile name as the listing
// names it: root + name + "/". False (folderOut empty) when there is no root to hold it.
bool profileFolderPath(const char* name, char* folderOut);
typedef void (*ProfileEnumFn)(void* context, const char* name);
// Calls back once per profile folder with a sound information file, in name order.
void profileEnumerate(void* context, ProfileEnumFn callback);
// Makes the profile and writes its save file; 0 or an error code. The old save is kept
// until the new one is whole.
i32 saveFileWrite(u32 device, const char* name, const void* data, u32 size);
// Reads a folder's save file into buffer when its size is expectedSize: the byte count, or
// an error code with the buffer untouched. The buffer's first word is kept (it links the
// profile in memory); a profile record is brought into the game's ranges.
i32 saveFileRead(const char* folder, void* buffer, u32 expectedSize);
i32 profileDelete(u32 device, const char* name);  // nothing: returns 0
i32 saveFileExists(u32 device);                   // 0
