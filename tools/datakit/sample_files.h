// The string tables and the level pak set of the sample data set, from their descriptions
// (strings.txt and paks.txt in the descriptions folder). Used by mkdata and by the tests
// that load the sample data set.
#pragma once
#include <string>

namespace datakit {

// All six language files "data/strov*" under `out`, from strings.txt (ids it does not
// name hold placeholder texts). False with a message in *error.
bool writeSampleStringTables(const std::string& src, const std::string& out, std::string* error);

// The paks of paks.txt under `out`. Lines: "pak <name>" starts a pak; "member <name>
// <source>" and "stream <name> <source>" add a file of the descriptions folder to it
// (streamed members start on 2048-byte boundaries); '#' starts a comment line.
bool writeSampleLevelPaks(const std::string& src, const std::string& out, std::string* error);

}  // namespace datakit
