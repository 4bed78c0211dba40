/*
 * Makes the figure's idle, reload and aiming animations in code, and reads the members of a pak
 * held in memory. The animations are built alike: a list of key frames, then one channel per bone,
 * each key starting at rest and having its rotation replaced where that bone moves. Idles follow a
 * full sine wave and the reload half of one, so both come back to rest. The aim grid uses its keys
 * as table cells, not as moments in time, each holding one yaw and pitch.
 */
#include "datakit/figurelayers.h"

#include "datakit/figure.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace datakit {

namespace {

constexpr float PI = 3.14159265f;
constexpr float DEG = PI / 180.0f;

AnimKeyIn bindKey(int bone) { return figureRestKey(bone); }

// The arms swing round from the shoulders a quarter turn about y and on, inwards, until the
// hands meet before the chest: a shoulder 0.125 beside the body's centre line, the arm reaching
// 0.625 from it to the hand.
const float FIGURE_ARM_FORWARD = 1.5707964f + std::asin(0.125f / 0.625f);

// Quaternions are x, y, z, w. All four components are overwritten, so whatever rotation the key
// held is lost, not added to.
void axisAngle(int axis, float radians, float q[4]) {
    q[0] = q[1] = q[2] = 0;
    q[axis] = std::sin(radians * 0.5f);
    q[3] = std::cos(radians * 0.5f);
}

// The product a * b turns by b first and then by a, so the order of arguments matters. The result
// is gathered in locals before it is stored, which lets out be the same array as an input.
void mul(const float a[4], const float b[4], float out[4]) {
    const float x = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
    const float y = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
    const float z = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
    const float w = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
    out[0] = x, out[1] = y, out[2] = z, out[3] = w;
}

// The position sets the motion as well as the name: figureIdles derives length and swing from the
// index, so reordering changes how each idle moves.
const char* const IDLE_NAMES[FIGURE_IDLES] = {
    "loopidle_a",    "loopidle_b",     "loopidle_c", "stndshfl",  "pickupthrow", "rubbingeyes",
    "rubshoulder",   "scratchingknee", "shrugsholders", "kick_skuff", "cleaninggun", "hittingfoot",
};

// Copies bytes because the offset may be unaligned, and takes them in the host's byte order. The
// caller must make sure that four bytes exist at the offset.
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

}  // namespace

std::vector<std::pair<std::string, AnimFileIn>> figureIdles() {
    std::vector<std::pair<std::string, AnimFileIn>> out;
    for (int i = 0; i < FIGURE_IDLES; ++i) {
        AnimFileIn in;
        // Each idle is 8 frames longer than the one before, and the length stays a multiple of the
        // step so the last key falls on the last frame: index 2 gives 80 frames and 11 keys.
        const int frames = 64 + 8 * i, step = 8, keys = frames / step + 1;
        for (int k = 0; k < keys; ++k) in.keyFrames.push_back(k * step);
        for (int b = 0; b < FIGURE_BONES; ++b) {
            AnimChannelIn ch;
            for (int k = 0; k < keys; ++k) {
                // One whole period over the keys: the last key matches the first, so the loop
                // closes without a jump.
                const float s = std::sin(2 * PI * static_cast<float>(k) / static_cast<float>(keys - 1));
                AnimKeyIn key = bindKey(b);
                if (b == 4) axisAngle(1, 0.05f * static_cast<float>(i + 1) * s, key.rot);  // the head looks about
                if (b == 6 || b == 10) axisAngle(0, 0.1f * static_cast<float>(i % 3 + 1) * s, key.rot);
                ch.keys.push_back(key);
            }
            in.channels.push_back(ch);
        }
        out.emplace_back(IDLE_NAMES[i], in);
    }
    return out;
}

AnimFileIn figureReload() {
    AnimFileIn in;
    const int step = 4, keys = FIGURE_RELOAD_FRAMES / step + 1;
    for (int k = 0; k < keys; ++k) in.keyFrames.push_back(k * step);
    for (int b = 0; b < FIGURE_BONES; ++b) {
        AnimChannelIn ch;
        for (int k = 0; k < keys; ++k) {
            // Half a period: zero at both ends and 1 in the middle, so the reload starts and
            // finishes in the rest pose.
            const float lift = std::sin(PI * static_cast<float>(k) / static_cast<float>(keys - 1));
            AnimKeyIn key = bindKey(b);
            // The arms lie along opposite sides of x, so opposite signs about z raise both.
            if (b == 5 || b == 9) axisAngle(2, (b == 5 ? 1.2f : -1.2f) * lift, key.rot);  // shoulders
            if (b == 6 || b == 10) axisAngle(1, (b == 6 ? 1.0f : -1.0f) * lift, key.rot);  // elbows
            if (b == 3) axisAngle(0, 0.3f * lift, key.rot);                                  // looks down
            ch.keys.push_back(key);
        }
        in.channels.push_back(ch);
    }
    return in;
}

void figureGridRotation(unsigned mask, int c, int r, float out[4]) {
    // Divides the turn among the masked bones, so that bones in a chain build it up together. With
    // mask 0x6, column 9 and row 4 mean yaw 90 and pitch -10, or 45 and -5 for each bone. The mask
    // needs at least one bit among the figure's bones, or this divides by zero.
    const float share = 1.0f / static_cast<float>(std::popcount(mask & ((1u << FIGURE_BONES) - 1)));
    float yaw[4], pitch[4];
    axisAngle(1, (-90.0f + 20.0f * static_cast<float>(c)) * DEG * share, yaw);
    axisAngle(0, (-90.0f + 20.0f * static_cast<float>(r)) * DEG * share, pitch);
    mul(yaw, pitch, out);
}

AnimFileIn figureAimGrid(unsigned mask, float raiseDegrees) {
    AnimFileIn in;
    // Raising the arms tilts them up about the chest's x axis after the swing, and the hands
    // take the tilt back, so the gun still points level where the figure faces.
    float raise[4], lower[4];
    // A positive turn about x carries +z downwards, hence the minus sign to raise.
    axisAngle(0, -raiseDegrees * DEG, raise);
    axisAngle(0, raiseDegrees * DEG, lower);
    for (int k = 0; k < FIGURE_GRID_KEYS; ++k) in.keyFrames.push_back(k);
    for (int b = 0; b < FIGURE_BONES; ++b) {
        AnimChannelIn ch;
        for (int k = 0; k < FIGURE_GRID_KEYS; ++k) {
            AnimKeyIn key = bindKey(b);
            // Ten columns to a row: key 37 is column 7, row 3, so yaw 50 and pitch -30 before
            // sharing. The arm and hand cases below come later and overwrite this for their bones,
            // even when the mask names them.
            if (mask >> b & 1) figureGridRotation(mask, k % 10, k / 10, key.rot);
            // Both arms swing round from the shoulders to hold the gun out in front, the hands
            // turned back square to the body, so the gun in them points where the figure faces.
            if (b == 5 || b == 9) {
                axisAngle(1, b == 5 ? -FIGURE_ARM_FORWARD : FIGURE_ARM_FORWARD, key.rot);
                if (raiseDegrees != 0) {
                    const float swing[4] = {key.rot[0], key.rot[1], key.rot[2], key.rot[3]};
                    // Raise goes on the left to act after the swing, in the parent's frame.
                    mul(raise, swing, key.rot);
                }
            }
            if (b == 8 || b == 12) {
                axisAngle(1, b == 8 ? FIGURE_ARM_FORWARD : -FIGURE_ARM_FORWARD, key.rot);
                if (raiseDegrees != 0) {
                    const float back[4] = {key.rot[0], key.rot[1], key.rot[2], key.rot[3]};
                    // Mirrors the shoulder's order: (raise * swing) * (back * lower) cancels to no
                    // turn, as long as the bones between shoulder and hand stay at rest.
                    mul(back, lower, key.rot);
                }
            }
            ch.keys.push_back(key);
        }
        in.channels.push_back(ch);
    }
    return in;
}

bool pakRead(const std::vector<uint8_t>& b, std::vector<PakMember>* members) {
    if (b.size() < 16 || std::memcmp(b.data(), "P4CK", 4) != 0) return false;
    // Widened to 64 bits so that the sums in the checks below cannot wrap.
    const uint64_t dirSize = get32(b, 8), namesSize = get32(b, 12);
    if (dirSize % 16 || dirSize + namesSize + 16 > b.size()) return false;
    // The directory and then the names sit at the end of the file. The size check above keeps this
    // at 16 or more, clear of the header.
    const size_t dirAt = b.size() - dirSize - namesSize;
    // A header failure leaves the caller's list untouched, while a bad entry later returns false
    // with the members before it already added.
    members->clear();
    for (size_t e = dirAt; e < dirAt + dirSize; e += 16) {
        // Name offsets count from the start of the directory, not of the names: with two entries
        // the first name is at 32. Data offsets count from the start of the file.
        const uint64_t nameAt = dirAt + uint64_t(get32(b, e)), at = get32(b, e + 4), size = get32(b, e + 8);
        if (nameAt >= b.size() || at + size > b.size()) return false;
        PakMember m;
        const char* name = reinterpret_cast<const char*>(b.data() + nameAt);
        // The length is capped at the end of the buffer in case a name has no terminator.
        m.name.assign(name, strnlen(name, b.size() - nameAt));
        m.data.assign(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + size));
        members->push_back(std::move(m));
    }
    return true;
}

}  // namespace datakit
