// Writer of the language string tables ("data/strov" + suffix): 6,526 little-endian
// offsets from the start of the file, one per text id, then the NUL-terminated texts.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace datakit {

constexpr int STRING_TABLE_COUNT = 6526;
constexpr int STRING_TABLE_LANGUAGES = 6;

// Text by id; ids not given are filled with placeholderText(id).
typedef std::map<int, std::string> StringTexts;

std::string placeholderText(int id);  // "text <id>"
// "data/strovpxe.bs" ... for language 0..5; empty outside.
std::string stringTableFileName(int language);

// Every id 0 .. 6525 gets a text. Ids outside the table are ignored.
std::vector<uint8_t> buildStringTable(const StringTexts& texts);
bool writeStringTable(const std::string& path, const StringTexts& texts);

// Reads a description: lines "id=text", blank lines and lines starting with '#' skipped.
// In the text, \n, \t, \\ and \xHH stand for a newline, a tab, a backslash and byte HH.
// False on a malformed line or an id outside the table.
bool readStringDescription(const std::string& path, StringTexts* out);

}  // namespace datakit
