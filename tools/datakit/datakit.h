// The data kit: writers for the files the game reads, used by tests and by mkdata.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace datakit {

// Creates `path` and its parents; false on failure.
bool makeDirs(const std::string& path);
// Writes a whole file (creating its folder); false on failure.
bool writeFile(const std::string& path, const void* data, size_t size);
bool writeText(const std::string& path, const std::string& text);

typedef std::vector<std::pair<std::string, std::string>> KeyValueLines;
// Reads a description of "key=value" lines (blank lines and lines starting with '#'
// skipped, a trailing '\r' dropped) and appends them in order; false when the file is
// missing or a line has no '=' or an empty key.
bool readKeyValueLines(const std::string& path, KeyValueLines* out);

}  // namespace datakit
