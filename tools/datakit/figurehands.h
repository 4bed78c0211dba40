// The kit figure's hand animations: reaching for a swinging door, a vent and a cabinet door.
// Each is a one-shot with the root still in which one arm turns at the shoulder about y
// between the start marker (mask 32) and the end marker (mask 64), and holds before and after.
#pragma once
#include "datakit/anim.h"

#include <string>
#include <utility>
#include <vector>

namespace datakit {

constexpr int FIGURE_HAND_FRAMES = 60;
constexpr int FIGURE_HAND_MARK_START = 12;  // frame of the mask-32 marker
constexpr int FIGURE_HAND_MARK_END = 48;    // frame of the mask-64 marker
constexpr unsigned FIGURE_MARKER_START = 32, FIGURE_MARKER_END = 64;

// How far the moving arm's shoulder is turned about y, in degrees: 0 leaves the arm out to
// its side, 90 points it forward (+z) and beyond crosses it in front of the body.
struct FigureReach {
    const char* name;   // list base name
    bool leftArm;
    float fromDegrees;  // before the start marker
    float toDegrees;    // after the end marker
};

// The reaches the kit writes: the sixteen door-handling animations, "open_vent" and the
// cabinet's getting in and out and an enemy opening and closing it.
const std::vector<FigureReach>& figureReaches();
AnimFileIn figureReach(const FigureReach& r);

// Every reach as (base name, file), and their markers.
std::vector<std::pair<std::string, AnimFileIn>> figureHandAnims();
std::vector<AnimMarkerBlock> figureHandMarkers();

}  // namespace datakit
