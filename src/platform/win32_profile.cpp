/*
 * Keeps each player profile as a folder under one root, holding a fixed-size information file with
 * the profile's name and a save file. Callers see folder paths that start with the root's text;
 * the code strips that prefix again, because the host calls take paths relative to the root. Both
 * files are written through one routine that replaces the old file only after the new one is
 * complete, and both are read into scratch memory before the caller's buffer changes. Failures
 * come back as save error codes, taken from the host's last error where it maps to one.
 */
#include "platform/win32_profile.h"

#include "game/stats.h"
#include "host/file.h"
#include "host/win.h"
#include "platform/win32_log.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* PROFILE_ROOT_FALLBACK = "profiles/";
constexpr const char* PROFILE_TEMP_SUFFIX = ".tmp";

// The profiles root as the host holds it, with a final separator: the prefix of every folder
// path handed out. The host root is set from the registry on first use.
bool rootText(std::string* out) {
    if (!hostProfilesRoot()) {
        char root[PROFILE_PATH_SIZE];
        profilesRoot(root);
        if (!hostSetProfilesRoot(root)) {
            logPrintf("profilesRoot: \"%s\" cannot hold the profiles (error %u), using \"%s\"\n", root,
                      hostGetLastError(), PROFILE_ROOT_FALLBACK);
            if (!hostSetProfilesRoot(PROFILE_ROOT_FALLBACK)) return false;
        }
    }
    *out = std::string(hostProfilesRoot()) + "/";
    return true;
}

// A folder path handed out by profileCreate: its part below the root, or false (logged).
bool relativeFolder(const char* folder, std::string* rel) {
    std::string root;
    if (!folder || !rootText(&root)) return false;
    if (std::strncmp(folder, root.c_str(), root.size()) != 0) {
        logPrintf("profile: folder \"%s\" is not under the profiles root \"%s\"\n", folder, root.c_str());
        return false;
    }
    *rel = folder + root.size();
    return true;
}

// A failure's result: the host's error mapped, the fallback where the host names none.
i32 failure(i32 fallback) {
    const i32 code = profileMapError(hostGetLastError(), fallback);
    return code < 0 ? code : fallback;
}

// Writes a file under the profiles root whole or not at all: into a temporary beside it,
// flushed, then renamed over the old one. A failure deletes the temporary and keeps the old.
i32 writeWhole(const std::string& rel, const void* data, u32 size, i32 fallback) {
    const std::string temp = rel + PROFILE_TEMP_SUFFIX;
    HostFile f = hostCreateFileIn(HOST_ROOT_PROFILES, temp.c_str(), HOST_GENERIC_WRITE, HOST_FILE_SHARE_WRITE,
                                  HOST_CREATE_ALWAYS, 0);
    if (f == HOST_INVALID_FILE) return failure(fallback);
    u32 written = 0;
    i32 code = 0;
    if (!hostWriteFile(f, data, size, &written, nullptr) || written != size) code = failure(fallback);
    if (code == 0 && !hostFlushFile(f)) code = failure(fallback);
    hostCloseFile(f);
    if (code == 0 && !hostMoveFile(HOST_ROOT_PROFILES, temp.c_str(), rel.c_str())) code = failure(fallback);
    if (code != 0) {
        // The delete may change the last error, so it is saved first and put back afterwards.
        const u32 error = hostGetLastError();
        hostDeleteFile(HOST_ROOT_PROFILES, temp.c_str());
        hostSetLastError(error);
        logPrintf("profile: \"%s\" not written (error %u, result %d)\n", rel.c_str(), error, code);
    }
    return code;
}

// INFO_SIZE also covers a file of the right size that could not be read in full. Enumeration
// passes over INFO_MISSING silently but logs INFO_SIZE.
enum InfoStatus { INFO_OK, INFO_MISSING, INFO_SIZE };

// The record is written only for INFO_OK; for the other results it keeps its earlier contents.
InfoStatus readInfo(const std::string& relFolder, u8* record) {
    const std::string path = relFolder + PROFILE_INFO_FILE;
    HostFile f = hostCreateFileIn(HOST_ROOT_PROFILES, path.c_str(), HOST_GENERIC_READ, HOST_FILE_SHARE_READ,
                                  HOST_OPEN_EXISTING, 0);
    if (f == HOST_INVALID_FILE) return INFO_MISSING;
    u64 size = 0;
    u32 got = 0;
    u8 scratch[PROFILE_INFO_SIZE];
    const bool ok = hostGetFileSize(f, &size) && size == PROFILE_INFO_SIZE &&
                    hostReadFile(f, scratch, PROFILE_INFO_SIZE, &got, nullptr) && got == PROFILE_INFO_SIZE;
    hostCloseFile(f);
    if (!ok) return INFO_SIZE;
    std::memcpy(record, scratch, PROFILE_INFO_SIZE);
    return INFO_OK;
}

void collectFolder(void* context, const char* name) { static_cast<std::vector<std::string>*>(context)->push_back(name); }

}  // namespace

i32 profileMapError(u32 hostError, i32 fallback) {
    switch (hostError) {
    case HOST_ERROR_SUCCESS: return 0;
    case HOST_ERROR_DISK_FULL: return SAVE_ERROR_DISK_FULL;
    case HOST_ERROR_CANNOT_MAKE: return SAVE_ERROR_CREATE;
    default: return fallback;
    }
}

// Separators and dots are refused, so a valid name is a single path component. Blanks may stand
// inside but not at the ends: "Slot 1" passes, " Slot1" does not.
bool profileNameValid(const char* name) {
    if (!name) return false;
    const size_t n = std::strlen(name);
    if (n == 0 || n > PROFILE_FOLDER_NAME_MAX || name[0] == ' ' || name[n - 1] == ' ') return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = name[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                        c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// The out buffer must hold PROFILE_PATH_SIZE bytes. A registry value "D:/Game" gives
// "D:/Game/profiles/"; an unreadable or empty value gives the fallback.
void profilesRoot(char* out) {
    // room for "/profiles/", a name and its separator within the folder buffers
    char location[PROFILE_PATH_SIZE - 16 - PROFILE_FOLDER_NAME_MAX];
    if (hostRegReadString(HOST_HKEY_LOCAL_MACHINE, PROFILE_REGISTRY_KEY, PROFILE_REGISTRY_VALUE, location,
                          sizeof location) &&
        location[0])
        std::snprintf(out, PROFILE_PATH_SIZE, "%s/profiles/", location);
    else
        std::snprintf(out, PROFILE_PATH_SIZE, "%s", PROFILE_ROOT_FALLBACK);
}

// Zero stands for a failed query as well as for a full disk.
u64 profileFreeSpace() {
    std::string root;
    u64 bytes = 0;
    if (!rootText(&root) || !hostGetDiskFreeSpace(HOST_ROOT_PROFILES, "", &bytes)) return 0;
    return bytes;
}

// An existing folder is accepted, so calling this for a known profile succeeds and rewrites its
// information file. folderOut needs PROFILE_PATH_SIZE bytes; it is empty after a refused name but
// already filled when a later step fails.
i32 profileCreate(const char* name, char* folderOut) {
    folderOut[0] = 0;
    if (!profileNameValid(name)) {
        logPrintf("profileCreate: \"%s\" is no profile name (1 to %u letters, digits, blanks, '-' or '_')\n",
                  name ? name : "", PROFILE_FOLDER_NAME_MAX);
        return SAVE_ERROR_CREATE;
    }
    std::string root;
    if (!rootText(&root)) return SAVE_ERROR_CREATE;
    std::snprintf(folderOut, PROFILE_PATH_SIZE, "%s%s/", root.c_str(), name);
    // The empty name stands for the root itself, which has to exist before the profile's folder
    // can be made in it.
    for (const char* folder : {"", name}) {
        if (!hostCreateDirectoryIn(HOST_ROOT_PROFILES, folder) && hostGetLastError() != HOST_ERROR_ALREADY_EXISTS) {
            logPrintf("profileCreate: cannot make the folder of \"%s\" (error %u)\n", name, hostGetLastError());
            return failure(SAVE_ERROR_CREATE);
        }
    }
    u8 record[PROFILE_INFO_SIZE] = {};
    std::memcpy(record, name, std::strlen(name));
    return writeWhole(std::string(name) + "/" + PROFILE_INFO_FILE, record, PROFILE_INFO_SIZE, SAVE_ERROR_CREATE);
}

i32 profileInfoRead(const char* folder, u8* out) {
    std::string rel;
    if (!relativeFolder(folder, &rel)) return 0;
    return readInfo(rel, out) == INFO_OK ? 1 : 0;
}

// Only builds the text: the name is not checked against the naming rules and no folder is made. A
// path that would not fit is refused and folderOut left empty, since a cut path would name another
// folder.
bool profileFolderPath(const char* name, char* folderOut) {
    folderOut[0] = 0;
    std::string root;
    if (!name || !rootText(&root)) return false;
    const int n = std::snprintf(folderOut, PROFILE_PATH_SIZE, "%s%s/", root.c_str(), name);
    if (n < 0 || static_cast<u32>(n) >= PROFILE_PATH_SIZE) {
        folderOut[0] = 0;
        return false;
    }
    return true;
}

// The folder list is complete before the first callback runs. The name passed on lies in a local
// record that the next folder reuses, so a callback that keeps it must copy it. A null callback
// leaves just the checks and their log lines.
void profileEnumerate(void* context, ProfileEnumFn callback) {
    std::string root;
    std::vector<std::string> folders;
    // a root that does not exist yet holds no profiles
    if (!rootText(&root) || !hostListFolders(HOST_ROOT_PROFILES, "", collectFolder, &folders)) return;
    std::vector<std::string> listed;
    for (const std::string& folder : folders) {
        if (!profileNameValid(folder.c_str())) {
            logPrintf("profileEnumerate: folder \"%s\" skipped: not a profile name\n", folder.c_str());
            continue;
        }
        u8 record[PROFILE_INFO_SIZE];
        const InfoStatus status = readInfo(folder + "/", record);
        if (status == INFO_MISSING) continue;
        const char* why = nullptr;
        const char* name = reinterpret_cast<const char*>(record);
        // The order of the tests matters: a record that was not read holds nothing to inspect, and
        // the terminator must be found before the bytes are used as a string.
        if (status == INFO_SIZE)
            why = "its information file is not 64 bytes";
        else if (!std::memchr(record, 0, PROFILE_INFO_SIZE))
            why = "its name is not terminated";
        else if (!profileNameValid(name))
            why = "its name is not a profile name";
        else if (strcasecmp(name, folder.c_str()) != 0)
            why = "its information file names another folder";
        else
            for (const std::string& l : listed)
                if (strcasecmp(l.c_str(), name) == 0) why = "another folder has its name";
        if (why) {
            logPrintf("profileEnumerate: folder \"%s\" skipped: %s\n", folder.c_str(), why);
            continue;
        }
        listed.push_back(name);
        if (callback) callback(context, name);
    }
}

// Making the profile first ensures that the folder exists and refreshes its information file, so a
// failed save write can still leave a new or updated profile. Success returns 0, unlike
// saveFileRead, which returns the byte count.
i32 saveFileWrite(u32, const char* name, const void* data, u32 size) {
    char folder[PROFILE_PATH_SIZE];
    const i32 created = profileCreate(name, folder);
    if (created < 0) return created;
    return writeWhole(std::string(name) + "/" + PROFILE_SAVE_FILE, data, size, SAVE_ERROR_WRITE);
}

// The buffer must hold expectedSize bytes, and its first four must already be set because they are
// kept. It changes only when the whole file was read; a file of any other size, or an empty one,
// is refused.
i32 saveFileRead(const char* folder, void* buffer, u32 expectedSize) {
    std::string rel;
    if (!relativeFolder(folder, &rel)) return SAVE_ERROR_READ;
    const std::string path = rel + PROFILE_SAVE_FILE;
    HostFile f =
        hostCreateFileIn(HOST_ROOT_PROFILES, path.c_str(), HOST_GENERIC_READ, HOST_FILE_SHARE_READ, HOST_OPEN_EXISTING, 0);
    if (f == HOST_INVALID_FILE) return SAVE_ERROR_READ;
    u64 size = 0;
    if (!hostGetFileSize(f, &size) || size == 0 || size != expectedSize) {
        hostCloseFile(f);
        logPrintf("saveFileRead: \"%s\" holds %llu bytes, not %u\n", path.c_str(), static_cast<unsigned long long>(size),
                  expectedSize);
        return SAVE_ERROR_READ;
    }
    // read whole into scratch first: a short read leaves the target as it was
    std::vector<u8> scratch(expectedSize);
    u32 got = 0;
    const bool ok = hostReadFile(f, scratch.data(), expectedSize, &got, nullptr) && got == expectedSize;
    // Taken before the file is closed, so that closing cannot replace the read's error.
    const i32 code = ok ? 0 : failure(SAVE_ERROR_READ);
    hostCloseFile(f);
    if (!ok) {
        logPrintf("saveFileRead: \"%s\" read short (%u of %u bytes)\n", path.c_str(), got, expectedSize);
        return code;
    }
    // The caller's first four bytes replace those from the file, before the check below, so the
    // check sees the record as the caller will get it.
    if (expectedSize >= 4) std::memcpy(scratch.data(), buffer, 4);
    // The size alone tells a player profile from other data; the check works on the scratch copy,
    // and its changes reach the caller with the final copy.
    if (expectedSize == sizeof(PlayerProfile)) statsCheckLoadedProfile(reinterpret_cast<PlayerProfile*>(scratch.data()));
    std::memcpy(buffer, scratch.data(), expectedSize);
    return static_cast<i32>(expectedSize);
}

i32 profileDelete(u32, const char*) { return 0; }

i32 saveFileExists(u32) { return 0; }
