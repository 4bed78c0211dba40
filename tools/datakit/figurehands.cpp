#include "datakit/figurehands.h"

#include "datakit/figure.h"

#include <cmath>

namespace datakit {

namespace {

constexpr float DEG = 3.14159265f / 180.0f;
constexpr int KEY_STEP = 4;
constexpr int LEFT_SHOULDER = 5, RIGHT_SHOULDER = 9;

// Standing beside the hinge facing the way the panel opens, the hand reaches across the body
// to the panel and swings it round to the front (an opening, getting into the cabinet, an
// enemy opening it), or the other way (a closing, getting out); a peek holds it ajar.
const std::vector<FigureReach> REACHES = {
    {"clsbaklft", true, 40, 165},       {"clsbakrit", false, 40, 165},
    {"clsfrntlft", true, 40, 165},      {"clsfrntrit", false, 40, 165},
    {"opntwdslft_j", true, 165, 60},    {"opntwdsrit_j", false, 165, 60},
    {"stkclselft", true, 40, 165},      {"stkclserit", false, 40, 165},
    {"peekopenleft", true, 165, 120},   {"peekstillrleft", true, 120, 115},
    {"peeksneakleft", true, 120, 105},  {"peekcloseleft", true, 120, 165},
    {"peekopenright", false, 165, 120}, {"peekstillright", false, 120, 115},
    {"peeksneakright", false, 120, 105},{"peekcloseright", false, 120, 165},
    {"open_vent", false, 80, 100},
    {"get_in_cabinet_left", false, 170, 40},  {"get_out_cabinet_left", false, 40, 170},
    {"enemy_open", false, 170, 40},           {"enemy_close", false, 40, 170},
};

float smooth(float t) { return t * t * (3.0f - 2.0f * t); }

}  // namespace

const std::vector<FigureReach>& figureReaches() { return REACHES; }

AnimFileIn figureReach(const FigureReach& r) {
    AnimFileIn in;
    const int keys = FIGURE_HAND_FRAMES / KEY_STEP + 1;
    for (int k = 0; k < keys; ++k) in.keyFrames.push_back(k * KEY_STEP);
    in.frameCount = FIGURE_HAND_FRAMES + 1;
    const int shoulder = r.leftArm ? LEFT_SHOULDER : RIGHT_SHOULDER;
    const auto& offsets = figureBindOffsets();
    for (int b = 0; b < FIGURE_BONES; ++b) {
        AnimChannelIn ch;
        for (int k = 0; k < keys; ++k) {
            AnimKeyIn key;
            for (int i = 0; i < 3; ++i) key.pos[i] = offsets[b][i];
            if (b == shoulder) {
                const int f = k * KEY_STEP;
                float t = static_cast<float>(f - FIGURE_HAND_MARK_START) /
                          static_cast<float>(FIGURE_HAND_MARK_END - FIGURE_HAND_MARK_START);
                t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
                // The left arm lies along +x: it turns the other way to come forward.
                const float deg = (r.fromDegrees + (r.toDegrees - r.fromDegrees) * smooth(t)) * (r.leftArm ? -1.0f : 1.0f);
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

std::vector<AnimMarkerBlock> figureHandMarkers() {
    std::vector<AnimMarkerBlock> out;
    for (const FigureReach& r : REACHES)
        out.push_back({std::string(r.name) + ".raw",
                       {{static_cast<uint16_t>(FIGURE_HAND_MARK_START), static_cast<uint16_t>(FIGURE_MARKER_START)},
                        {static_cast<uint16_t>(FIGURE_HAND_MARK_END), static_cast<uint16_t>(FIGURE_MARKER_END)}}});
    return out;
}

}  // namespace datakit
