/*
 * Flattens ordered lists of settings into text, one line per entry, and hands the finished text to
 * writeText in a single call; reading a description back is left to readKeyValueLines.
 */
#include "datakit/config.h"
#include "datakit/datakit.h"

namespace datakit {

std::string configText(const ConfigEntries& entries) {
    std::string text;
    for (const auto& [key, value] : entries) text += key + "=" + value + "\n";
    return text;
}

bool writeConfig(const std::string& path, const ConfigEntries& entries) {
    return writeText(path, configText(entries));
}

bool readConfigDescription(const std::string& path, ConfigEntries* out) { return readKeyValueLines(path, out); }

bool writeRegistry(const std::string& path, const std::vector<RegistryValue>& values) {
    std::string text;
    for (const RegistryValue& v : values) text += v.root + "\\" + v.key + "\\" + v.name + "=" + v.value + "\n";
    return writeText(path, text);
}

bool writeOptionFile(const std::string& path, const ConfigEntries& options) {
    std::string text;
    // The conditional covers the whole appended line: {"fov", "90"} gives "fov 90", while
    // {"windowed", ""} gives "windowed" with no trailing space.
    for (const auto& [name, value] : options) text += value.empty() ? name + "\n" : name + " " + value + "\n";
    return writeText(path, text);
}

}  // namespace datakit
