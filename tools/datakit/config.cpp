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

}  // namespace datakit
