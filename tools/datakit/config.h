// Writers of the plain-text settings files: the configuration file ("orvane.cfg"), the
// registry values the host reads ("registry.txt") and the developer option file ("game.ini").
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace datakit {

typedef std::vector<std::pair<std::string, std::string>> ConfigEntries;

// The lines in the order given (the game rewrites the file in its own order).
std::string configText(const ConfigEntries& entries);
bool writeConfig(const std::string& path, const ConfigEntries& entries);
// Reads a description: key=value lines, blank lines and lines starting with '#' skipped.
bool readConfigDescription(const std::string& path, ConfigEntries* out);

// One registry value: root "HKLM" or "HKCU", the key path with '\\' separators, the
// value's name and its text (a number for a DWORD).
struct RegistryValue {
    std::string root, key, name, value;
};
// ROOT\key\name=value lines.
bool writeRegistry(const std::string& path, const std::vector<RegistryValue>& values);

// "name value" lines; an empty value writes the bare name (a switch).
bool writeOptionFile(const std::string& path, const ConfigEntries& options);

}  // namespace datakit
