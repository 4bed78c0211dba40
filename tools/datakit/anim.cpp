/*
 * Turns animation descriptions into little-endian byte files and builds such descriptions for
 * cameras, a simple moving skeleton and bind poses. The builders fill key frames and channels
 * only; writeAnim then lays out header, record, tables and data blocks in one growing buffer.
 * Sizes and offsets come from that buffer as it grows, so the order of the writing steps is the
 * file format. Requested faults change chosen fields while the rest is written as usual, so a
 * faulty file differs from a good one in few bytes.
 */
#include "datakit/anim.h"
#include "datakit/figure.h"

#include "anim/anim.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace datakit {

namespace {

// Overwrites four bytes in place and does not grow the buffer, so the caller must have sized it to
// at least at + 4. addU32 grows first and then calls this; writeAnim uses it to fill zeroed
// records.
void putU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void addU32(std::vector<uint8_t>& out, uint32_t v) {
    out.resize(out.size() + 4);
    putU32(out, out.size() - 4, v);
}
void addU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// The bit pattern is copied unchanged, so -0.0 stays distinct from 0.0, and addU32 then fixes the
// byte order whatever the host's own is.
void addF32(std::vector<uint8_t>& out, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    addU32(out, u);
}

void addPosition(std::vector<uint8_t>& out, const AnimKeyIn& k) {
    for (float v : k.pos) addF32(out, v);
}
// c selects 16-bit components and f drops w, so one rotation takes 16 bytes plain, 12 with f, 8
// with c and 6 with both.
void addRotation(std::vector<uint8_t>& out, const AnimKeyIn& k, bool c, bool f) {
    for (int i = 0; i < (f ? 3 : 4); ++i) {
        if (c) addU16(out, animEncodeU16(k.rot[i]));
        else addF32(out, k.rot[i]);
    }
}
void addPackedPosition(std::vector<uint8_t>& out, const AnimKeyIn& k) {
    for (float v : k.pos) addU16(out, animEncodePackedPosition(v));
}

void addBlock(std::vector<uint8_t>& out, const AnimChannelIn& ch, bool c, bool f) {
    const std::vector<AnimKeyIn>& keys = ch.keys;
    const size_t n = keys.size();
    // A channel without keys adds no bytes; leaving here also protects the keys[0] reads below.
    if (n == 0) return;
    switch (ch.type) {
    case 0:
        addPosition(out, keys[0]);
        addRotation(out, keys[0], c, f);
        break;
    // One position is shared by all rotations: three compressed four-component keys take 12 + 3 x
    // 8 = 36 bytes.
    case 2:
        addPosition(out, keys[0]);
        for (const AnimKeyIn& k : keys) addRotation(out, k, c, f);
        break;
    // The first key is written whole and the later ones add their position alone, so three plain
    // keys take 12 + 16 + 2 x 12 = 52 bytes.
    case 4:
        addPosition(out, keys[0]);
        addRotation(out, keys[0], c, f);
        for (size_t i = 1; i < n; ++i) addPosition(out, keys[i]);
        break;
    case 8:
    case 9:
        for (const AnimKeyIn& k : keys) {
            addPosition(out, k);
            addRotation(out, k, c, f);
        }
        break;
    // These keys ignore c and f: three position floats, four rotation floats and the extra one
    // make 32 bytes a key even in a compressed file.
    case 10:
        for (const AnimKeyIn& k : keys) {
            addPosition(out, k);
            for (float v : k.rot) addF32(out, v);
            addF32(out, k.extra);
        }
        break;
    // Types 11 to 13 have their own packing and ignore c and f too: 6 bytes for a position and 4
    // for a rotation. Type 11 stores both per key, 12 shares the first position, and 13 shares the
    // first rotation.
    case 11:
        for (const AnimKeyIn& k : keys) {
            addPackedPosition(out, k);
            addU32(out, animEncodePackedRotation(k.rot));
        }
        break;
    case 12:
        addPackedPosition(out, keys[0]);
        for (const AnimKeyIn& k : keys) addU32(out, animEncodePackedRotation(k.rot));
        break;
    case 13:
        addU32(out, animEncodePackedRotation(keys[0].rot));
        for (const AnimKeyIn& k : keys) addPackedPosition(out, k);
        break;
    default: break;
    }
}

}  // namespace

// Maps -1..1 onto the whole 16-bit range: -1 gives 0, 0 gives 32767.5, which rounds up to 32768,
// and 1 gives 65535. The clamp has to come before the cast, since converting an out-of-range
// double to an integer is undefined.
uint16_t animEncodeU16(float v) {
    const double u = std::round((static_cast<double>(v) + 1.0) * 32767.5);
    return static_cast<uint16_t>(std::clamp(u, 0.0, 65535.0));
}

// Covers -4..4 in steps of about 0.00012; a coordinate beyond that is clamped to the end of the
// range, so 5 is stored as 65535, just like 4.
uint16_t animEncodePackedPosition(float v) {
    const double u = std::round((static_cast<double>(v) + 4.0) * 8191.875);
    return static_cast<uint16_t>(std::clamp(u, 0.0, 65535.0));
}

// Bits 0-1 hold the index of the dropped component and three 10-bit fields follow at bits 2, 12
// and 22, in x, y, z, w order with the dropped one skipped. The input must be of unit length,
// because the dropped component can only be recovered from the other three.
uint32_t animEncodePackedRotation(const float q[4]) {
    int largest = 0;
    for (int i = 1; i < 4; ++i)
        if (std::fabs(q[i]) > std::fabs(q[largest])) largest = i;
    // q and -q are the same rotation, so flipping all signs when the largest is negative loses
    // nothing and lets a decoder take the positive square root.
    const float sign = q[largest] < 0 ? -1.0f : 1.0f;
    uint32_t v = static_cast<uint32_t>(largest);
    int shift = 2;
    for (int i = 0; i < 4; ++i) {
        if (i == largest) continue;
        // In a unit quaternion no component but the largest can exceed 0.7071 in size, so
        // -0.71..0.71 covers them: -0.71 becomes 0 and 0.71 becomes 1023.
        const double n = std::round((static_cast<double>(sign * q[i]) + 0.71) * 1023.0 / 1.42);
        v |= static_cast<uint32_t>(std::clamp(n, 0.0, 1023.0)) << shift;
        shift += 10;
    }
    return v;
}

uint32_t animBlockSize(uint32_t type, uint32_t n, bool c, bool f) {
    // The leading :: selects the global function; without it this would call itself without end.
    return static_cast<uint32_t>(::animBlockSize(type, n, c, f));
}

// Appends the parts in file order. Channels store no offset to their data, so a reader finds a
// block only by adding up the sizes of those before it; blocks must therefore follow channel order
// with nothing between them.
std::vector<uint8_t> writeAnim(const AnimFileIn& in, uint32_t faults) {
    std::vector<uint8_t> out;
    const bool header = in.header != ANIM_BARE;
    if (header) {
        addU32(out, in.header == ANIM_ANR1 ? 0x31524E41u : 0x53524E41u);  // "ANR1", "ANRS"
        addU32(out, in.recordOffset);
        // Zeros fill the gap up to recordOffset, 24 bytes for an offset of 32. The max keeps the
        // eight header bytes when the offset is smaller.
        out.resize(std::max<size_t>(out.size(), in.recordOffset), 0);
    }
    const size_t record = out.size();
    const uint32_t K = static_cast<uint32_t>(in.keyFrames.size());
    const uint32_t C = static_cast<uint32_t>(in.channels.size());
    // The compressed and three-component bits come from the same two settings that are passed to
    // addBlock below, so flags and data agree. Compressed with a yaw table gives 1 + 8 = 9.
    uint32_t flags = (in.compressed ? 1u : 0u) | (in.rootYaw.empty() ? 0u : 8u) | (in.threeComponent ? 16u : 0u);
    // Key frames 0, 4, 8 give 9 frames; with no keys the count is 1.
    int32_t frames = in.frameCount ? in.frameCount : (K ? in.keyFrames.back() + 1 : 1);
    out.resize(record + 56, 0);
    putU32(out, record + 8, flags);
    putU32(out, record + 12, static_cast<uint32_t>(frames));
    // Only the stored count becomes 0: the key frame table and the blocks still follow the real K.
    putU32(out, record + 16, faults & ANIM_FAULT_ZERO_KEYS ? 0 : K);
    int32_t bones = in.boneCount >= 0 ? in.boneCount : static_cast<int32_t>(C);
    if (faults & ANIM_FAULT_FEW_CHANNELS) bones = static_cast<int32_t>(C) + 1;
    putU32(out, record + 20, static_cast<uint32_t>(bones));
    putU32(out, record + 36, faults & ANIM_FAULT_COUNT_PAST_END ? 100000u : C);
    for (uint32_t i = 0; i < K; ++i) {
        int32_t frame = in.keyFrames[i];
        // Needs a second key; with one key this fault changes nothing.
        if (i == 1 && (faults & ANIM_FAULT_FRAMES_NOT_INCREASING)) frame = in.keyFrames[0];
        addU32(out, static_cast<uint32_t>(frame));
    }
    for (uint32_t i = 0; i < C; ++i) {
        const AnimChannelIn& ch = in.channels[i];
        const size_t at = out.size();
        out.resize(at + 32, 0);
        const bool negative = i == 0 && (faults & ANIM_FAULT_NEGATIVE_KEYS);
        // The unknown type wins when both faults are asked for. Just the channel record is
        // altered, as addBlock later reads the untouched description and writes the block of the
        // real type.
        putU32(out, at + 4, i == 0 && (faults & ANIM_FAULT_UNKNOWN_TYPE) ? 14u : negative ? 0u : ch.type);
        putU32(out, at + 12, negative ? 0x80000000u : static_cast<uint32_t>(ch.keys.size()));
    }
    // The table's length is not stored, so rootYaw has to hold one value per key for the blocks
    // after it to be found.
    for (float yaw : in.rootYaw) addF32(out, yaw);
    if (K == 1) out.resize(out.size() + 8, 0);
    for (const AnimChannelIn& ch : in.channels) addBlock(out, ch, in.compressed, in.threeComponent);
    // The bound leaves the 56-byte record whole even after four bytes are cut.
    if ((faults & ANIM_FAULT_TRUNCATED) && out.size() >= record + 60) out.resize(out.size() - 4);
    // Comes last because it needs the final size, after any truncation.
    if (header && (faults & ANIM_FAULT_OFFSET_PAST_END)) putU32(out, 4, static_cast<uint32_t>(out.size()) + 64);
    return out;
}

std::string animMemberName(const std::string& base) { return "anim/data/q7/" + base + ".raw"; }

// Unlike animMemberName this adds no extension, so fileBase must already carry it. A block without
// markers still writes its name and a count of 0.
std::string animMarkerText(const std::vector<AnimMarkerBlock>& blocks) {
    std::string text;
    for (const AnimMarkerBlock& b : blocks) {
        text += b.fileBase + "\n" + std::to_string(b.markers.size()) + "\n";
        for (const auto& m : b.markers) text += std::to_string(m.first) + " " + std::to_string(m.second) + "\n";
    }
    return text;
}

// Builds an orthonormal matrix from the two directions and converts it to a quaternion. They must
// be non-zero and not parallel, or side has no direction and the rows are no rotation. Look (0, 0,
// 1) with up (0, 1, 0) gives rows (0, 0, 1), (0, 1, 0), (-1, 0, 0) and the quaternion (0, -0.7071,
// 0, 0.7071).
std::array<float, 4> cameraRotation(std::array<float, 3> look, std::array<float, 3> up) {
    auto norm = [](std::array<float, 3> v) {
        const double l = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
        // A zero vector is returned as it is instead of being divided by zero.
        if (l > 0.0)
            for (float& c : v) c = static_cast<float>(c / l);
        return v;
    };
    auto cross = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
        return std::array<float, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const std::array<float, 3> r0 = norm(look);
    const std::array<float, 3> side = norm(cross(up, r0));  // the up made square to the look
    const std::array<float, 3> r1 = cross(r0, side);
    // Taking look x up, in this order, makes the determinant +1; the opposite order would give a
    // mirror image, which no quaternion can express.
    const std::array<float, 3> r2 = cross(r0, r1);
    // m[row][col]; the rows are the matrix's first three rows.
    const double m[3][3] = {{r0[0], r0[1], r0[2]}, {r1[0], r1[1], r1[2]}, {r2[0], r2[1], r2[2]}};
    const double trace = m[0][0] + m[1][1] + m[2][2];
    double x, y, z, w;
    // In each branch t is four times the component computed first. Picking the branch by trace or
    // largest diagonal keeps that component at 0.5 or more, so the divisor is at least about 2.
    if (trace > 0.0) {
        const double t = std::sqrt(trace + 1.0) * 2.0;
        // The differences have the signs of the row-vector form; swapping them would give the
        // inverse rotation.
        w = t / 4.0, x = (m[1][2] - m[2][1]) / t, y = (m[2][0] - m[0][2]) / t, z = (m[0][1] - m[1][0]) / t;
    } else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
        const double t = std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2.0;
        x = t / 4.0, y = (m[0][1] + m[1][0]) / t, z = (m[0][2] + m[2][0]) / t, w = (m[1][2] - m[2][1]) / t;
    } else if (m[1][1] >= m[2][2]) {
        const double t = std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2.0;
        y = t / 4.0, x = (m[0][1] + m[1][0]) / t, z = (m[1][2] + m[2][1]) / t, w = (m[2][0] - m[0][2]) / t;
    } else {
        const double t = std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2.0;
        z = t / 4.0, x = (m[0][2] + m[2][0]) / t, y = (m[1][2] + m[2][1]) / t, w = (m[0][1] - m[1][0]) / t;
    }
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), static_cast<float>(w)};
}

// One key per frame lets writeAnim derive the frame count from the last key. The up is fixed at
// +y, so a look straight up or down must not be passed in.
AnimFileIn cameraAnim(const std::vector<CameraKeyIn>& keys) {
    AnimFileIn in;
    AnimChannelIn ch;
    ch.type = 10;
    for (size_t k = 0; k < keys.size(); ++k) {
        in.keyFrames.push_back(static_cast<int32_t>(k));
        AnimKeyIn key;
        for (int i = 0; i < 3; ++i) key.pos[i] = keys[k].eye[i];
        const std::array<float, 4> q = cameraRotation(keys[k].look, {0.0f, 1.0f, 0.0f});
        for (int i = 0; i < 4; ++i) key.rot[i] = q[i];
        key.extra = keys[k].lens;
        ch.keys.push_back(key);
    }
    in.channels.push_back(ch);
    return in;
}

AnimFileIn cameraAnimMove(int frames, std::array<float, 3> eyeFrom, std::array<float, 3> eyeTo,
                          std::array<float, 3> atFrom, std::array<float, 3> atTo, float lens) {
    std::vector<CameraKeyIn> keys;
    for (int f = 0; f < frames; ++f) {
        // Five frames give 0, 0.25, 0.5, 0.75 and 1, so both end points are reached; a single
        // frame takes the start instead of dividing by zero.
        const float u = frames > 1 ? static_cast<float>(f) / static_cast<float>(frames - 1) : 0.0f;
        CameraKeyIn k;
        for (int i = 0; i < 3; ++i) {
            k.eye[i] = eyeFrom[i] + (eyeTo[i] - eyeFrom[i]) * u;
            // The target point is interpolated and the eye of this same frame subtracted, so
            // k.eye[i] has to be set first.
            k.look[i] = atFrom[i] + (atTo[i] - atFrom[i]) * u - k.eye[i];
        }
        k.lens = lens;
        keys.push_back(k);
    }
    return cameraAnim(keys);
}

// Three keys at the default spacing lie on frames 0, 4 and 8, with the root at z 0, 0.25 and 0.5.
// The root keeps the identity rotation.
AnimFileIn animSimple(int bones, int keys, int framesPerKey, float step) {
    AnimFileIn in;
    for (int k = 0; k < keys; ++k) in.keyFrames.push_back(k * framesPerKey);
    for (int b = 0; b < bones; ++b) {
        AnimChannelIn ch;
        ch.type = 8;
        for (int k = 0; k < keys; ++k) {
            AnimKeyIn key;
            if (b == 0) {
                key.pos[2] = step * static_cast<float>(k);
                key.pos[1] = 1.0f;
            } else {
                key.pos[1] = 0.125f * static_cast<float>(b);
                // A quarter turn about y spread over the keys: (0, s, 0, c) stays unit length.
                const double a = 0.5 * 1.5707963267948966 * k / std::max(1, keys - 1);
                key.rot[1] = static_cast<float>(std::sin(a));
                key.rot[3] = static_cast<float>(std::cos(a));
            }
            ch.keys.push_back(key);
        }
        in.channels.push_back(ch);
    }
    return in;
}

// The list is built on the first call and lives until the program ends, so references to it stay
// valid.
const std::vector<AnimBindPoseFile>& animBindPoseFiles() {
    static const std::vector<AnimBindPoseFile> files = {
        {"human_23_bindpose.raw", 23}, {"human_21_bindpose.raw", 21}, {"hand_bindpose.raw", 34},
        {"car_bind.raw", 5},           {"truck_bind.raw", 5},         {"duzav_window.raw", 14},
        {"Ape_standpose.raw", 19},     {"coonan_bind.raw", 6},        {"star.raw", 6},
        {"dartgun_bind.raw", 4},       {"q7microuzi_bind.raw", 7},    {"sawnoff_bindpose.raw", 16},
        {"snubnose_bindpose.raw", 21}, {"pistol_bindpose.raw", 5},    {"ak47_bind.raw", 8},
        {"shotgun_bind.raw", 7},       {"sniper_bind.raw", 9},        {"wintertranq_bindpose.raw", 5},
        {"m16_bindpose.raw", 7},
    };
    return files;
}

// Each plain pose is a column of unrotated bones 0.1 apart. A five-bone file takes 8 header, 56
// record, 4 key frame, 160 channel, 8 padding and 5 x 28 data bytes, 376 in all.
std::vector<std::pair<std::string, std::vector<uint8_t>>> animSkelMembers() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> members;
    for (const AnimBindPoseFile& f : animBindPoseFiles()) {
        // The figure's own pose is used only while its bone count matches the list; otherwise this
        // file gets the plain column too.
        if (f.bones == FIGURE_BONES && std::string(f.file) == "human_23_bindpose.raw") {
            members.emplace_back(std::string("anim/data/q7/") + f.file, writeAnim(figureBindPose()));
            continue;
        }
        AnimFileIn in;
        in.keyFrames = {0};
        for (int b = 0; b < f.bones; ++b) {
            AnimChannelIn ch;
            ch.type = 0;
            AnimKeyIn key;
            key.pos[1] = 0.1f * static_cast<float>(b);
            ch.keys.push_back(key);
            in.channels.push_back(ch);
        }
        members.emplace_back(std::string("anim/data/q7/") + f.file, writeAnim(in));
    }
    return members;
}

}  // namespace datakit
