// A fresh working folder for one test; the previous folder comes back afterwards.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

// Construction makes a uniquely named folder under /tmp and moves the whole process into it, so
// relative paths used by a test land there until destruction moves back and deletes the tree.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/orvane-test-XXXXXX";
        path_ = mkdtemp(tmpl);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~TempDir() {
        // The process leaves the folder before it is deleted, and the error_code overload keeps a
        // failed delete from throwing out of the destructor.
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void write(const std::string& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }

private:
    std::string path_;
    std::filesystem::path old_;
};
