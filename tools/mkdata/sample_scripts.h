// The sample data set's script paks, assembled from data/sample/scripts.
#pragma once
#include <string>

namespace mkdata {
bool writeSampleScripts(const std::string& src, const std::string& out, std::string* error);
}
