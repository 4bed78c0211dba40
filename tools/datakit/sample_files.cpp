/*
 * Reads two plain-text descriptions and turns them into string table files and pak files. Both
 * writers stop at the first failure, put a message in the caller's string, which must not be null,
 * and leave files already written in place. The pak writer gathers everything in memory before it
 * writes, so a bad line or an unreadable source leaves no pak behind.
 */
#include "datakit/sample_files.h"

#include "datakit/pak.h"
#include "datakit/strings.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace datakit {

namespace {

bool readBytes(const std::string& path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

bool writeSampleStringTables(const std::string& src, const std::string& out, std::string* error) {
    StringTexts texts;
    if (!readStringDescription(src + "/strings.txt", &texts)) {
        *error = "cannot read " + src + "/strings.txt";
        return false;
    }
    // The same texts object serves each language; the language number picks the file name.
    for (int language = 0; language < STRING_TABLE_LANGUAGES; ++language) {
        std::string path = out + "/" + stringTableFileName(language);
        if (!writeStringTable(path, texts)) {
            *error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

bool writeSampleLevelPaks(const std::string& src, const std::string& out, std::string* error) {
    std::ifstream in(src + "/paks.txt");
    if (!in) {
        *error = "cannot read " + src + "/paks.txt";
        return false;
    }
    std::vector<std::pair<std::string, PakWriter>> paks;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // The file is opened in text mode, which can leave a carriage return from CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string what, name, source;
        if (!(words >> what) || what[0] == '#') continue;
        const std::string where = src + "/paks.txt:" + std::to_string(number);
        // A "pak" line without a name falls through to the error at the bottom of the loop.
        if (what == "pak" && words >> name) {
            paks.emplace_back(name, PakWriter());
            continue;
        }
        // The check for an open pak guards the back() call below: a member line before the first
        // "pak" line is an error.
        if ((what == "member" || what == "stream") && words >> name >> source && !paks.empty()) {
            std::vector<uint8_t> data;
            if (!readBytes(src + "/" + source, &data)) {
                *error = where + ": cannot read " + source;
                return false;
            }
            if (!paks.back().second.add(name, data, what == "stream")) {
                *error = where + ": member name " + name + " refused";
                return false;
            }
            continue;
        }
        *error = where + ": cannot read the line";
        return false;
    }
    // Reached once the whole description has been parsed.
    for (const auto& [name, pak] : paks) {
        if (!pak.write(out + "/" + name)) {
            *error = "cannot write " + out + "/" + name;
            return false;
        }
    }
    return true;
}

}  // namespace datakit
