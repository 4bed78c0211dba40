// Writer of the configuration file ("orvane.cfg"): key=value lines, keys repeatable.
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

}  // namespace datakit
