// The kit figure's hand animations: reaching for a swinging door, a vent and a cabinet door.
// Each is a one-shot in which one arm turns at the shoulder about y between the start marker
// (mask 32) and the end marker (mask 64), and holds before and after; the root stays still but
// for the cabinet's way in and out, where it carries the body into the cabinet and out again.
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
    // Where the root stands at frame 0 in the frame of the object reached for (x across, z
    // out of its face: negative is in front of it); the users plan their stand point from it.
    float rootX = 0.0f, rootZ = 0.0f;
    // How far the root travels forward (+z of the body) over the reach, eased between the
    // markers; the frame-0 root stays where the users plan from.
    float travelZ = 0.0f;
};

// The cabinet's way in backs the body this far into the cabinet, turned away from it; the way
// out walks it as far forward again. From the stand point 0.5 in front of the door it brings
// the hidden eye point (0.2 behind the body) into the cabinet's box, behind the door.
constexpr float FIGURE_CABINET_TRAVEL = 0.8f;

// The reaches the kit writes: the eighteen door-handling animations (opening, closing, stuck,
// locked and the peeks), "open_vent" and the cabinet's getting in and out and an enemy opening
// and closing it. The door reaches start 0.35 along the leaf from the hinge and 0.55 in front
// of it (the left-hand ones with x mirrored, as their users read them), the vent's 0.6 in front.
const std::vector<FigureReach>& figureReaches();
AnimFileIn figureReach(const FigureReach& r);

// Every reach as (base name, file), and their markers.
std::vector<std::pair<std::string, AnimFileIn>> figureHandAnims();

// The right hand's reaches for switches (buttons, keypad, card reader, hand scanner, intercom,
// levers, console, the low switch) and the grab of a human shield, without markers: each starts
// with its root where the user stands, in the object's frame (0.5 in front of a switch; the
// grabbing player 0.6 behind the one grabbed, who plays "slide_enemy" from its own place).
std::vector<std::pair<std::string, AnimFileIn>> figureUseAnims();
std::vector<AnimMarkerBlock> figureHandMarkers();

}  // namespace datakit
