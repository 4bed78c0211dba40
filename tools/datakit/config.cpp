#include "datakit/config.h"
#include "datakit/datakit.h"

#include <fstream>

namespace datakit {

std::string configText(const ConfigEntries& entries) {
    std::string text;
    for (const auto& [key, value] : entries) text += key + "=" + value + "\n";
    return text;
}

bool writeConfig(const std::string& path, const ConfigEntries& entries) {
    return writeText(path, configText(entries));
}

bool readConfigDescription(const std::string& path, ConfigEntries* out) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) return false;
        out->emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return true;
}

}  // namespace datakit
