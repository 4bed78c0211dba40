/*
 * Builds one-shot arm animations from two tables of shoulder angles and root placements. One
 * builder turns a table row into keys for the whole skeleton: the chosen shoulder turns about y,
 * the root may stand off or travel, and the other bones hold their rest key. The two list
 * functions run it over their own table, and the marker function walks the first table alone, so
 * rows of the second get no markers. Turn and travel share one eased time, tied to the marker
 * frames.
 */
#include "datakit/figurehands.h"

#include "datakit/figure.h"

#include <cmath>

namespace datakit {

namespace {

constexpr float DEG = 3.14159265f / 180.0f;
constexpr int KEY_STEP = 4;
// Bone numbers, matched against the channel index in figureReach; channels are written in bone
// order.
constexpr int LEFT_SHOULDER = 5, RIGHT_SHOULDER = 9;

// Standing beside the hinge facing the way the panel opens, the hand reaches across the body
// to the panel and swings it round to the front (an opening, getting into the cabinet, an
// enemy opening it), or the other way (a closing, getting out); a peek holds it ajar.
constexpr float ALONG = 0.35f, FRONT = -0.55f;
// Rows that play in sequence share their angles: both "peekopen" rows end at 120, where the still,
// sneak and close rows begin. Changing one end makes the arm jump between them.
const std::vector<FigureReach> REACHES = {
    {"clsbaklft", true, 40, 165, -ALONG, FRONT},        {"clsbakrit", false, 40, 165, ALONG, FRONT},
    {"clsfrntlft", true, 40, 165, -ALONG, FRONT},       {"clsfrntrit", false, 40, 165, ALONG, FRONT},
    {"opntwdslft_j", true, 165, 60, -ALONG, FRONT},     {"opntwdsrit_j", false, 165, 60, ALONG, FRONT},
    {"stkclselft", true, 40, 165, -ALONG, FRONT},       {"stkclserit", false, 40, 165, ALONG, FRONT},
    {"lokedle", true, 165, 150, -ALONG, FRONT},         {"lokedri", false, 165, 150, ALONG, FRONT},
    {"peekopenleft", true, 165, 120, -ALONG, FRONT},    {"peekstillrleft", true, 120, 115, -ALONG, FRONT},
    {"peeksneakleft", true, 120, 105, -ALONG, FRONT},   {"peekcloseleft", true, 120, 165, -ALONG, FRONT},
    {"peekopenright", false, 165, 120, ALONG, FRONT},   {"peekstillright", false, 120, 115, ALONG, FRONT},
    {"peeksneakright", false, 120, 105, ALONG, FRONT},  {"peekcloseright", false, 120, 165, ALONG, FRONT},
    {"open_vent", false, 80, 100, 0.0f, -0.6f},
    {"get_in_cabinet_left", false, 170, 40, 0.0f, 0.0f, -FIGURE_CABINET_TRAVEL},
    {"get_out_cabinet_left", false, 40, 170, 0.0f, 0.0f, FIGURE_CABINET_TRAVEL},
    {"enemy_open", false, 170, 40},           {"enemy_close", false, 40, 170},
};

// The intercom rows chain through 90 degrees: start ends there, loop holds it with equal ends, and
// end leaves from it.
const std::vector<FigureReach> USES = {
    {"smlbutri", false, 0, 90, 0.0f, -0.5f},        {"bigbutri", false, 0, 90, 0.0f, -0.5f},
    {"handscan", false, 0, 95, 0.0f, -0.5f},        {"open_card", false, 0, 85, 0.0f, -0.5f},
    {"keypad4dig", false, 0, 90, 0.0f, -0.5f},      {"intercom_start", false, 0, 90, 0.0f, -0.5f},
    {"intercom_loop", false, 90, 90, 0.0f, -0.5f},  {"intercom_end", false, 90, 0, 0.0f, -0.5f},
    {"lever_on", false, 60, 120, 0.0f, -0.5f},      {"lever_off", false, 120, 60, 0.0f, -0.5f},
    {"console_c", false, 0, 80, 0.0f, -0.5f},       {"guptwoandquartcrch", false, 0, 70, 0.0f, -0.5f},
    {"slide_player", false, 0, 100, 0.0f, -0.6f},   {"slide_enemy", true, 0, 40},
};

// Eases with zero speed at both ends, so the arm doesn't jerk at the markers. It expects t within
// 0..1; beyond that the cubic runs away, as smooth(2) = -4.
float smooth(float t) { return t * t * (3.0f - 2.0f * t); }

}  // namespace

const std::vector<FigureReach>& figureReaches() { return REACHES; }

AnimFileIn figureReach(const FigureReach& r) {
    AnimFileIn in;
    // The step must divide the length for the last key to land on the last frame: 60 / 4 + 1 = 16
    // keys, at 0 to 60. It also divides 12 and 48, so both markers fall on keys.
    const int keys = FIGURE_HAND_FRAMES / KEY_STEP + 1;
    for (int k = 0; k < keys; ++k) in.keyFrames.push_back(k * KEY_STEP);
    in.frameCount = FIGURE_HAND_FRAMES + 1;
    const int shoulder = r.leftArm ? LEFT_SHOULDER : RIGHT_SHOULDER;
    for (int b = 0; b < FIGURE_BONES; ++b) {
        AnimChannelIn ch;
        for (int k = 0; k < keys; ++k) {
            AnimKeyIn key = figureRestKey(b);
            const int f = k * KEY_STEP;
            float t = static_cast<float>(f - FIGURE_HAND_MARK_START) /
                      static_cast<float>(FIGURE_HAND_MARK_END - FIGURE_HAND_MARK_START);
            // Clamping makes the pose hold outside the markers; frame 0 would otherwise give t =
            // -1/3.
            t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
            // Added to the rest offset, so the hip height in y is kept.
            if (b == 0) key.pos[0] += r.rootX, key.pos[2] += r.rootZ + r.travelZ * smooth(t);
            if (b == shoulder) {
                // The left arm lies along +x: it turns the other way to come forward.
                const float deg = (r.fromDegrees + (r.toDegrees - r.fromDegrees) * smooth(t)) * (r.leftArm ? -1.0f : 1.0f);
                // Half angles make a unit quaternion, x and z staying 0 from the shoulder's rest
                // key. For "clsbaklft" at frame 24, t = 1/3 eases to 0.259, giving 40 + 125 *
                // 0.259 = 72.4 degrees, negated for the left arm.
                key.rot[1] = std::sin(deg * DEG * 0.5f);
                key.rot[3] = std::cos(deg * DEG * 0.5f);
            }
            ch.keys.push_back(key);
        }
        in.channels.push_back(ch);
    }
    return in;
}

std::vector<std::pair<std::string, AnimFileIn>> figureHandAnims() {
    std::vector<std::pair<std::string, AnimFileIn>> out;
    for (const FigureReach& r : REACHES) out.emplace_back(r.name, figureReach(r));
    return out;
}

std::vector<std::pair<std::string, AnimFileIn>> figureUseAnims() {
    std::vector<std::pair<std::string, AnimFileIn>> out;
    for (const FigureReach& r : USES) out.emplace_back(r.name, figureReach(r));
    return out;
}

std::vector<AnimMarkerBlock> figureHandMarkers() {
    std::vector<AnimMarkerBlock> out;
    // The same two frames bound the easing in figureReach, so the markers fire exactly as the arm
    // starts and stops.
    for (const FigureReach& r : REACHES)
        out.push_back({std::string(r.name) + ".raw",
                       {{static_cast<uint16_t>(FIGURE_HAND_MARK_START), static_cast<uint16_t>(FIGURE_MARKER_START)},
                        {static_cast<uint16_t>(FIGURE_HAND_MARK_END), static_cast<uint16_t>(FIGURE_MARKER_END)}}});
    return out;
}

}  // namespace datakit
