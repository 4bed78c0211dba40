#include "datakit/figurebody.h"

#include "datakit/figure.h"

#include <cmath>

namespace datakit {

namespace {

constexpr float HALF_PI = 1.5707964f;

// `frames` frames, a key every 4, the root at the lying height turned by `angle` about `axis`.
AnimFileIn lying(int frames, int axis, float angle) {
    AnimFileIn in;
    for (int f = 0; f <= frames; f += 4) in.keyFrames.push_back(f);
    in.frameCount = frames + 1;
    const auto& offsets = figureBindOffsets();
    for (int b = 0; b < FIGURE_BONES; ++b) {
        AnimChannelIn ch;
        for (size_t k = 0; k < in.keyFrames.size(); ++k) {
            AnimKeyIn key;
            for (int i = 0; i < 3; ++i) key.pos[i] = offsets[b][i];
            if (b == 0) {
                key.pos[1] = FIGURE_LYING_HEIGHT;
                key.rot[axis] = std::sin(angle * 0.5f);
                key.rot[3] = std::cos(angle * 0.5f);
            }
            ch.keys.push_back(key);
        }
        in.channels.push_back(ch);
    }
    return in;
}

}  // namespace

std::vector<std::pair<std::string, AnimFileIn>> figureBodyAnims() {
    const AnimFileIn down = lying(32, 0, HALF_PI), up = lying(32, 0, -HALF_PI), side = lying(32, 2, HALF_PI);
    return {
        {"bpkup_fr_fd_loop", down},  {"bpkup_fr_fu_loop", up},      {"bpkup_fr_si_loop", side},
        {"corpsefall", down},        {"corpsefallback", up},
        {"corpseland", lying(FIGURE_LAND_FRAMES, 0, HALF_PI)},  {"corpselandback", lying(FIGURE_LAND_FRAMES, 0, -HALF_PI)},
        {"bpkup_fr_fu", up},         {"bpkup_bk_fu", up},         {"bpkup_fr_fd", down},
        {"bpkup_bk_fd", down},       {"bpkup_fr_si", side},       {"bpkup_bk_si", side},
    };
}

}  // namespace datakit
