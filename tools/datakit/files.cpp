/*
 * Writes whole files, creating missing parent directories first, and reads key=value text; I/O
 * failures come back as false.
 */
#include "datakit/datakit.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace datakit {

bool makeDirs(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return !ec;
}

bool writeFile(const std::string& path, const void* data, size_t size) {
    std::filesystem::path p(path);
    if (p.has_parent_path() && !makeDirs(p.parent_path().string())) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose stands first so the file is closed even after a short write; buffered bytes may fail
    // only here.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

bool writeText(const std::string& path, const std::string& text) {
    return writeFile(path, text.data(), text.size());
}

bool readKeyValueLines(const std::string& path, KeyValueLines* out) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) return false;
        // The first '=' splits, so a=b=c gives a and b=c. Pairs read before a malformed line stay
        // in out.
        out->emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return true;
}

}  // namespace datakit
