// The kit figure's hit reactions: short flinches of the upper body (or a leg, or a fall to the
// floor) back to standing, under the names the main list gives them.
#pragma once
#include "datakit/anim.h"

#include <string>
#include <utility>
#include <vector>

namespace datakit {

constexpr int FIGURE_HIT_FRAMES = 30;

// (base name, file) of each reaction: the side hits 589, 595..601, the crouched 590, the
// heavy blocks 454, 457, 458, the punch reaction 592 and the fall to the floor 363.
std::vector<std::pair<std::string, AnimFileIn>> figureHitAnims();

}  // namespace datakit
