// A folder of its own for a benchmark's files: made under /tmp and entered on construction,
// left again and removed at its end.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

struct BenchFolder {
    BenchFolder() {
        setenv("ORVANE_HOST", "null", 1);
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) std::abort();
        previous = cwd;
        char folder[] = "/tmp/orvane_bench_XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        dir = folder;
        if (chdir(folder) != 0) std::abort();
    }
    ~BenchFolder() {
        if (chdir(previous.c_str()) != 0) return;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    static void put(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::filesystem::path p(path);
        std::error_code ec;
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
    }
    std::string dir, previous;
};
