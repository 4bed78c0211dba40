/*
 * Builds small animation files in memory, places them in paks, registers them under ids and
 * compares the resulting tables and sampled keys with values worked out by hand. Most inputs come
 * from oneChannel, which a test then alters before writing it; registerOne puts the result in a
 * pak and registers it. The offsets expected throughout rest on a 56-byte record, 4-byte key
 * frames and 32-byte channels. The cutscene tests write a blob word by word instead, and the last
 * test checks the conversion of seconds to frames.
 */
#include "animtest.h"

#include <cmath>
#include <cstring>

namespace {

using datakit::AnimChannelIn;
using datakit::AnimFileIn;
using datakit::AnimKeyIn;

using AnimFileTest = AnimFixture;
using AnimSampleTest = AnimFixture;

// Position first, then the quaternion with w last, the order that the expectations on rot[3] rely
// on.
AnimKeyIn key(float x, float y, float z, float qx, float qy, float qz, float qw) {
    AnimKeyIn k;
    k.pos[0] = x, k.pos[1] = y, k.pos[2] = z;
    k.rot[0] = qx, k.rot[1] = qy, k.rot[2] = qz, k.rot[3] = qw;
    return k;
}

// Keys of a moving, turning bone; rotations of unit length with w >= 0.
std::vector<AnimKeyIn> movingKeys(int n) {
    std::vector<AnimKeyIn> keys;
    for (int i = 0; i < n; ++i) {
        // Each key turns 0.3 radians further about y, and the half angle goes into the quaternion.
        // Up to 11 keys keep w positive (the last half angle is 1.5); beyond that the
        // three-component form could not restore its sign.
        const float a = 0.3f * static_cast<float>(i);
        // Later tests rely on these numbers: key 0 is at (-1, 1.25, 0), key 1 at (-0.5, 1.25,
        // -0.75) and key 2 at (0, 1.25, -1.5).
        keys.push_back(key(0.5f * i - 1.0f, 1.25f, -0.75f * i, 0.0f, std::sin(a / 2), 0.0f, std::cos(a / 2)));
    }
    return keys;
}

// Makes a file with two equal channels and key frames 0, 5, 10 and so on. The flags c and f select
// the compressed and three-component rotation forms.
AnimFileIn oneChannel(uint32_t type, int n, bool c, bool f) {
    AnimFileIn in;
    in.compressed = c;
    in.threeComponent = f;
    for (int i = 0; i < n; ++i) in.keyFrames.push_back(i * 5);
    AnimChannelIn ch;
    ch.type = type;
    ch.keys = movingKeys(n);
    in.channels = {ch, ch};  // the second channel shows where the first block ended
    return in;
}

// ---- Layout and relocation ------------------------------------------------------------------

TEST_F(AnimFileTest, BlocksFollowEachOtherAtTheirSizesForEveryTypeAndForm) {
    struct Case { uint32_t type; int n; bool c, f; i32 size; };
    // A full position takes 12 bytes and a rotation 16, 12, 8 or 6, depending on c and f. Type 2
    // holds one position and n rotations, 12 + 3 * 16 = 60; type 4 holds n positions and one
    // rotation, 5 * 12 + 16 = 76. The packed types use 6 and 4 bytes: type 11 gives 3 * (6 + 4) =
    // 30, type 12 gives 6 + 3 * 4 = 18 and type 13 gives 3 * 6 + 4 = 22, whatever the flags say.
    const Case cases[] = {
        {0, 3, false, false, 28},  {0, 3, false, true, 24},  {0, 3, true, false, 20},  {0, 3, true, true, 18},
        {2, 3, false, false, 60},  {2, 3, false, true, 48},  {2, 3, true, false, 36},  {2, 3, true, true, 30},
        {4, 5, false, false, 76},  {4, 5, false, true, 72},  {4, 5, true, false, 68},  {4, 5, true, true, 66},
        {8, 3, false, false, 84},  {8, 3, true, true, 54},   {9, 3, false, true, 72},  {10, 3, false, false, 96},
        {11, 3, true, true, 30},   {12, 3, false, false, 18}, {13, 3, true, false, 22}, {1, 3, false, false, 0},
        {3, 3, true, false, 0},    {5, 3, false, true, 0},   {6, 3, false, false, 0},  {7, 3, true, true, 0},
    };
    i32 id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " c " << c.c << " f " << c.f);
        EXPECT_EQ(datakit::animBlockSize(c.type, c.n, c.c, c.f), static_cast<uint32_t>(c.size));
        ASSERT_EQ(registerOne("blk" + std::to_string(id), oneChannel(c.type, c.n, c.c, c.f), id), 1);
        const AnimData* d = animGetData(id);
        ASSERT_NE(d, nullptr);
        const u8* first = d->channels[0].data;
        // The first block follows the record, the key frames and the two channel entries; for
        // three keys that is 56 + 12 + 64 = 132 bytes in.
        EXPECT_EQ(first, reinterpret_cast<const u8*>(d) + 56 + c.n * 4 + 2 * 32);
        // The distance between the two data pointers is the size that was really laid out,
        // independent of what animBlockSize answers. For types without keys both channels point to
        // the same place.
        EXPECT_EQ(d->channels[1].data.get() - first, c.size);
        // Channels have no frame table of their own here; they share the record's.
        EXPECT_EQ(d->channels[0].keyFrames.get(), d->keyFrames.get());
        ++id;
    }
}

TEST_F(AnimFileTest, RelocationFillsTablesDurationAndTheOneKeyPad) {
    AnimFileIn in = oneChannel(0, 1, false, false);
    // The duration counts the steps between frames, so 31 frames last 30 * 0.01665 = 0.4995
    // seconds.
    in.frameCount = 31;
    in.rootYaw = {0.5f};
    ASSERT_EQ(registerOne("pad", in, 60), 1);
    const AnimData* d = animGetData(60);
    const u8* base = reinterpret_cast<const u8*>(d);
    EXPECT_TRUE(d->flags & ANIMDATA_RELOCATED);
    EXPECT_FLOAT_EQ(d->duration, 30 * 0.01665f);
    // With a single key the frame table is 4 bytes, which puts the channels at 60, the yaw values
    // at 124 and the first key data at 136 after the padding.
    EXPECT_EQ(reinterpret_cast<const u8*>(d->keyFrames.get()), base + 56);
    EXPECT_EQ(reinterpret_cast<const u8*>(d->channels.get()), base + 60);
    EXPECT_EQ(reinterpret_cast<const u8*>(d->rootYaw.get()), base + 60 + 64);
    EXPECT_EQ(d->channels[0].data.get(), base + 60 + 64 + 4 + 8);  // 8 bytes of padding for K = 1
}

TEST_F(AnimFileTest, HeaderFormsAndTheirRecordOffsets) {
    struct Case { datakit::AnimHeader header; uint32_t offset; i32 registered; };
    // Each header form is paired with the record offset it needs; the last row gives a headed file
    // the offset of a bare one and must be refused.
    const Case cases[] = {{datakit::ANIM_BARE, 0, 1}, {datakit::ANIM_ANR1, 8, 1}, {datakit::ANIM_ANRS, 32, 1},
                          {datakit::ANIM_ANR1, 0, 0}};
    i32 id = 70;
    for (const Case& c : cases) {
        AnimFileIn in = oneChannel(8, 3, false, false);
        in.header = c.header;
        in.recordOffset = c.offset;
        EXPECT_EQ(registerOne("hdr" + std::to_string(id), in, id), c.registered) << id;
        // Each case has its own id, so a record left by an earlier case cannot hide a refusal.
        EXPECT_EQ(animGetData(id) != nullptr, c.registered == 1) << id;
        ++id;
    }
}

// Relocation turns offsets into pointers inside the file itself, so doing it twice would spoil
// them. The test registers one member under two ids and expects the same, unchanged record.
TEST_F(AnimFileTest, AFileRegisteredTwiceIsLeftAsTheFirstTimeMadeIt) {
    ASSERT_EQ(registerOne("twice", oneChannel(4, 4, true, false), 54), 1);
    AnimData* d = animGetData(54);
    // The copy covers everything relocation can touch here: the 56-byte record, four key frames
    // (16 bytes) and two channels (64 bytes).
    std::vector<u8> after(reinterpret_cast<u8*>(d), reinterpret_cast<u8*>(d) + 56 + 16 + 64);
    ASSERT_EQ(animFileRegister(datakit::animMemberName("twice").c_str(), 191, 0), 1);
    EXPECT_EQ(animGetData(191), d);
    EXPECT_EQ(0, std::memcmp(after.data(), d, after.size()));
}

// Each case damages the same valid file in one way, and expects a refusal, a log line naming the
// problem and an untouched table entry.
TEST_F(AnimFileTest, BrokenFilesAreRefusedWithALogLineAndLeaveTheIdAlone) {
    struct Case { uint32_t fault; const char* logged; };
    const Case cases[] = {
        {datakit::ANIM_FAULT_OFFSET_PAST_END, "outside the file"},
        {datakit::ANIM_FAULT_COUNT_PAST_END, "pass the end"},
        {datakit::ANIM_FAULT_UNKNOWN_TYPE, "type 14"},
        {datakit::ANIM_FAULT_FRAMES_NOT_INCREASING, "do not increase"},
        {datakit::ANIM_FAULT_ZERO_KEYS, "0 keys"},
        {datakit::ANIM_FAULT_TRUNCATED, "passes the end"},
        {datakit::ANIM_FAULT_FEW_CHANNELS, "2 channels and 3 bones"},
        {datakit::ANIM_FAULT_NEGATIVE_KEYS, "-2147483648 keys"},
    };
    i32 id = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        // A placeholder is stored first, so that leaving the id alone can be told apart from
        // clearing it.
        AnimData previous{};
        animSetData(id, &previous);
        EXPECT_EQ(registerOne("bad" + std::to_string(id), oneChannel(8, 3, false, false), id, c.fault), 0);
        EXPECT_EQ(animGetData(id), &previous);
        EXPECT_NE(logText().find(c.logged), std::string::npos);
        // The placeholder lives only for this pass of the loop, so the table must not keep
        // pointing to it.
        animSetData(id, nullptr);
        ++id;
    }
    // A name that no open pak holds is refused as well.
    EXPECT_EQ(animFileRegister("anim/data/q7/none.raw", 300, 0), 0);
}

TEST_F(AnimFileTest, TablesAnswerNeutrallyOutsideTheirIds) {
    // 1319 is the last id with flags and a class, while data and markers are probed at 1325 below.
    animSetFlags(1319, 0x82, 0x1800);
    animSetClass(1319, 2, 7);
    // The second word of flags comes back in the upper 32 bits.
    EXPECT_EQ(animGetFlags(1319), 0x1800ull << 32 | 0x82);
    // The two class values share one byte, four bits each: 2 and 7 give 0x27.
    EXPECT_EQ(animGetClass(1319), 0x27);
    // The setters run first, so reading 0 back shows that they ignored the id rather than writing
    // somewhere else.
    for (i32 id : {-1, 1320, 1324, 5000}) {
        animSetFlags(id, 1, 1);
        animSetClass(id, 1, 1);
        EXPECT_EQ(animGetFlags(id), 0u) << id;
        EXPECT_EQ(animGetClass(id), 0) << id;
    }
    EXPECT_EQ(animGetMarkers(1), nullptr);
    EXPECT_EQ(animGetMarkers(1325), nullptr);
    EXPECT_EQ(animGetData(1325), nullptr);
}

// ---- Markers --------------------------------------------------------------------------------

TEST_F(AnimFileTest, MarkersComeFromTheFirstLineBeginningWithTheBaseName) {
    animMarkerPoolAlloc();
    const std::string text = datakit::animMarkerText({
        {"walk.rawx", {{1, 1}}},                   // begins with "walk.raw": this block is taken
        {"walk.raw", {{4, 256}, {9, 2}}},
        {"run.raw", {{3, 8}, {7, 16}, {11, 32}}},
    });
    ASSERT_EQ(registerOne("walk", oneChannel(8, 3, false, false), 78, 0, text), 1);
    const AnimMarkerList* walk = animGetMarkers(78);
    ASSERT_NE(walk, nullptr);
    // One marker at frame 1 can only come from the first block; the exact name further down has
    // two, starting at frame 4.
    ASSERT_EQ(walk->count, 1);
    EXPECT_EQ(walk->markers[0].frame, 1);
    // The list also records the animation's own key count, which is 3 for the file made above.
    EXPECT_EQ(walk->keyCount, 3u);

    ASSERT_EQ(animFileRegister(datakit::animMemberName("walk").c_str(), 78, 0), 1);
    // A list header takes 16 bytes and the single marker 4; a second list would have raised this
    // number.
    EXPECT_EQ(animMarkerPoolUsed(), 16u + 4u);  // the second registration reuses its list
}

// Broken or missing marker text must not stop the registration: every case still registers and
// only the list is short, empty or absent.
TEST_F(AnimFileTest, MarkerTextEndingEarlyOrWithoutABlockGivesShortOrNoLists) {
    animMarkerPoolAlloc();
    struct Case { std::string text; i32 count; };
    // The first row announces five markers but holds two pairs, so two are kept. The others have a
    // zero count, a negative count, another file's name and a text that ends right after the name.
    const Case cases[] = {
        {"m.raw\n5\n1 2\n3 4", 2},    // the count promises more than the text holds
        {"m.raw\n0\n", 0},
        {"m.raw\n-3\n1 1\n", 0},
        {"other.raw\n1\n1 1\n", 0},
        {"m.raw", 0},
    };
    i32 id = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        datakit::PakWriter pak;
        pak.add(datakit::animMemberName("m"), datakit::writeAnim(oneChannel(8, 3, false, false)));
        pak.addText(datakit::ANIM_MARKER_MEMBER, c.text);
        const std::string name = "pak/anim/m" + std::to_string(id) + ".pak";
        const i32 slot = openPak(name, pak);
        ASSERT_EQ(animFileRegister(datakit::animMemberName("m").c_str(), id, 0), 1);
        const AnimMarkerList* list = animGetMarkers(id);
        // A missing list and an empty one both count as 0, so the test does not prescribe which of
        // them is used.
        EXPECT_EQ(list ? list->count : 0, c.count);
        // Every case stores a member with the same name, so the pak is closed before the next one
        // opens and cannot answer for it.
        packfileCloseSlot(slot);
        ++id;
    }
}

// ---- Sampling -------------------------------------------------------------------------------

TEST_F(AnimSampleTest, EveryTypeAndFormDecodesAsWritten) {
    struct Case { uint32_t type; bool c, f; float posTol, rotTol; };
    // Tolerances follow the storage. Full floats need none, a rebuilt w needs 1e-6, and 16-bit
    // components over -1 to 1 step by about 3.1e-5, which 4e-5 covers. The packed types are
    // coarser in both parts.
    const Case cases[] = {
        {0, false, false, 0, 0},        {0, true, true, 0, 4e-5f},     {2, false, false, 0, 0},
        {2, false, true, 0, 1e-6f},     {2, true, false, 0, 4e-5f},    {4, false, false, 0, 0},
        {4, true, true, 0, 4e-5f},      {4, false, true, 0, 1e-6f},    {8, false, false, 0, 0},
        {8, true, false, 0, 4e-5f},     {8, true, true, 0, 4e-5f},     {11, false, false, 1.3e-4f, 1.5e-3f},
        {12, true, false, 1.3e-4f, 1.5e-3f}, {13, false, true, 1.3e-4f, 1.5e-3f},
    };
    i32 id = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " c " << c.c << " f " << c.f);
        const AnimFileIn in = oneChannel(c.type, 4, c.c, c.f);
        ASSERT_EQ(registerOne("s" + std::to_string(id), in, id), 1);
        const AnimData* d = animGetData(id);
        for (int k = 0; k < 4; ++k) {
            // Constant parts of a type come from key 0.
            const bool constPos = c.type == 0 || c.type == 2 || c.type == 12;
            // Type 4 keeps one rotation and type 13 too, so their later keys are compared with key
            // 0, as are the positions of types 0, 2 and 12.
            const bool constRot = c.type == 0 || (c.type == 4 && k > 0) || c.type == 13;
            const AnimKeyIn& want = in.channels[0].keys[constPos ? 0 : k];
            const AnimKeyIn& wantRot = in.channels[0].keys[constRot ? 0 : k];
            AnimKey got{};
            animSampleKey(d, 0, k, &got, 2.0f);
            // The scale applies to positions only, and doubles their storage error as well;
            // rotations are compared unscaled.
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(got.pos[i], 2.0f * want.pos[i], 2 * c.posTol + 1e-6f) << k;
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(got.rot[i], wantRot.rot[i], c.rotTol + 1e-6f) << k << " " << i;
        }
        // The position alone is the whole key's, bit for bit, keys outside the range included.
        for (int k = -1; k < 6; ++k) {
            AnimKey whole{};
            animSampleKey(d, 0, k, &whole, 2.0f);
            // Filled with 7 so that a component the function does not write shows up in the
            // comparison.
            f32 pos[3] = {7.0f, 7.0f, 7.0f};
            animSampleKeyPosition(d, 0, k, pos, 2.0f);
            EXPECT_EQ(std::memcmp(pos, whole.pos, sizeof pos), 0) << k;
        }
        ++id;
    }
}

TEST_F(AnimSampleTest, ExtremesOfTheCompactForms) {
    // u16 components 0 and 65535, and a key index past the channel's keys (clamped).
    AnimFileIn in = oneChannel(8, 2, true, false);
    in.channels.resize(1);
    // These are not unit quaternions; they only drive each stored component to one end of its
    // range.
    in.channels[0].keys = {key(0, 0, 0, -1, 1, -1, 1), key(0, 0, 0, 1, -1, 1, -1)};
    ASSERT_EQ(registerOne("ext", in, 600), 1);
    AnimKey got{};
    // Index 7 is past the two keys, so key 1 is expected: 1, -1, 1, -1.
    animSampleKey(animGetData(600), 0, 7, &got, 1.0f);
    EXPECT_NEAR(got.rot[0], 1.0f, 2e-6f);
    EXPECT_NEAR(got.rot[1], -1.0f, 2e-6f);
    EXPECT_NEAR(got.rot[3], -1.0f, 2e-6f);

    // A packed rotation whose three fields are 0: -0.71 each, and the dropped one 0.
    AnimFileIn packed = oneChannel(12, 1, false, false);
    // With one channel and one key, the packed rotation is the last four bytes of the file, where
    // it can be overwritten.
    packed.channels.resize(1);
    std::vector<uint8_t> bytes = datakit::writeAnim(packed);
    const size_t rot = bytes.size() - 4;
    std::memset(&bytes[rot], 0, 4);
    datakit::PakWriter pak;
    pak.add(datakit::animMemberName("zero"), bytes);
    openPak("pak/anim/zero.pak", pak);
    ASSERT_EQ(animFileRegister(datakit::animMemberName("zero").c_str(), 601, 0), 1);
    // The first component is the dropped one. Three squares of 0.71 add up to about 1.51, more
    // than a unit quaternion has, so 0 is left for it.
    animSampleKey(animGetData(601), 0, 0, &got, 1.0f);
    EXPECT_FLOAT_EQ(got.rot[0], 0.0f);
    for (int i = 1; i < 4; ++i) EXPECT_FLOAT_EQ(got.rot[i], -0.71f);

    // Three-component quaternions: w is 0 once x, y, z leave less than 1e-05 for it.
    AnimFileIn three = oneChannel(8, 2, false, true);
    three.channels.resize(1);
    // The first key has 0.36 + 0.64 = 1, which leaves nothing for w; the second leaves 1 - 0.36 =
    // 0.64, whose root is 0.8.
    three.channels[0].keys = {key(0, 0, 0, 0.6f, 0.8f, 0, 0), key(0, 0, 0, 0.6f, 0, 0, 0.8f)};
    ASSERT_EQ(registerOne("three", three, 602), 1);
    animSampleKey(animGetData(602), 0, 0, &got, 1.0f);
    EXPECT_EQ(got.rot[3], 0.0f);
    animSampleKey(animGetData(602), 0, 1, &got, 1.0f);
    EXPECT_NEAR(got.rot[3], 0.8f, 1e-6f);
}

// Checks that the record and its last key block lie within the pak image, and that bracketing and
// sampling use no shared memory.
TEST_F(AnimSampleTest, SamplingReadsInsideThePakAndAllocatesNothing) {
    AnimFileIn in = datakit::animSimple(23, 10);
    ASSERT_EQ(registerOne("inside", in, 54), 1);
    const PakSlot* slot = packfileGetSlot(packfileFindOpen("pak/anim/inside.pak"));
    const AnimData* d = animGetData(54);
    const u8* image = slot->image;
    const u8* end = image + FileFixture::get("pak/anim/inside.pak").size();
    EXPECT_GE(reinterpret_cast<const u8*>(d), image);
    const AnimChannel& last = d->channels[d->channelCount - 1];
    // Ten keys of 28 bytes make a 280-byte block, which must end within the image.
    EXPECT_LE(last.data.get() + datakit::animBlockSize(8, 10, false, false), end);
    const u32 free = memGetSharedFree();
    AnimKey k{};
    for (i32 c = 0; c < 23; ++c)
        for (f32 t = 0.0f; t < d->duration; t += 0.01f) {
            i32 lo, hi;
            animKeyBracket(d, t, &lo, &hi);
            animSampleKey(d, c, lo, &k, 1.0f);
        }
    EXPECT_EQ(memGetSharedFree(), free);
}

TEST_F(AnimSampleTest, BracketsAtTheStartOnKeysBetweenAndPastTheEnd) {
    AnimFileIn in = oneChannel(8, 4, false, false);
    in.keyFrames = {0, 10, 20, 30};
    ASSERT_EQ(registerOne("br", in, 700), 1);
    const AnimData* d = animGetData(700);
    struct Case { f32 t; i32 lo, hi; };
    const Case cases[] = {
        {-1.0f, 0, 0},          {0.0f, 0, 0},          {0.05f, 0, 1},
        {10 * 0.01665f, 1, 1},  {0.25f, 1, 2},         {20 * 0.01665f, 2, 2},
        {0.45f, 2, 3},          {30 * 0.01665f, 3, 3}, {9.0f, 3, 3},
    };
    for (const Case& c : cases) {
        // Starting from -9 shows when an output was not written.
        i32 lo = -9, hi = -9;
        animKeyBracket(d, c.t, &lo, &hi);
        EXPECT_EQ(lo, c.lo) << c.t;
        EXPECT_EQ(hi, c.hi) << c.t;
    }
    ASSERT_EQ(registerOne("one", oneChannel(8, 1, false, false), 701), 1);
    i32 lo = -9, hi = -9;
    animKeyBracket(animGetData(701), 0.3f, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);

    // Key frames that stop short of the frame count: times past the last key take the last key.
    AnimFileIn shortKeys = oneChannel(8, 3, false, false);
    shortKeys.keyFrames = {2, 6, 9};
    shortKeys.frameCount = 40;
    ASSERT_EQ(registerOne("short", shortKeys, 702), 1);
    // 0.4 seconds is about frame 24, within the 40 frames but past the last key at frame 9.
    animKeyBracket(animGetData(702), 0.4f, &lo, &hi);
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 2);
    // Less than one frame in, before the first key at frame 2, so that key is used on both sides.
    animKeyBracket(animGetData(702), 0.01f, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
}

TEST_F(AnimSampleTest, RootYawRootStepAndRecords) {
    AnimFileIn in = oneChannel(8, 3, false, false);
    in.keyFrames = {0, 10, 20};
    // Yaw is stored in radians; the first value is -10 degrees, which comes back wrapped to 350.
    in.rootYaw = {-10.0f / 57.295776f, 0.0f, 1.0f};
    // The second channel becomes a record track, whose keys hold eight floats each.
    in.channels[1].type = 10;
    ASSERT_EQ(registerOne("yaw", in, 800), 1);
    const AnimData* d = animGetData(800);
    EXPECT_NEAR(animRootYawAt(d, 0.0f), 350.0f, 1e-3f);
    // Half way from -10 to 0 degrees is -5, or 355 after wrapping.
    EXPECT_NEAR(animRootYawAt(d, 5 * 0.01665f + 1e-6f), 355.0f, 1e-2f);

    Vector3 v;
    animRootStepAt(800, 0.05f, 1.0f, &v);
    // The step is a speed: the difference between neighbouring keys divided by the time between
    // them. Here x moves 0.5 in 0.1665 seconds, about 3 per second, and z about -4.5.
    EXPECT_NEAR(v.x, 0.5f / (10 * 0.01665f), 1e-3f);
    EXPECT_NEAR(v.z, -0.75f / (10 * 0.01665f), 1e-3f);
    animRootStepAt(800, 0.0f, 1.0f, &v);  // a single key that is not the last: the next one is used
    EXPECT_NEAR(v.x, 0.5f / (10 * 0.01665f), 1e-3f);
    // Past the end there is no next key to move to, so the step is zero.
    animRootStepAt(800, 5.0f, 1.0f, &v);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    // An id without data gives a zero step as well.
    animRootStepAt(999, 0.1f, 1.0f, &v);
    EXPECT_EQ(v.y, 0.0f);

    f32 record[8] = {};
    animTrackSample(d, 1, 9, record);  // clamped to the last key
    // Index 9 falls back to key 2, which gives x = 0 and z = -1.5.
    EXPECT_FLOAT_EQ(record[0], 0.5f * 2 - 1.0f);
    EXPECT_FLOAT_EQ(record[2], -0.75f * 2);

    AnimFileIn noYaw = oneChannel(8, 2, false, false);
    ASSERT_EQ(registerOne("noyaw", noYaw, 801), 1);
    // Without yaw data the answer is -1, distinct from the wrapped angles above.
    EXPECT_EQ(animRootYawAt(animGetData(801), 0.1f), -1.0f);
}

}  // namespace

namespace {

using AnimBlobTest = AnimFixture;

// Stores a 32-bit word at a byte offset, in the machine's byte order; the vector must already
// reach past it.
void putWord(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// A cutscene blob: the 40-byte header, `entries` stream entries (entry k with k extra
// 8-byte words), then per animation a record aligned to 8: the first one its header only,
// the later ones with 2 channels and 3 keys.
std::vector<uint8_t> blob(uint32_t entries) {
    // All offsets start from the zero-filled 40-byte header, whose word at 12 holds the number of
    // entries.
    std::vector<uint8_t> b(40, 0);
    putWord(b, 12, entries);
    for (uint32_t k = 0; k < entries; ++k) {
        const size_t at = b.size();
        // Entries alternate between 72 and 80 bytes, because k % 2 decides on the extra words, and
        // the word at 20 tells the reader which it is. Fixed-size stepping through them would
        // therefore go wrong.
        b.resize(at + 72 + 8 * (k % 2), 0);
        putWord(b, at + 20, k % 2);
    }
    for (uint32_t k = 0; k < entries; ++k) {
        b.resize((b.size() + 7) / 8 * 8, 0);
        const size_t at = b.size();
        // Later records take 56 + 64 + 12 = 132 bytes. The first has no tables at all, although
        // its counts are filled in like the others.
        b.resize(at + 56 + (k ? 2 * 32 + 3 * 4 : 0), 0);
        putWord(b, at + 12, 21);           // frames
        putWord(b, at + 16, 3);            // keys
        // 0 means no stream record; 16 points back into the blob's own header.
        putWord(b, at + 32, k ? 16 : 0);   // stream record offset
        putWord(b, at + 36, 2);            // channels
    }
    return b;
}

TEST_F(AnimBlobTest, ACutsceneBlobRegistersItsAnimationsFromIdFive) {
    datakit::PakWriter pak;
    pak.add("cs/blob.raw", blob(2));
    ASSERT_GE(openPak("pak/cs.pak", pak), 0);
    animCutsceneBlobRegister("cs/blob.raw");
    const u8* base = animCutsceneBlob();
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(animCutsceneStreamCount(), 2);
    // Entry 1 starts after the header and a 72-byte entry 0, at 112. It takes 80 bytes itself, so
    // the first record lies at 192 and the second 56 bytes later, at 248.
    EXPECT_EQ(animCutsceneStreamEntry(1), base + 40 + 72);
    const AnimData* first = animGetData(5);
    const AnimData* second = animGetData(6);
    ASSERT_EQ(reinterpret_cast<const u8*>(first), base + 192);
    ASSERT_EQ(reinterpret_cast<const u8*>(second), base + 248);
    // 21 frames give 20 steps.
    EXPECT_FLOAT_EQ(second->duration, 20 * 0.01665f);
    EXPECT_EQ(first->stream.get(), nullptr);
    EXPECT_EQ(second->stream.get(), base + 16);
    // In a blob the channels follow the record directly and the key frames come after them, the
    // reverse of the single files tested above.
    EXPECT_EQ(reinterpret_cast<const u8*>(second->channels.get()), base + 248 + 56);
    EXPECT_EQ(reinterpret_cast<const u8*>(second->keyFrames.get()), base + 248 + 56 + 64);
    EXPECT_EQ(second->channels[1].keyFrames.get(), second->keyFrames.get());
    // The flags are set by the registration, not by this test.
    EXPECT_EQ(animGetFlags(6), 0x1800ull << 32 | 0x82);
}

// Forty animations starting at id 5 would reach id 44. Registration must stop after 30, at id 34,
// and leave the pose stored under 35 alone.
TEST_F(AnimBlobTest, ABlobWithTooManyAnimationsStopsBeforeTheBindPoses) {
    AnimData bindPose{};
    animSetData(35, &bindPose);
    datakit::PakWriter pak;
    pak.add("cs/big.raw", blob(40));
    ASSERT_GE(openPak("pak/csbig.pak", pak), 0);
    animCutsceneBlobRegister("cs/big.raw");
    EXPECT_EQ(animCutsceneStreamCount(), 30);
    EXPECT_NE(animGetData(34), nullptr);
    EXPECT_EQ(animGetData(35), &bindPose);
}

TEST_F(AnimBlobTest, CutsceneFilesAreNotedWhileTheFlagIsSetAndTheTableIsBounded) {
    datakit::PakWriter pak;
    // There are more files than the table can note, so the count must stop at its limit.
    for (int i = 0; i < 52; ++i) pak.add("cs/f" + std::to_string(i) + ".raw", datakit::writeAnim(oneChannel(8, 2, false, false)));
    pak.add("cs/onekey.raw", datakit::writeAnim(oneChannel(8, 1, false, false)));
    datakit::AnimFileIn bare = oneChannel(8, 1, false, false);
    bare.header = datakit::ANIM_BARE;
    pak.add("cs/bare.raw", datakit::writeAnim(bare));
    ASSERT_GE(openPak("pak/csfiles.pak", pak), 0);
    animSetCutsceneRegistration(1);
    animFileRegister("cs/f0.raw", 5, 1);
    animFileRegister("cs/onekey.raw", 6, 1);  // a one-key file leaves the table again
    animFileRegister("cs/bare.raw", 7, 1);    // a bare record is never noted, and takes nothing away
    // Three registrations leave one entry, the first file.
    EXPECT_EQ(animCutsceneFileCount(), 1);
    // The ids repeat after thirty files, yet the table still fills up: it notes files, not ids.
    for (int i = 1; i < 52; ++i) animFileRegister(("cs/f" + std::to_string(i) + ".raw").c_str(), 5 + i % 30, 1);
    animSetCutsceneRegistration(0);
    EXPECT_EQ(animCutsceneFileCount(), ANIM_CUTSCENE_FILES);
    // The first file noted is still remembered after the table has filled.
    EXPECT_EQ(animCutsceneFirstFile(), packfileGetMemoryPtr("cs/f0.raw"));
    memClearLocal();
    // The table and the remembered first file each have their own call to clear them.
    animCutsceneFilesClear();
    animCutsceneFirstFileForget();
    EXPECT_EQ(animCutsceneFileCount(), 0);
    EXPECT_EQ(animCutsceneFirstFile(), nullptr);
}

TEST_F(AnimBlobTest, UnloadingAListForgetsItsAnimations) {
    const AnimListRow rows[] = {{"u1", 60, 0, 0, 0, 0}, {"u2", 61, 0, 0, 0, 0}};
    datakit::PakWriter pak;
    pak.add(datakit::animMemberName("u1"), datakit::writeAnim(oneChannel(8, 2, false, false)));
    pak.add(datakit::animMemberName("u2"), datakit::writeAnim(oneChannel(8, 2, false, false)));
    ASSERT_GE(openPak("pak/anim/u.pak", pak), 0);
    animListLoad(ANIM_LIST_DIRECTORY, rows, 2);
    // Shows that the list was really loaded, so that the null results below come from the
    // unloading.
    ASSERT_NE(animGetData(61), nullptr);
    animListUnload(rows, 2);
    EXPECT_EQ(animGetData(60), nullptr);
    EXPECT_EQ(animGetData(61), nullptr);
}

}  // namespace

namespace {

// Turns the second animation of a blob into a streamed one with no streamed frames present, so
// that every key must come from the resident copy.
TEST_F(AnimBlobTest, StreamedKeysFallBackToTheResidentFrameZeroKeyWhileTheFrameIsNotThere) {
    std::vector<uint8_t> b = blob(2);
    // The second record of a two-entry blob starts here, as in the first blob test: 40 + 72 + 80 +
    // 56.
    const size_t record = 248;
    putWord(b, record + 8, ANIMDATA_STREAMED);
    // Channel 1 of type 8; its resident key lies at the stream record's offset + channel x 28.
    putWord(b, record + 56 + 32 + 4, 8);
    // Channel 1's entry starts 56 + 32 bytes into the record; its type is the word at 4 and its
    // key count the word at 12.
    putWord(b, record + 56 + 32 + 12, 3);
    const size_t resident = b.size();
    // One 28-byte key for each of the two channels. Only channel 1's is filled, so reading channel
    // 0's slot by mistake would give zeros.
    b.resize(resident + 2 * 28, 0);
    const float key[7] = {1.5f, -2.0f, 0.25f, 0.0f, 0.6f, 0.0f, 0.8f};
    std::memcpy(&b[resident + 28], key, sizeof key);
    // The record's stream offset is 16, so these two header words are the start of its stream
    // record.
    putWord(b, 16, 1);                                   // stream entry 1 (its word 6 is 0)
    putWord(b, 20, static_cast<uint32_t>(resident));     // offset of the resident keys
    datakit::PakWriter pak;
    pak.add("cs/streamed.raw", b);
    ASSERT_GE(openPak("pak/csstream.pak", pak), 0);
    animCutsceneBlobRegister("cs/streamed.raw");
    // Both keys must give the same values: the resident position times 2 and the rotation
    // unscaled.
    for (i32 k : {0, 2}) {
        AnimKey out{};
        animSampleKey(animGetData(6), 1, k, &out, 2.0f);
        EXPECT_FLOAT_EQ(out.pos[0], 3.0f) << k;
        EXPECT_FLOAT_EQ(out.pos[1], -4.0f) << k;
        EXPECT_FLOAT_EQ(out.rot[1], 0.6f) << k;
        EXPECT_FLOAT_EQ(out.rot[3], 0.8f) << k;
        f32 pos[3] = {0.0f, 0.0f, 0.0f};
        animSampleKeyPosition(animGetData(6), 1, k, pos, 2.0f);
        EXPECT_EQ(std::memcmp(pos, out.pos, sizeof pos), 0) << k;
    }
}

}  // namespace

namespace {

// Registration hands out pointers into the pak image, so it needs the member's bytes as they are
// in memory. Both paks open successfully; only the registration is refused.
TEST_F(AnimFileTest, MembersNotHeldPlainInMemoryRegisterNothing) {
    datakit::PakWriter pak;
    pak.add(datakit::animMemberName("packed"), datakit::writeAnim(oneChannel(8, 2, false, false)));
    put("pak/anim/compressed.pak", pak.build(datakit::PAK_FAULT_STORED_SIZE));
    ASSERT_GE(packfileOpen("pak/anim/compressed.pak", 1, MEM_LEVEL), 0);
    EXPECT_EQ(animFileRegister(datakit::animMemberName("packed").c_str(), 90, 0), 0);

    datakit::PakWriter onDisk;
    onDisk.add(datakit::animMemberName("disk"), datakit::writeAnim(oneChannel(8, 2, false, false)));
    put("pak/anim/disk.pak", onDisk.build());
    ASSERT_GE(packfileOpen("pak/anim/disk.pak", 0, MEM_LEVEL), 0);  // read from its file
    EXPECT_EQ(animFileRegister(datakit::animMemberName("disk").c_str(), 91, 0), 0);
    EXPECT_EQ(animGetData(91), nullptr);
}

TEST_F(AnimSampleTest, AKeyIndexPastAChannelsOwnKeysReadsItsLastKey) {
    AnimFileIn in = oneChannel(8, 4, false, false);
    // The record's key count and a channel's own count differ here, so limiting the index by the
    // record alone would read beyond this channel's block.
    in.channels[0].keys.resize(2);  // the record has 4 keys, this channel 2
    ASSERT_EQ(registerOne("few", in, 95), 1);
    AnimKey k{};
    animSampleKey(animGetData(95), 0, 3, &k, 1.0f);
    EXPECT_FLOAT_EQ(k.pos[0], in.channels[0].keys[1].pos[0]);
    EXPECT_FLOAT_EQ(k.pos[2], in.channels[0].keys[1].pos[2]);
    // Channel 1 still has all four keys, so the same index reads its key 3, at z = -2.25; the
    // limit belongs to each channel.
    animSampleKey(animGetData(95), 1, 3, &k, 1.0f);
    EXPECT_FLOAT_EQ(k.pos[2], in.channels[1].keys[3].pos[2]);
}

}  // namespace

namespace {

TEST(AnimTime, SecondsTruncateToFramesTowardZero) {
    // A little past each frame's start: exact frame times can truncate one low in f32.
    for (i32 frame : {0, 1, 59, 60, 243, 255, 481, 1000, 5000})
        EXPECT_EQ(animSecondsToFrame(static_cast<f32>(frame) * 0.01665f + 0.004f), frame) << frame;
    // 0.016 is just under one frame of 0.01665 seconds. Rounding down would give -1 for the next
    // line and -2 for the last, where truncation gives 0 and -1.
    EXPECT_EQ(animSecondsToFrame(0.016f), 0);
    EXPECT_EQ(animSecondsToFrame(-0.016f), 0);
    EXPECT_EQ(animSecondsToFrame(-0.02f), -1);
}

}  // namespace
