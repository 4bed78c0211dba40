/*
 * Checks the file calls that take a root argument, with the profiles root set outside the working
 * folder. The fixture builds a temporary tree, makes its data folder current and composes the
 * profiles path without creating it. Each test sets that root before using root-relative names,
 * then compares the host's answers with the disk. The root and the current folder belong to the
 * process, so teardown undoes both before the next test.
 */
#include "host/file.h"
#include "host/null/file_null.h"
#include "host/win.h"
#include "host/null_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// An empty working folder (the data folder) with a profiles root outside it.
class HostRootTest : public testing::Test {
protected:
    void SetUp() override {
        hostNullFilesFresh();
        char pattern[] = "/tmp/orvane_hostroot_XXXXXX";
        // mkdtemp writes the unique name over the X's in place, so the pattern has to be a
        // writable array and is copied to top afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        top = pattern;
        std::filesystem::create_directories(top + "/data");
        previous = std::filesystem::current_path();
        std::filesystem::current_path(top + "/data");
        // Just the string is built here. Neither install nor Profiles exists yet, which the
        // missing-root checks depend on.
        profiles = top + "/install/Profiles";
    }
    void TearDown() override {
        hostFileNullReset();
        hostFileNullClearProfilesRoot();
        // Leaves the temporary tree before deleting it. The error_code form of remove_all reports
        // a failed cleanup without throwing.
        std::filesystem::current_path(previous);
        std::error_code ec;
        std::filesystem::remove_all(top, ec);
    }
    static void put(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::vector<std::string> folders(const char* path) {
        std::vector<std::string> names;
        // The lambda captures nothing, so it converts to a plain function pointer and gets the
        // vector through the void pointer. The call's result is dropped: a failed listing looks
        // like an empty one.
        hostListFolders(HOST_ROOT_PROFILES, path,
                        [](void* c, const char* n) { static_cast<std::vector<std::string>*>(c)->push_back(n); }, &names);
        return names;
    }
    std::string top, profiles;
    std::filesystem::path previous;
};

TEST_F(HostRootTest, ProfilesRootIsSetOnceAndMapsLikeTheDataRoot) {
    char out[HOST_PATH_MAX];
    EXPECT_FALSE(hostMapPathIn(HOST_ROOT_PROFILES, "x", out, sizeof out));  // no root yet
    EXPECT_EQ(hostGetLastError(), HOST_ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(hostSetProfilesRoot(""));
    EXPECT_FALSE(hostSetProfilesRoot("../up"));  // a relative root stays in the data folder
    // The trailing backslash is dropped, so the stored root equals profiles exactly.
    ASSERT_TRUE(hostSetProfilesRoot((profiles + "\\").c_str()));
    EXPECT_STREQ(hostProfilesRoot(), profiles.c_str());
    EXPECT_FALSE(hostSetProfilesRoot("/tmp"));
    EXPECT_EQ(hostGetLastError(), HOST_ERROR_ACCESS_DENIED);
    EXPECT_STREQ(hostProfilesRoot(), profiles.c_str());

    // Puts mixed-case names on disk for the lookup to find. Bob is absent, so its path comes back
    // as spelled.
    put(profiles + "/Anna/orvane.nfo", "n");
    struct Case {
        const char* path;
        bool ok;
        std::string mapped;
    };
    // An empty path names the root itself. In "a/../../x" the second ".." climbs above the root,
    // so it is refused like "../x".
    const Case cases[] = {
        {"anna\\ORVANE.NFO", true, profiles + "/Anna/orvane.nfo"},
        {"", true, profiles},
        {"Bob/orvane.sav", true, profiles + "/Bob/orvane.sav"},
        {"../x", false, ""},
        {"a/../../x", false, ""},
        {"c:x", false, ""},
        {"/etc/passwd", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hostMapPathIn(HOST_ROOT_PROFILES, c.path, out, sizeof out), c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(out, c.mapped) << c.path;
        }
    }
    // the data calls stay on the working folder
    EXPECT_FALSE(hostMapPath(profiles.c_str(), out, sizeof out));
    // The same relative name opens below the profiles root and fails in the working folder, which
    // is empty.
    HostFile f = hostCreateFileIn(HOST_ROOT_PROFILES, "ANNA/orvane.nfo", HOST_GENERIC_READ, 0, HOST_OPEN_EXISTING, 0);
    ASSERT_NE(f, HOST_INVALID_FILE);
    hostCloseFile(f);
    EXPECT_EQ(hostCreateFile("ANNA/orvane.nfo", HOST_GENERIC_READ, 0, HOST_OPEN_EXISTING, 0), HOST_INVALID_FILE);
}

TEST_F(HostRootTest, FoldersMovesAndDeletes) {
    ASSERT_TRUE(hostSetProfilesRoot(profiles.c_str()));
    EXPECT_FALSE(hostListFolders(HOST_ROOT_PROFILES, "", nullptr, nullptr));  // not made yet
    EXPECT_TRUE(hostCreateDirectoryIn(HOST_ROOT_PROFILES, ""));  // with its missing parent
    EXPECT_FALSE(hostCreateDirectoryIn(HOST_ROOT_PROFILES, ""));
    EXPECT_EQ(hostGetLastError(), HOST_ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(hostCreateDirectoryIn(HOST_ROOT_PROFILES, "b"));
    EXPECT_FALSE(hostCreateDirectoryIn(HOST_ROOT_PROFILES, "B"));  // found as "b"
    EXPECT_EQ(hostGetLastError(), HOST_ERROR_ALREADY_EXISTS);
    // Made directly on disk, as the host refuses "B" while "b" exists. The listing then has two
    // names differing in case alone.
    std::filesystem::create_directories(profiles + "/B");
    EXPECT_FALSE(hostCreateDirectoryIn(HOST_ROOT_PROFILES, "x/y"));
    EXPECT_EQ(hostGetLastError(), HOST_ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(hostCreateDirectoryIn(HOST_ROOT_PROFILES, "a"));
    put(profiles + "/loose.txt", "x");
    // Expects byte order, capitals first, with loose.txt left out because it is not a folder.
    EXPECT_EQ(folders(""), (std::vector<std::string>{"B", "a", "b"}));

    put(profiles + "/a/new", "new");
    put(profiles + "/a/old", "old");
    EXPECT_TRUE(hostMoveFile(HOST_ROOT_PROFILES, "A/NEW", "a/old"));  // replaces
    EXPECT_FALSE(std::filesystem::exists(profiles + "/a/new"));
    std::ifstream in(profiles + "/a/old");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "new");
    // The stream above still has this file open; POSIX lets the name be removed all the same.
    EXPECT_TRUE(hostDeleteFile(HOST_ROOT_PROFILES, "a/OLD"));
    EXPECT_FALSE(hostDeleteFile(HOST_ROOT_PROFILES, "a/old"));
    EXPECT_EQ(hostGetLastError(), HOST_ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(hostMoveFile(HOST_ROOT_PROFILES, "../x", "a/y"));
}

TEST_F(HostRootTest, WriteFaultAndFreeSpace) {
    ASSERT_TRUE(hostSetProfilesRoot(profiles.c_str()));
    u64 bytes = 0;
    // the root is missing: the answer is for its nearest existing parent
    EXPECT_TRUE(hostGetDiskFreeSpace(HOST_ROOT_PROFILES, "", &bytes));
    EXPECT_GT(bytes, 0u);
    hostFileNullSetFreeSpace(true, 12345);
    EXPECT_TRUE(hostGetDiskFreeSpace(HOST_ROOT_PROFILES, "Anna", &bytes));
    EXPECT_EQ(bytes, 12345u);

    ASSERT_TRUE(hostCreateDirectoryIn(HOST_ROOT_PROFILES, ""));
    HostFile f = hostCreateFileIn(HOST_ROOT_PROFILES, "f", HOST_GENERIC_WRITE, 0, HOST_CREATE_ALWAYS, 0);
    ASSERT_NE(f, HOST_INVALID_FILE);
    // Six bytes may still be written. The first write takes 4, the second stores 2 of its 4 and
    // fails, and the third fails at once, leaving 4 + 2 = 6 bytes in the file.
    hostFileNullSetWriteFault(6, HOST_ERROR_DISK_FULL);
    const char data[] = "abcdefgh";
    u32 written = 0;
    EXPECT_TRUE(hostWriteFile(f, data, 4, &written, nullptr));
    EXPECT_FALSE(hostWriteFile(f, data, 4, &written, nullptr));
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(hostGetLastError(), HOST_ERROR_DISK_FULL);
    EXPECT_FALSE(hostWriteFile(f, data, 1, &written, nullptr));
    EXPECT_TRUE(hostFlushFile(f));
    hostCloseFile(f);
    EXPECT_EQ(std::filesystem::file_size(profiles + "/f"), 6u);
}

}  // namespace
