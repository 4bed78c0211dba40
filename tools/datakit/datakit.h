// The data kit: writers for the files the game reads, used by tests and by mkdata.
#pragma once
#include <string>

namespace datakit {

// Creates `path` and its parents; false on failure.
bool makeDirs(const std::string& path);
// Writes a whole file (creating its folder); false on failure.
bool writeFile(const std::string& path, const void* data, size_t size);
bool writeText(const std::string& path, const std::string& text);

}  // namespace datakit
