#include "datakit/figurehits.h"

#include "datakit/figure.h"

#include <cmath>

namespace datakit {

namespace {

constexpr float PI = 3.14159265f;

struct Flinch {
    const char* name;
    int bone;         // the bone that takes the blow
    int axis;         // 0 x, 1 y, 2 z
    float degrees;    // the furthest it turns, at a third of the animation
    float drop;       // how far the hips sink meanwhile
};

// Turns one bone away and back; the chest follows by half when another bone takes it.
AnimFileIn flinch(const Flinch& f) {
    AnimFileIn in;
    const int step = 3;
    for (int k = 0; k <= FIGURE_HIT_FRAMES / step; ++k) in.keyFrames.push_back(k * step);
    in.frameCount = FIGURE_HIT_FRAMES + 1;
    for (int b = 0; b < FIGURE_BONES; ++b) {
        AnimChannelIn ch;
        for (int k = 0; k <= FIGURE_HIT_FRAMES / step; ++k) {
            const float phase = static_cast<float>(k * step) / FIGURE_HIT_FRAMES;
            // Up fast to a third of the way, then back slowly.
            const float w = phase < 1.0f / 3 ? std::sin(phase * 1.5f * PI) : std::cos((phase - 1.0f / 3) * 0.75f * PI);
            AnimKeyIn key = figureRestKey(b);
            float angle = 0.0f;
            if (b == f.bone) angle = f.degrees * w;
            else if (b == 2 && f.bone != 2) angle = 0.5f * f.degrees * w;
            if (angle != 0.0f) {
                const float half = angle * PI / 360.0f;
                key.rot[f.axis] = std::sin(half);
                key.rot[3] = std::cos(half);
            }
            if (b == 0) key.pos[1] -= f.drop * w;
            ch.keys.push_back(key);
        }
        in.channels.push_back(ch);
    }
    return in;
}

}  // namespace

std::vector<std::pair<std::string, AnimFileIn>> figureHitAnims() {
    const Flinch flinches[] = {
        {"leftshoulder", 5, 1, -35.0f, 0.0f},      // 589
        {"cr_shld_hit", 2, 0, 20.0f, 0.05f},      // 590
        {"punchheadl", 4, 1, 40.0f, 0.0f},         // 592
        {"shtmidriftshort", 1, 0, 25.0f, 0.05f},  // 595
        {"legright", 16, 0, -30.0f, 0.1f},        // 596
        {"legleft", 13, 0, -30.0f, 0.1f},         // 597
        {"groin", 1, 0, 45.0f, 0.15f},            // 598
        {"rightshoulder", 9, 1, 35.0f, 0.0f},     // 599
        {"shtmidrift", 1, 0, 35.0f, 0.1f},        // 600
        {"backhip", 1, 0, -30.0f, 0.05f},         // 601
        {"e_block_01", 2, 0, 30.0f, 0.1f},        // 454
        {"e_block_shove", 2, 1, 45.0f, 0.1f},     // 457
        {"e_block_pwhip", 4, 2, 35.0f, 0.05f},    // 458
        {"punchtofloor", 1, 0, 60.0f, 0.6f},      // 363
    };
    std::vector<std::pair<std::string, AnimFileIn>> out;
    for (const Flinch& f : flinches) out.emplace_back(f.name, flinch(f));
    return out;
}

}  // namespace datakit
