// Writer of animation files (a bare record, or the "ANR1"/"ANRS" header and the record), of
// the marker text file, and of the bind-pose pak.
//
// File layout (little-endian): the 56-byte record (flags, frame count, key count, bone
// count, channel count at byte 36), the key frame table, the 32-byte channels (type at byte
// 4, key count at byte 12), the root yaw table when there is one, 8 bytes of padding when
// the key count is 1, then each channel's data block back to back with no alignment.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace datakit {

struct AnimKeyIn {
    float pos[3] = {0, 0, 0};
    float rot[4] = {0, 0, 0, 1};  // x, y, z, w
    float extra = 0;              // the eighth word of a type 10 record
};

struct AnimChannelIn {
    uint32_t type = 8;
    std::vector<AnimKeyIn> keys;  // n keys (type 0 writes key 0 only)
};

enum AnimHeader { ANIM_BARE, ANIM_ANR1, ANIM_ANRS };

struct AnimFileIn {
    AnimHeader header = ANIM_ANR1;
    uint32_t recordOffset = 8;    // with a header: where the record starts
    bool compressed = false;      // u16 quaternion components
    bool threeComponent = false;  // quaternions without w
    int32_t frameCount = 0;       // 0: the last key frame + 1
    std::vector<int32_t> keyFrames;
    int32_t boneCount = -1;       // -1: the channel count
    std::vector<AnimChannelIn> channels;
    std::vector<float> rootYaw;   // radians per key; empty: no table
};

// Faults written on purpose, for tests of the reader.
enum AnimFault : uint32_t {
    ANIM_FAULT_NONE = 0,
    ANIM_FAULT_OFFSET_PAST_END = 1u << 0,   // the header's record offset lies past the file
    ANIM_FAULT_COUNT_PAST_END = 1u << 1,    // a channel count whose table passes the file's end
    ANIM_FAULT_UNKNOWN_TYPE = 1u << 2,      // channel 0 has type 14
    ANIM_FAULT_FRAMES_NOT_INCREASING = 1u << 3,  // key frame 1 equals key frame 0
    ANIM_FAULT_ZERO_KEYS = 1u << 4,         // key count 0
    ANIM_FAULT_TRUNCATED = 1u << 5,         // the last data block is cut short
    ANIM_FAULT_FEW_CHANNELS = 1u << 6,      // one bone more than there are channels
    ANIM_FAULT_NEGATIVE_KEYS = 1u << 7,     // channel 0 is of the key-less type 0 with -2^31 keys
};

std::vector<uint8_t> writeAnim(const AnimFileIn& in, uint32_t faults = ANIM_FAULT_NONE);
// Bytes of a channel's data block.
uint32_t animBlockSize(uint32_t type, uint32_t n, bool compressed, bool threeComponent);

// The encoders of the compact forms.
uint16_t animEncodeU16(float v);              // round((v + 1) x 32767.5)
uint16_t animEncodePackedPosition(float v);   // round((v + 4) x 8191.875)
uint32_t animEncodePackedRotation(const float q[4]);  // smallest three, largest dropped >= 0

// "anim/data/q7/<base>.raw": the member name the built-in lists look up.
std::string animMemberName(const std::string& base);

// The marker text file: per animation its file's base name (".raw" included), the count,
// then one "frame mask" line per marker.
struct AnimMarkerBlock {
    std::string fileBase;  // e.g. "stand_j.raw"
    std::vector<std::pair<uint16_t, uint16_t>> markers;
};
std::string animMarkerText(const std::vector<AnimMarkerBlock>& blocks);
constexpr const char* ANIM_MARKER_MEMBER = "data/animtagsQ7.txt";

// A camera animation: one camera channel (type 10) with a key every frame, each the eye, the
// rotation whose matrix has the look direction as its first row and the up as its second
// (row-vector form, as the quaternions of the animations), and the lens in the eighth word.
struct CameraKeyIn {
    std::array<float, 3> eye{};
    std::array<float, 3> look{0, 0, 1};  // need not be of unit length
    float lens = 1.0f;
};
AnimFileIn cameraAnim(const std::vector<CameraKeyIn>& keys);
// The camera moved over `frames` frames from one eye to another while its look turns from one
// point to another, both evenly; a level up (+y).
AnimFileIn cameraAnimMove(int frames, std::array<float, 3> eyeFrom, std::array<float, 3> eyeTo,
                          std::array<float, 3> atFrom, std::array<float, 3> atTo, float lens);
// The quaternion of the rotation whose rows are `look` and `up` (made orthonormal, up kept
// level with the look) and their cross product.
std::array<float, 4> cameraRotation(std::array<float, 3> look, std::array<float, 3> up);

// A simple animation of `bones` channels of type 8 over `keys` keys, one key every
// `framesPerKey` frames, the root moving `step` along z per key; the other bones turn a
// little about y. Every value is exactly representable after a float round trip.
AnimFileIn animSimple(int bones, int keys, int framesPerKey = 4, float step = 0.25f);

// The bind poses the game registers from "pak/anim/skelq7.pak": file name and bone count.
struct AnimBindPoseFile {
    const char* file;
    int bones;
};
const std::vector<AnimBindPoseFile>& animBindPoseFiles();
// The members of "pak/anim/skelq7.pak": every bind pose as a one-key file at its bone count.
std::vector<std::pair<std::string, std::vector<uint8_t>>> animSkelMembers();

}  // namespace datakit
