// The kit figure's layer animations: its standing idles and fidgets, a pistol reload for the
// upper-body layer, and the aim-grid poses of the gun-pose layer (100 keys, key c + 10 r the
// pose at yaw -90 + 20 c and pitch -90 + 20 r degrees). And a reader of pak images, so a
// sample step can add members to a pak another step wrote.
#pragma once
#include "datakit/anim.h"
#include "datakit/pak.h"

#include <string>
#include <utility>
#include <vector>

namespace datakit {

constexpr int FIGURE_IDLE_FIRST = 550;   // 550..561, "loopidle_a" .. "hittingfoot"
constexpr int FIGURE_IDLES = 12;
constexpr int FIGURE_RELOAD_ID = 582;    // "plyreload_pistol"
constexpr unsigned FIGURE_RELOAD_MASK = 0x1ffc;  // bones 2..12: chest, neck, head and both arms
constexpr int FIGURE_RELOAD_FRAMES = 120;        // 120 x 0.01665 s
constexpr int FIGURE_GRID_KEYS = 100;
constexpr unsigned FIGURE_PISTOL_POSE_MASK = 0x1ff8;  // bones 3..12: the pistol held out in both hands

// (base name, file) of each idle, in id order.
std::vector<std::pair<std::string, AnimFileIn>> figureIdles();
// The reload: the arms rise and fall once; other bones hold the bind pose.
AnimFileIn figureReload();
constexpr float FIGURE_RIFLE_RAISE = 15.0f;  // degrees: the rifle is held up before the eyes
// An aim grid whose keys turn the bones of `mask` (bits 0..22): each covered bone takes an
// equal share of the yaw about y and the pitch about x of its cell. Both arms hold the gun out
// before the chest, raised by `raiseDegrees` (0 for the pistol, FIGURE_RIFLE_RAISE for the rifle).
AnimFileIn figureAimGrid(unsigned mask, float raiseDegrees = 0);
// The rotation (x, y, z, w) of a covered bone at grid key (c, r) of figureAimGrid(mask).
void figureGridRotation(unsigned mask, int c, int r, float out[4]);

// The members of a pak image; false when it is not one.
bool pakRead(const std::vector<uint8_t>& image, std::vector<PakMember>* members);

}  // namespace datakit
