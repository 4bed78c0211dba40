// Shared fixture of the file, pak, preload and string-table tests: a fresh game buffer, the
// null host backend, an empty working folder of its own (the data folder), and the log
// written to a file there so that tests can read what was logged.
#pragma once
#include "core/file.h"
#include "core/packfile.h"
#include "core/preload.h"
#include "host/null/file_null.h"
#include "host/win.h"
#include "memtest.h"
#include "platform/win32_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

class FileFixture : public MemFixture {
protected:
    void SetUp() override {
        MemFixture::SetUp();
        setenv("ORVANE_HOST", "null", 1);
        hostInit(0, nullptr);
        hostFileNullReset();
        char pattern[] = "/tmp/orvane_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        previous = cwd;
        ASSERT_EQ(chdir(folder.c_str()), 0);
        logOpen("test.log", 32768);
        g_log.enabled = 1;
        packfileInit();
        preloadReset();
        g_gameSetupPending = GameSetup{};
    }
    void TearDown() override {
        for (i32 i = 0; i < packfileGetSlotCount(); ++i) packfileCloseSlot(i);
        packfileInit();
        preloadReset();
        hostFileNullReset();
        logClose();
        g_gameSetupPending = GameSetup{};
        if (chdir(previous.c_str()) == 0) {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
        MemFixture::TearDown();
    }

public:
    static void put(const std::string& path, const Bytes& bytes) {
        std::filesystem::path p(path);
        std::error_code ec;
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
    }
    static void putText(const std::string& path, const std::string& text) { put(path, Bytes(text.begin(), text.end())); }
    static Bytes get(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Bytes 0, 1, 2, ... (mod 251, so that sectors differ from each other).
    static Bytes pattern(size_t n, u32 seed = 0) {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i + seed) % 251);
        return b;
    }
    static std::string logText() {
        logFlush();
        std::ifstream in("test.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A block of game memory (pak images must lie below 4 GiB).
    static u8* gameCopy(const Bytes& bytes) {
        u8* p = static_cast<u8*>(memAllocAlign(64, static_cast<u32>(bytes.size()), MEM_LEVEL));
        std::memcpy(p, bytes.data(), bytes.size());
        return p;
    }

protected:
    std::string folder;
    std::string previous;
};
