/*
 * Checks path mapping, polled reads, creation modes, the file pointer and folder creation against
 * real files in a temporary working folder. The fixture selects the null host, starts it and moves
 * into the new folder, so relative names given to the host and to the standard library reach the
 * same files. Failures are read back through the host's last error straight after the failing
 * call, before another call can replace it.
 */
#include "host/file.h"
#include "host/null/file_null.h"
#include "host/win.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Each test works in an empty folder of its own: the data folder is the working folder.
class HostFileTest : public testing::Test {
protected:
    void SetUp() override {
        // Set ahead of hostInit so that the choice is in place when the host starts.
        setenv("ORVANE_HOST", "null", 1);
        hostInit(0, nullptr);
        hostFileNullReset();
        char pattern[] = "/tmp/orvane_hostfile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }
    void TearDown() override {
        hostFileNullReset();
        // The working folder is restored first, so the process is not left inside a deleted
        // folder.
        std::filesystem::current_path(previous);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    static void put(const std::string& path, const std::string& text) {
        std::filesystem::path p(path);
        // A bare name such as a.bin has an empty parent path, and then there is no folder to make.
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string folder;
    std::filesystem::path previous;
};

TEST_F(HostFileTest, MapsPathsWithoutRegardToCaseAndRefusesEscapes) {
    put("Data/Sub/StrOvPXE.bs", "x");
    struct Case {
        const char* path;
        bool ok;
        const char* mapped;
    };
    // Existing parts take their spelling from the disk, while doubled separators and "." parts
    // drop out. Once a part is not found, as with "nothere", the rest stays as given.
    const Case cases[] = {
        {"data\\sub\\strovpxe.bs", true, "Data/Sub/StrOvPXE.bs"},
        {"DATA/SUB/./STROVPXE.BS", true, "Data/Sub/StrOvPXE.bs"},
        {"data//sub\\new.txt", true, "Data/Sub/new.txt"},  // a new name keeps its case
        {"nothere/strovpxe.bs", true, "nothere/strovpxe.bs"},
        {"../x", false, ""},
        {"data/../x", false, ""},
        {"/etc/passwd", false, ""},
        {"\\x", false, ""},
        {"c:x", false, ""},
        {"", false, ""},
        {".", false, ""},
    };
    char out[HOST_PATH_MAX];
    for (const Case& c : cases) {
        EXPECT_EQ(hostMapPath(c.path, out, sizeof out), c.ok) << c.path;
        // Compared on refusal too: out must then be an empty string, not the path left by the
        // previous case.
        EXPECT_STREQ(out, c.mapped) << c.path;
        if (!c.ok) {
            EXPECT_EQ(hostGetLastError(), HOST_ERROR_INVALID_NAME) << c.path;
        }
    }
    // The mapped path has 20 characters and needs 21 bytes with its terminator.
    EXPECT_FALSE(hostMapPath("data/sub/strovpxe.bs", out, 8));  // does not fit
}

TEST_F(HostFileTest, OverlappedReadsCompleteWhenPolled) {
    put("a.bin", "0123456789");
    HostFile f = hostCreateFile("a.bin", HOST_GENERIC_READ, HOST_FILE_SHARE_READ, HOST_OPEN_EXISTING,
                                HOST_FILE_FLAG_OVERLAPPED | HOST_FILE_FLAG_NO_BUFFERING);
    ASSERT_NE(f, HOST_INVALID_FILE);
    u64 size = 0;
    EXPECT_TRUE(hostGetFileSize(f, &size));
    EXPECT_EQ(size, 10u);
    HostEvent* event = hostCreateEvent(false, false);
    // Zero filled, so the six bytes read later end in a terminator and can be compared as a
    // string.
    char buf[16] = {};
    HostOverlapped ov{};
    // The read starts at the block's offset. From 4 in a 10-byte file, a request for 8 bytes can
    // yield 6.
    ov.offset = 4;
    ov.event = event;
    // Starts at a value the call must overwrite, so the later 0 proves that it was written.
    u32 got = 99;
    EXPECT_FALSE(hostReadFile(f, buf, 8, &got, &ov));
    EXPECT_EQ(hostGetLastError(), HOST_ERROR_IO_PENDING);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(buf[0], 0);  // nothing happens until the poll
    // Holding the read keeps it pending through a poll, which must then leave the event unset.
    hostFileNullSetReadFault(HOST_FILE_NULL_READ_HOLD, 0);
    EXPECT_FALSE(hostGetOverlappedResult(f, &ov, &got, false));
    EXPECT_EQ(hostGetLastError(), HOST_ERROR_IO_INCOMPLETE);
    EXPECT_FALSE(hostEventIsSet(event));
    hostFileNullSetReadFault(HOST_FILE_NULL_READ_NORMAL, 0);
    EXPECT_TRUE(hostGetOverlappedResult(f, &ov, &got, false));
    EXPECT_EQ(got, 6u);  // to the end of the file
    EXPECT_STREQ(buf, "456789");
    EXPECT_TRUE(hostEventIsSet(event));
    EXPECT_TRUE(hostGetOverlappedResult(f, &ov, &got, true));  // the same result again
    EXPECT_EQ(got, 6u);
    EXPECT_FALSE(hostEventIsSet(event));  // a waiting poll consumes an auto-reset event

    HostOverlapped past{};
    // Starts exactly at the file's size, so the poll fails with end of file instead of succeeding
    // with 0 bytes.
    past.offset = 10;
    hostReadFile(f, buf, 4, &got, &past);
    EXPECT_FALSE(hostGetOverlappedResult(f, &past, &got, true));
    EXPECT_EQ(hostGetLastError(), HOST_ERROR_HANDLE_EOF);

    // This block was not passed to a read, so there is no result to collect.
    HostOverlapped never{};
    EXPECT_FALSE(hostGetOverlappedResult(f, &never, &got, true));
    EXPECT_EQ(hostGetLastError(), HOST_ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(hostReadFile(f, buf, 4, &got, nullptr));  // an overlapped file needs a block
    // Counts the reads through ov and past; the one refused for lacking a block is not included.
    EXPECT_EQ(hostFileNullReadCount(), 2u);
    hostCloseEvent(event);
    EXPECT_TRUE(hostCloseFile(f));
}

TEST_F(HostFileTest, CreationModesWritesAndDirectories) {
    EXPECT_EQ(hostCreateFile("new.txt", HOST_GENERIC_WRITE, 0, HOST_TRUNCATE_EXISTING, 0), HOST_INVALID_FILE);
    EXPECT_EQ(hostGetLastError(), HOST_ERROR_FILE_NOT_FOUND);
    HostFile f = hostCreateFile("new.txt", HOST_GENERIC_WRITE, 0, HOST_CREATE_NEW, 0);
    ASSERT_NE(f, HOST_INVALID_FILE);
    u32 n = 0;
    EXPECT_TRUE(hostWriteFile(f, "hello", 5, &n, nullptr));
    EXPECT_TRUE(hostWriteFile(f, " world", 6, &n, nullptr));  // at the file pointer
    // Back at the start, "J" replaces one byte and the length stays 11, so one before the end is
    // 10.
    EXPECT_EQ(hostSetFilePointer(f, 0, HOST_FILE_BEGIN), 0u);
    EXPECT_TRUE(hostWriteFile(f, "J", 1, &n, nullptr));
    EXPECT_EQ(hostSetFilePointer(f, -1, HOST_FILE_END), 10u);
    // From 10, moving by -20 would land at -10. The move is refused.
    EXPECT_EQ(hostSetFilePointer(f, -20, HOST_FILE_CURRENT), HOST_INVALID_SET_FILE_POINTER);
    char c = 0;
    EXPECT_FALSE(hostReadFile(f, &c, 1, &n, nullptr));  // no read access
    EXPECT_EQ(hostGetLastError(), HOST_ERROR_ACCESS_DENIED);
    hostCloseFile(f);
    std::ifstream in("new.txt");
    // Stream iterators keep the space that >> would stop at. The extra parentheses stop the line
    // from being parsed as a function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "Jello world");
    EXPECT_EQ(hostCreateFile("NEW.TXT", HOST_GENERIC_WRITE, 0, HOST_CREATE_NEW, 0), HOST_INVALID_FILE);
    EXPECT_EQ(hostGetLastError(), HOST_ERROR_FILE_EXISTS);
    // 0 is not a creation mode, and that is reported even though the file exists.
    EXPECT_EQ(hostCreateFile("new.txt", HOST_GENERIC_READ, 0, 0, 0), HOST_INVALID_FILE);
    EXPECT_EQ(hostGetLastError(), HOST_ERROR_INVALID_PARAMETER);

    EXPECT_TRUE(hostCreateDirectory("profiles"));
    EXPECT_FALSE(hostCreateDirectory("Profiles"));
    EXPECT_EQ(hostGetLastError(), HOST_ERROR_ALREADY_EXISTS);
    // Just the last folder of a path is created, so the missing "a/b" makes this fail.
    EXPECT_FALSE(hostCreateDirectory("a/b/c"));
    EXPECT_EQ(hostGetLastError(), HOST_ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(hostCreateDirectory("../outside"));
    EXPECT_EQ(hostGetLastError(), HOST_ERROR_INVALID_NAME);
}

}  // namespace
