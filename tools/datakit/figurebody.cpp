#include "datakit/figurebody.h"

#include "datakit/figure.h"

#include <cmath>

namespace datakit {

namespace {

constexpr float HALF_PI = 1.5707964f;

// `frames` frames, a key every 4, the root turned by `angle` about `axis` at the lying height;
// a fall starts standing and sinks and turns there, faster towards the floor.
AnimFileIn lyingOrFalling(int frames, int axis, float angle, bool falls) {
    AnimFileIn in;
    for (int f = 0; f <= frames; f += 4) in.keyFrames.push_back(f);
    in.frameCount = frames + 1;
    const auto& offsets = figureBindOffsets();
    for (int b = 0; b < FIGURE_BONES; ++b) {
        AnimChannelIn ch;
        for (int f : in.keyFrames) {
            const float t = static_cast<float>(f) / static_cast<float>(frames), e = falls ? t * t : 1.0f;
            AnimKeyIn key = figureRestKey(b);
            if (b == 0) {
                key.pos[1] = falls ? offsets[0][1] + (FIGURE_LYING_HEIGHT - offsets[0][1]) * e : FIGURE_LYING_HEIGHT;
                key.rot[axis] = std::sin(angle * e * 0.5f);
                key.rot[3] = std::cos(angle * e * 0.5f);
            }
            ch.keys.push_back(key);
        }
        in.channels.push_back(ch);
    }
    return in;
}
AnimFileIn lying(int frames, int axis, float angle) { return lyingOrFalling(frames, axis, angle, false); }
AnimFileIn falling(int frames, int axis, float angle) { return lyingOrFalling(frames, axis, angle, true); }

const char* const DEATH_NAMES[] = {"deathfacedown1", "deathfaceup1", "deathside1", "punchdeathbk", "headshtdeathfrnt"};

}  // namespace

std::vector<std::pair<std::string, AnimFileIn>> figureDeathAnims() {
    const AnimFileIn down = falling(FIGURE_DEATH_FRAMES, 0, HALF_PI), up = falling(FIGURE_DEATH_FRAMES, 0, -HALF_PI),
                     side = falling(FIGURE_DEATH_FRAMES, 2, HALF_PI);
    return {{DEATH_NAMES[0], down}, {DEATH_NAMES[1], up}, {DEATH_NAMES[2], side}, {DEATH_NAMES[3], up},
            {DEATH_NAMES[4], up}};
}

std::vector<AnimMarkerBlock> figureDeathMarkers() {
    std::vector<AnimMarkerBlock> out;
    for (const char* name : DEATH_NAMES)
        out.push_back({std::string(name) + ".raw", {{static_cast<uint16_t>(FIGURE_DEATH_FRAMES - 4), 0x100}}});
    return out;
}

std::vector<std::pair<std::string, AnimFileIn>> figureBodyAnims() {
    const AnimFileIn down = lying(32, 0, HALF_PI), up = lying(32, 0, -HALF_PI), side = lying(32, 2, HALF_PI);
    return {
        {"bpkup_fr_fd_loop", down},  {"bpkup_fr_fu_loop", up},      {"bpkup_fr_si_loop", side},
        {"corpsefall", down},        {"corpsefallback", up},
        {"corpseland", lying(FIGURE_LAND_FRAMES, 0, HALF_PI)},  {"corpselandback", lying(FIGURE_LAND_FRAMES, 0, -HALF_PI)},
        {"bpkup_fr_fu", up},         {"bpkup_bk_fu", up},         {"bpkup_fr_fd", down},
        {"bpkup_bk_fd", down},       {"bpkup_fr_si", side},       {"bpkup_bk_si", side},
        // The end of a put-down: dropped face down or on the back (a fall follows), or laid to rest.
        {"bdrop", down},             {"bdropback", up},           {"bhide1", down},
    };
}

std::vector<AnimMarkerBlock> figureBodyMarkers() {
    // The body's own put-downs start moving where the carrier's hands let go (up and down).
    std::vector<AnimMarkerBlock> out;
    for (const char* name : {"bpkup_fr_fu", "bpkup_bk_fu", "bpkup_fr_fd", "bpkup_bk_fd", "bpkup_fr_si", "bpkup_bk_si"})
        out.push_back({std::string(name) + ".raw", {{8, 0x60}}});
    return out;
}

std::vector<std::pair<std::string, AnimFileIn>> figureFacilityAnims() {
    // The cameras' parts: over the cell's door down onto the bed, drawing nearer; in the
    // corridor looking back at the player as it gathers itself. A lens of 18 is a field of
    // view of about 60 degrees.
    return {{"gamestart_cam", cameraAnimMove(300, {5.4f, 2.6f, 5.6f}, {4.6f, 2.1f, 4.8f}, {2.5f, 0.6f, 1.8f},
                                             {2.7f, 0.8f, 2.2f}, 18.0f)},
            {"gamestart_john_23", figureMoveOnce(120, 0.0f, 0.0f, 0.0f)},
            {"clamps", figureMoveOnce(30, 0.0f, 0.0f, 0.0f)},
            {"heal_cam", cameraAnimMove(150, {4.4f, 2.2f, 12.0f}, {4.2f, 1.9f, 11.0f}, {3.0f, 1.0f, 7.5f},
                                        {3.0f, 1.0f, 7.5f}, 18.0f)},
            {"heal_john_23", figureMoveOnce(90, 0.0f, 0.0f, 0.0f)}};
}

std::vector<std::pair<std::string, AnimFileIn>> figureFacilityRevisitAnims() {
    return {{"clampsendpos", figureMoveOnce(30, 0.0f, 0.0f, 0.0f)}};
}

}  // namespace datakit
