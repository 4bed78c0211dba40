// The kit figure lying as a body: the three lying poses, falling and landing, and the
// put-down animations, each with the root low over the floor and the figure turned to lie.
#pragma once
#include "datakit/anim.h"

#include <string>
#include <utility>
#include <vector>

namespace datakit {

constexpr float FIGURE_LYING_HEIGHT = 0.15f;  // the hips over the floor
constexpr int FIGURE_LAND_FRAMES = 16;

// Every body animation as (base name, file).
std::vector<std::pair<std::string, AnimFileIn>> figureBodyAnims();

// The figure shot dead: it falls from standing to lying (face down, face up or on its side)
// over FIGURE_DEATH_FRAMES, its body handed over at the marker near the end.
constexpr int FIGURE_DEATH_FRAMES = 40;
std::vector<std::pair<std::string, AnimFileIn>> figureDeathAnims();
std::vector<AnimMarkerBlock> figureDeathMarkers();
// The markers of the body's put-downs (0x20 | 0x40: the move up or down may start).
std::vector<AnimMarkerBlock> figureBodyMarkers();

// The medical facility's own animations as (base name, file): the waking and the healing scenes
// (the camera's part, a camera channel, and the player's, the root still) and the clamps of its bed closing, in the
// order of "pak/anim/lv60/lv60.pak"; and the clamps at rest where they end, of
// "pak/anim/lv60/revisit.pak".
std::vector<std::pair<std::string, AnimFileIn>> figureFacilityAnims();
std::vector<std::pair<std::string, AnimFileIn>> figureFacilityRevisitAnims();

}  // namespace datakit
