// The kit figure in the sample data set: its model in level 10's memory pak (its
// animations and bind pose are in the animation packs).
#pragma once
#include <string>

namespace mkdata {

// Writes "pak/storymem/l_10_stm.pak" under `out` with the figure's model. False with a
// message in *error.
bool writeSampleFigure(const std::string& out, std::string* error);

}  // namespace mkdata
