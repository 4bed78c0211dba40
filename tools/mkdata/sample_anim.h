// The animation packs of the sample data set: the bind poses, the main pack with a few
// character animations and the marker file, and the gun pose pack every story level opens.
#pragma once
#include <string>

namespace mkdata {

// Writes "pak/anim/skelq7.pak", "pak/anim/animq7.pak" and "pak/anim/gun/misc.pak" under
// `out`. False with a message in *error.
bool writeSampleAnimPaks(const std::string& out, std::string* error);

}  // namespace mkdata
