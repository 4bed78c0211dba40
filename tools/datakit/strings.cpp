/*
 * Turns texts keyed by id into a binary string table and parses the description files that supply
 * them. readStringDescription checks each id, decodes escapes through unescape and stores the
 * result in the caller's map; buildStringTable lays that map out as offsets followed by texts, and
 * writeStringTable saves the bytes. The parser adds to the map without clearing it, so several
 * descriptions can be layered before one build, a later entry replacing an earlier one with the
 * same id.
 */
#include "datakit/strings.h"

#include "datakit/datakit.h"

#include <cstdlib>

namespace datakit {

namespace {

const char* const kSuffixes[STRING_TABLE_LANGUAGES] = {"pxe.bs", "nxa.bs", "pxf.bs", "pxg.bs", "pxi.bs", "pxs.bs"};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool unescape(const std::string& in, std::string* out) {
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out->push_back(in[i]);
            continue;
        }
        if (++i >= in.size()) return false;
        switch (in[i]) {
        case 'n': out->push_back('\n'); break;
        case 't': out->push_back('\t'); break;
        case '\\': out->push_back('\\'); break;
        case 'x': {
            // Bounds are tested before each read, so a cut-off escape gives -1 and fails. "\x41"
            // gives 4 * 16 + 1 = 65, the letter A.
            int hi = i + 1 < in.size() ? hexDigit(in[i + 1]) : -1;
            int lo = i + 2 < in.size() ? hexDigit(in[i + 2]) : -1;
            if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;  // a NUL would end the text
            out->push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
            break;
        }
        default: return false;
        }
    }
    return true;
}

}  // namespace

std::string placeholderText(int id) { return "text " + std::to_string(id); }

std::string stringTableFileName(int language) {
    if (language < 0 || language >= STRING_TABLE_LANGUAGES) return std::string();
    return std::string("data/strov") + kSuffixes[language];
}

std::vector<uint8_t> buildStringTable(const StringTexts& texts) {
    // Reserving 6526 * 4 = 26104 bytes first puts text 0 at offset 26104, and out.size() is then
    // the offset of each next text.
    std::vector<uint8_t> out(STRING_TABLE_COUNT * 4, 0);
    for (int id = 0; id < STRING_TABLE_COUNT; ++id) {
        auto it = texts.find(id);
        std::string text = it != texts.end() ? it->second : placeholderText(id);
        uint32_t offset = static_cast<uint32_t>(out.size());
        // Shifting writes the low byte first on any host: 26104 (0x65F8) becomes F8 65 00 00.
        for (int b = 0; b < 4; ++b) out[id * 4 + b] = static_cast<uint8_t>(offset >> (8 * b));
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    return out;
}

bool writeStringTable(const std::string& path, const StringTexts& texts) {
    std::vector<uint8_t> image = buildStringTable(texts);
    return writeFile(path, image.data(), image.size());
}

bool readStringDescription(const std::string& path, StringTexts* out) {
    KeyValueLines lines;
    if (!readKeyValueLines(path, &lines)) return false;
    for (const auto& [key, value] : lines) {
        char* end = nullptr;
        long id = std::strtol(key.c_str(), &end, 10);
        // strtol must consume the whole key, so "12a" fails. Entries stored before a bad line stay
        // in *out.
        if (end != key.c_str() + key.size() || id < 0 || id >= STRING_TABLE_COUNT) return false;
        std::string text;
        if (!unescape(value, &text)) return false;
        (*out)[static_cast<int>(id)] = text;
    }
    return true;
}

}  // namespace datakit
