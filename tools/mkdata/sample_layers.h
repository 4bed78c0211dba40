// The kit figure's layer animations in the sample data set: its standing idles and the
// head-only aim grid join the main animation pack, the pistol reload, the two-handed low aim
// grid and the pistol's two-handed aim grid the gun pack "pak/anim/gun/misc.pak", and the
// rifle's aim grid its own pack "pak/anim/gun/srifle.pak".
#pragma once
#include <string>

namespace mkdata {

// Adds the members to the packs the animation step wrote (run after it). False with a message.
bool writeSampleFigureLayers(const std::string& out, std::string* error);

}  // namespace mkdata
