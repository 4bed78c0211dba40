// The sample levels of the sample data set, from their description (levels.txt in the
// descriptions folder).
#pragma once
#include <string>
#include <vector>

namespace mkdata {

// The files a story level of the data set needs before it has content of its own: the
// level's memory pak and file pak, relative to the data set's root.
std::vector<std::string> sampleLevelPaks(int level);
// The folders its background, pad and sound-pad files go into.
std::vector<std::string> sampleLevelFolders(int level);

// Reads levels.txt ("level <number>" lines, '#' comments) and writes every listed level's
// paks and folders under `out`. False with a message in *error.
bool writeSampleLevels(const std::string& src, const std::string& out, std::string* error);

}  // namespace mkdata
