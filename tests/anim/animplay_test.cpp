// Playback: the bone matrix stack, starts and their refusal rules, phase matching, the root
// hand-over, speeds and times, markers and the track queries.
#include "anim/animplaytest.h"

#include <cmath>

namespace {

// ---- Bone matrix stack --------------------------------------------------------------------

Matrix4 translation(f32 x, f32 y, f32 z) {
    Matrix4 m;
    mtxTranslation(&m, x, y, z);
    return m;
}

TEST_F(AnimPlayFixture, MatrixStackPushModesPopAndCapacity) {
    animMatrixStackReset();
    const Matrix4 a = translation(1, 0, 0), b = translation(0, 2, 0);
    ASSERT_EQ(animMatrixPush(&a, 1), 1);  // stored and pushed
    EXPECT_EQ(animMatrixDepth(), 1);
    // mode 3 then pop leaves the stack as before
    ASSERT_EQ(animMatrixPush(&b, 3), 1);
    EXPECT_FLOAT_EQ(animMatrixTop()->m[12], 1.0f);
    EXPECT_FLOAT_EQ(animMatrixTop()->m[13], 2.0f);
    animMatrixPop();
    EXPECT_EQ(animMatrixDepth(), 1);
    EXPECT_FLOAT_EQ(animMatrixTop()->m[13], 0.0f);
    // mode 2 shows the product without pushing; a second mode 2 overwrites it
    animMatrixPush(&b, 2);
    EXPECT_EQ(animMatrixDepth(), 1);
    EXPECT_FLOAT_EQ(animMatrixTop()->m[13], 2.0f);
    const Matrix4 c = translation(0, 0, 3);
    animMatrixPush(&c, 2);
    EXPECT_FLOAT_EQ(animMatrixTop()->m[13], 0.0f);
    EXPECT_FLOAT_EQ(animMatrixTop()->m[14], 3.0f);
    EXPECT_FLOAT_EQ(animMatrixTop()->m[12], 1.0f);
    // mode 0 replaces the top (the pending product stays visible until a pop)
    animMatrixPush(&b, 0);
    EXPECT_FLOAT_EQ(animMatrixTop()->m[14], 3.0f);
    animMatrixPop();
    animMatrixPush(&b, 0);
    EXPECT_FLOAT_EQ(animMatrixTop()->m[12], 0.0f);
    EXPECT_FLOAT_EQ(animMatrixTop()->m[13], 2.0f);
    // pops past depth 0 do nothing
    animMatrixPop();
    animMatrixPop();
    EXPECT_EQ(animMatrixDepth(), 0);
    // the base: a bone pushed through it
    Matrix4 base[2] = {translation(5, 0, 0), translation(0, 0, 7)};
    animMatrixBaseSet(base);
    animMatrixPushBone(1);
    EXPECT_FLOAT_EQ(animMatrixTop()->m[14], 7.0f);
    // capacity: the push past the last slot is refused with a log line and changes nothing
    animMatrixStackReset();
    for (i32 i = 1; i < ANIM_MATRIX_STACK_SLOTS; ++i) ASSERT_EQ(animMatrixPush(&a, 3), 1) << i;
    EXPECT_EQ(animMatrixPush(&a, 3), 0);
    EXPECT_EQ(animMatrixPush(&a, 2), 0);
    EXPECT_EQ(animMatrixDepth(), ANIM_MATRIX_STACK_SLOTS - 1);
    EXPECT_FLOAT_EQ(animMatrixTop()->m[12], static_cast<f32>(ANIM_MATRIX_STACK_SLOTS - 1));
    EXPECT_NE(logText().find("animMatrixPush: the bone matrix stack holds"), std::string::npos);
    EXPECT_EQ(animAlignUp(17, 16), 32u);
    EXPECT_EQ(animAlignUp(32, 16), 32u);
}

// ---- Starts -------------------------------------------------------------------------------

TEST_F(AnimPlayFixture, MayStartTable) {
    constexpr u32 B3 = 1u << 3, B5 = 1u << 5, B24 = 1u << 24, B10 = 1u << 10;
    constexpr i32 CUR = 960, NEW = 961;
    struct Case {
        const char* what;
        u32 type;
        u32 flags1, moveMode;
        u32 current;      // low flags of the animation on A
        u32 endReached, trackFlags;
        u32 next;         // low flags of the new animation
        i32 allowed;
    } cases[] = {
        {"plain", 1, 0, 0, 0, 0, 0, 0, 1},
        {"flags1 0x2000 refuses", 8, 0x2000, 0, 0, 0, 0, 0, 0},
        {"flags1 0x2000 with bit 3", 8, 0x2000, 0, 0, 0, 0, B3, 1},
        {"flags1 0x2000 with bit 24", 8, 0x2000, 0, 0, 0, 0, B24, 1},
        {"flags1 0x2000 ignored on props", 1, 0x2000, 0, 0, 0, 0, 0, 1},
        {"falling refuses", 8, 0, 0x40, 0, 0, 0, 0, 0},
        {"falling with bit 5", 8, 0, 0x40, 0, 0, 0, B5, 1},
        {"character's current bit 5", 8, 0, 0, B5, 0, 0, B5, 0},
        {"prop's current bit 5", 1, 0, 0, B5, 0, 0, 0, 1},
        {"turning refuses", 1, 0, 0, B10, 0, 0, 0, 0},
        {"turning, new bit 24", 1, 0, 0, B10, 0, 0, B24, 1},
        {"turning, ended", 1, 0, 0, B10, 1, 0, 0, 1},
        {"turning, turn applied", 1, 0, 0, B10, 0, ANIMTRACK_TURNED, 0, 1},
        {"turning, new bit 5", 1, 0, 0, B10, 0, 0, B5, 1},
        {"bit 3 current refuses", 1, 0, 0, B3, 0, 0, 0, 0},
        {"bit 3 current, new bit 3", 1, 0, 0, B3, 0, 0, B3, 1},
        {"bit 3 current, ended", 1, 0, 0, B3, 1, 0, 0, 1},
        {"bit 3 current, new bit 24", 1, 0, 0, B3, 0, 0, B24, 1},
    };
    for (const Case& c : cases) {
        PropRecord* o = makeObject(c.type);
        g_chrDouble.flags1 = c.flags1;
        g_chrDouble.moveMode = c.moveMode;
        animSetData(CUR, animGetData(ID_STAND));
        animSetData(NEW, animGetData(ID_STAND));
        animSetFlags(CUR, c.current, 0);
        animSetFlags(NEW, c.next, 0);
        inst(o)->trackA.animId = CUR;
        inst(o)->trackA.endReached = c.endReached;
        inst(o)->trackA.flags = c.trackFlags;
        EXPECT_EQ(animMayStart(o, NEW), c.allowed) << c.what;
        EXPECT_EQ(animPlay(o, NEW, 0.0f, 1.0f), c.allowed) << c.what;
        EXPECT_EQ(inst(o)->trackA.animId, c.allowed ? u32(NEW) : u32(CUR)) << c.what;
        EXPECT_EQ(animPlayEx(o, NEW, 0.0f, 1.0f, 1), 1) << c.what;  // option bit 0 overrides
    }
    PropRecord* o = makeObject();
    for (i32 id : {0, 1, 1320, 5000, 55}) EXPECT_EQ(animPlay(o, id, 0.0f, 1.0f), 0) << id;  // 55: not loaded
    EXPECT_EQ(inst(o)->trackA.animId, 0u);
}

TEST_F(AnimPlayFixture, PhaseMatchedStartFromWalkMarkers) {
    PropRecord* o = makeObject();
    ASSERT_EQ(animPlay(o, ID_WALK, 0.0f, 1.0f), 1);
    animSetTrackTime(&inst(o)->trackA, 0.5f);
    ASSERT_EQ(animPlay(o, ID_RUN, 0.2f, 1.0f), 1);
    const f32 p = (0.5f - 10 * ANIM_FRAME_SECONDS) / (30 * ANIM_FRAME_SECONDS);
    EXPECT_NEAR(inst(o)->trackB.time, 0.08325f + p * 0.333f, 1e-5f);
    EXPECT_EQ(inst(o)->trackB.time, inst(o)->trackB.previousTime);
    EXPECT_FLOAT_EQ(inst(o)->blendValue, 0.2f);
    // B's root came from the lo key at that time
    i32 lo, hi;
    animTrackKeyBracket(&inst(o)->trackB, &lo, &hi);
    AnimKey k{};
    animSampleKey(animGetData(ID_RUN), 0, lo, &k, 1.0f);
    EXPECT_FLOAT_EQ(inst(o)->trackB.root[2], k.pos[2]);

    struct Wrap { f32 in, out; } wraps[] = {{-0.25f, 0.75f}, {1.5f, 0.5f}, {1.0f, 1.0f}, {0.3f, 0.3f}, {-1.0f, 1.0f}};
    for (const Wrap& w : wraps) EXPECT_NEAR(animPhaseWrap(w.in), w.out, 1e-6f) << w.in;
}

TEST_F(AnimPlayFixture, PhaseOfEqualMarkersAndEmptyCyclesIsZeroAndEnds) {
    // Markers on one frame and a one-frame animation: no cycle to divide by, no wrap to run.
    datakit::PakWriter pak;
    datakit::AnimFileIn one = kitMove();
    one.keyFrames = {0};
    one.channels[0].keys.resize(1);
    pak.add(datakit::animMemberName("kitone"), datakit::writeAnim(one));
    pak.add(datakit::animMemberName("kitsame"), datakit::writeAnim(kitMove()));
    pak.addText(datakit::ANIM_MARKER_MEMBER,
                datakit::animMarkerText({{"kitone.raw", {{0, 2}, {0, 2}}}, {"kitsame.raw", {{8, 2}, {8, 2}}}}));
    // the fixture's tag file comes first in the lookups: this pak's must be found instead
    for (i32 i = 0; i < packfileGetSlotCount(); ++i) packfileCloseSlot(i);
    ASSERT_GE(openPak("pak/anim/edge.pak", pak), 0);
    ASSERT_EQ(animFileRegister(datakit::animMemberName("kitone").c_str(), 970, 0), 1);
    ASSERT_EQ(animFileRegister(datakit::animMemberName("kitsame").c_str(), 971, 0), 1);
    animSetFlags(970, 0x5, 0);
    animSetFlags(971, 0x5, 0);
    ASSERT_EQ(animGetData(970)->duration, 0.0f);
    AnimTrack a{}, b{};
    a.animId = 971;
    a.time = 0.1f;
    b.animId = 970;
    EXPECT_EQ(animPhaseFromMarkers(&a, &b), 0.0f);   // old cycle 0
    a.animId = 970;
    b.animId = 971;
    EXPECT_NEAR(animPhaseFromMarkers(&a, &b), 8 * ANIM_FRAME_SECONDS, 1e-6f);
    // a one-frame looping animation advances nowhere and never wraps
    PropRecord* o = makeObject();
    animStart(o, 970, 0.0f, 1.0f, 1.0f);
    ticks(o, 3);
    EXPECT_EQ(inst(o)->trackA.time, 0.0f);
    EXPECT_EQ(inst(o)->trackA.endReached, 0u);
}

TEST_F(AnimPlayFixture, StartLowersTheObjectByTheRootDeltaAndClearsStartFlags) {
    PropRecord* o = makeObject();
    o->position[1] = 5.0f;
    AnimTrack& a = inst(o)->trackA;
    a.rootDelta[1] = 0.25f;
    a.flags = 0xffffffffu;
    animStart(o, ID_STAND, 0.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(o->position[1], 4.75f);
    EXPECT_EQ(a.flags, ~ANIMTRACK_START_CLEARS);
    EXPECT_EQ(a.animId, u32(ID_STAND));
    EXPECT_FLOAT_EQ(a.root[1], datakit::FIGURE_HIP_HEIGHT);
    EXPECT_EQ(a.rootDelta[1], 0.0f);
    EXPECT_EQ(a.previousRoot[1], a.root[1]);
    // low bit 17 (getting up): the delta becomes the new root height less the old one
    animStart(o, ID_GETUP, 0.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(o->position[1], 4.75f + 0.5f);
    EXPECT_FLOAT_EQ(a.root[1], 0.5f);
    // a scale multiplies the root key, high bit 41 refuses it
    animStart(o, ID_STAND, 0.0f, 1.0f, 2.0f);
    EXPECT_FLOAT_EQ(a.root[1], 2.0f);
    animSetFlags(ID_STAND, 0, 1u << 9);
    animStart(o, ID_STAND, 0.0f, 1.0f, 2.0f);
    EXPECT_FLOAT_EQ(a.root[1], 1.0f);
}

TEST_F(AnimPlayFixture, BlendedStartsCopyBOnlyForAnotherIdAndDropLoopingBit9Starts) {
    PropRecord* o = makeObject();
    ModelInstance* in = inst(o);
    animPlay(o, ID_WALK, 0.0f, 1.0f);
    animPlay(o, ID_STAND, 0.2f, 1.0f);
    EXPECT_EQ(in->trackA.animId, u32(ID_WALK));
    EXPECT_EQ(in->trackB.animId, u32(ID_STAND));
    in->trackB.time = 0.05f;
    animPlay(o, ID_GETUP, 0.3f, 1.0f);  // B held stand: it moves into A
    EXPECT_EQ(in->trackA.animId, u32(ID_STAND));
    EXPECT_FLOAT_EQ(in->trackA.time, 0.05f);
    EXPECT_EQ(in->trackB.animId, u32(ID_GETUP));
    animPlay(o, ID_GETUP, 0.3f, 1.0f);  // the same id again: A stays
    EXPECT_EQ(in->trackA.animId, u32(ID_STAND));
    // run loops with bit 9: dropped while B holds another animation (getting up has bit 3,
    // so only a forced start gets that far)
    const f32 y = o->position[1];
    EXPECT_EQ(animPlay(o, ID_RUN, 0.2f, 1.0f), 0);
    EXPECT_EQ(animPlayEx(o, ID_RUN, 0.2f, 1.0f, 1), 1);
    EXPECT_EQ(in->trackA.animId, u32(ID_STAND));
    EXPECT_EQ(in->trackB.animId, u32(ID_GETUP));
    EXPECT_FLOAT_EQ(in->blendValue, 0.3f);
    EXPECT_EQ(o->position[1], y);
    // finishing the blend moves B into A
    EXPECT_EQ(animFinishBlend(in), 1);
    EXPECT_EQ(in->trackA.animId, u32(ID_GETUP));
    EXPECT_EQ(in->trackB.animId, 0u);
    EXPECT_EQ(in->blendValue, 0.0f);
    EXPECT_EQ(animFinishBlend(in), 0);
}

TEST_F(AnimPlayFixture, RootHandoverOfRootDrivenAnimations) {
    PropRecord* o = makeObject();
    o->position[0] = 3.0f;
    ModelInstance* in = inst(o);
    animPlay(o, ID_STAND, 0.0f, 1.0f);
    animPlay(o, ID_ROOTMOVE, 0.25f, 1.0f);  // into a root-driven one while blending
    EXPECT_EQ(in->trackA.flags & (ANIMTRACK_ROOT_OFFSET | ANIMTRACK_ROOT_YAW), ANIMTRACK_ROOT_OFFSET | ANIMTRACK_ROOT_YAW);
    EXPECT_FLOAT_EQ(in->trackA.rootOffset[0], 3.0f - in->trackB.root[0]);
    EXPECT_FLOAT_EQ(in->trackA.rootOffset[1], o->position[1] - in->trackB.root[1]);
    // out of it without a floor under the object: only the yaw part when there is a yaw
    animFinishBlend(in);
    in->trackA.flags = 0;
    animPlay(o, ID_STAND, 0.0f, 1.0f);
    EXPECT_EQ(in->trackA.flags & (ANIMTRACK_MOVE_ONCE | ANIMTRACK_YAW_ONCE), 0u);
}

// ---- Speeds, times and queries --------------------------------------------------------------

TEST_F(AnimPlayFixture, SpeedsTimesAndQueries) {
    PropRecord* chr = makeObject(ANIM_OBJ_CHARACTER);
    ModelInstance* in = inst(chr);
    animPlay(chr, ID_WALK, 0.0f, 1.0f);
    animSetTrackSpeed(in, -1.0f, 1);
    EXPECT_EQ(in->trackA.speed, 0.0f);
    animSetSpeed(in, -2.0f);
    EXPECT_EQ(in->trackB.speed, 0.0f);
    PropRecord* prop = makeObject();
    animPlay(prop, ID_WALK, 0.0f, 1.0f);
    animSetSpeed(inst(prop), -2.0f);
    EXPECT_EQ(inst(prop)->trackA.speed, -2.0f);

    const AnimData* walk = animGetData(ID_WALK);
    AnimTrack& a = in->trackA;
    animSetTrackTime(&a, 5.0f);
    EXPECT_FLOAT_EQ(a.time, walk->duration);
    animSetTrackTime(&a, -1.0f);
    EXPECT_EQ(a.time, 0.0f);
    animJumpToKey(in, 3);
    EXPECT_FLOAT_EQ(a.time, 12 * ANIM_FRAME_SECONDS);
    EXPECT_EQ(animKeyIndexA(in), 3);
    EXPECT_EQ(animKeyIndexOf(in, ID_WALK), 3);
    EXPECT_EQ(animKeyIndexOf(in, ID_RUN), -1);
    i32 cur = -1, prev = -1;
    animTrackFrames(&a, &cur, &prev);
    EXPECT_EQ(cur, 12);
    EXPECT_NEAR(animProgressA(in), 12.0f / 60.0f, 1e-5f);
    EXPECT_NEAR(animProgress(chr), 12.0f / 60.0f, 1e-5f);
    animJumpToKey(in, 99);
    EXPECT_FLOAT_EQ(a.time, walk->duration);
    EXPECT_EQ(animIsNearEnd(in, 0.1f), 1);
    animJumpToKey(in, 0);
    EXPECT_EQ(a.time, 0.0f);
    EXPECT_EQ(animIsNearEnd(in, 0.1f), 0);

    animTrackReset(&a, 0.5f, 2.0f);
    f32 root[3];
    animRootAt(walk, 0.5f, 2.0f, root);
    EXPECT_FLOAT_EQ(a.root[2], root[2]);
    EXPECT_FLOAT_EQ(a.previousRoot[2], root[2]);
    EXPECT_EQ(a.rootDelta[2], 0.0f);

    EXPECT_EQ(animIsPlaying(chr, ID_WALK), 1);
    EXPECT_EQ(animIsCurrent(chr, ID_WALK), 1);
    EXPECT_EQ(animHasFlags(chr, 1, 0), 1);      // looping
    EXPECT_EQ(animHasFlags(chr, 0, 1u << 18), 0);
    EXPECT_EQ(animCurrentClassIs(chr, 1), 1);   // walk is class 1
    EXPECT_EQ(animFindTrack(in, ID_WALK), &in->trackA);
    animPlay(chr, ID_STAND, 0.5f, 1.0f);
    EXPECT_EQ(animIsCurrent(chr, ID_STAND), 1);
    EXPECT_EQ(animTrackBIs(chr, ID_STAND), 1);
    EXPECT_EQ(animIsBlending(in), 1);
    EXPECT_EQ(animIsNearEnd(in, 100.0f), 0);    // never while blending
    in->trackA.endReached = 1;
    EXPECT_EQ(animHasFinished(in), 0);          // B's end-reached while B plays
    EXPECT_EQ(animEndCountA(chr, ID_WALK), 1);
    EXPECT_EQ(animGetScale(nullptr), 1.0f);
    g_chrDouble.modelScale = 1.5f;
    EXPECT_EQ(animGetScale(chr), 1.5f);
    EXPECT_EQ(animGetScale(prop), 1.0f);

    // root travel of a whole animation at the character's scale
    Vector3 t;
    animRootTravel(chr, ID_WALK, &t);
    EXPECT_FLOAT_EQ(t.z, 1.5f * datakit::FIGURE_CYCLE_TRAVEL);
    animRootTravel(prop, ID_WALK, &t);
    EXPECT_FLOAT_EQ(t.z, datakit::FIGURE_CYCLE_TRAVEL);
    f32 dz = 0;
    animLastStepTravel(prop, ID_WALK, nullptr, nullptr, &dz);
    EXPECT_NEAR(dz, 4.0f / 60.0f, 1e-6f);
    f32 start = -1, end = -1, frames = -1;
    animRootRange(prop, 2, &start, &end, &frames);
    EXPECT_EQ(start, 0.0f);
    EXPECT_FLOAT_EQ(end, 1.0f);
    EXPECT_EQ(frames, 61.0f);
    prop->yaw = 33.0f;
    EXPECT_EQ(animRootYawHalfway(prop), 33.0f);  // no yaw table
}

TEST_F(AnimPlayFixture, SyncedPartnerAndLinks) {
    PropRecord* o = makeObject();
    ASSERT_EQ(animPlaySynced(o, ID_WALK, ID_RUN, 0.5f, 0.0f, 1.0f), 1);
    AnimTrack& a = inst(o)->trackA;
    EXPECT_TRUE(a.flags & ANIMTRACK_SYNCED);
    EXPECT_EQ(a.partnerAnimId, u32(ID_RUN));
    EXPECT_EQ(animGetSyncParam(o), 0.5f);
    animSyncTrackParam(o, 0.75f);
    EXPECT_EQ(a.partnerWeight, 0.75f);
    animLinkPartner(&a, ID_STAND, 1.0f);        // refused while synced
    EXPECT_FALSE(a.flags & ANIMTRACK_ATTACHED);
    animAttachSync(o, &a, 0, 0.0f);
    EXPECT_EQ(a.flags & ANIMTRACK_SYNCED, 0u);
    EXPECT_EQ(animGetSyncParam(o), 0.0f);
    animLinkPartner(&a, ID_STAND, 0.4f);
    EXPECT_EQ(animLinkWeight(&a), 0.4f);
    animSetLinkWeight(&a, 0.6f);
    EXPECT_EQ(animLinkWeight(&a), 0.6f);
    animLinkPartner(&a, 0, 0.0f);
    EXPECT_EQ(animLinkWeight(&a), 0.0f);
    animSetLinkWeight(&a, 0.9f);
    EXPECT_EQ(a.partnerWeight, 0.0f);
}

// ---- Markers ------------------------------------------------------------------------------

TEST_F(AnimPlayFixture, MarkerSpansAndQueries) {
    struct Span { i32 m, c, p, crossed; } spans[] = {
        {10, 10, 9, 1}, {9, 10, 9, 0}, {11, 10, 9, 0}, {5, 10, 10, 0},   // p < m <= c
        {0, 2, 58, 1}, {59, 2, 58, 1}, {58, 2, 58, 0}, {2, 2, 58, 1}, {3, 2, 58, 0},  // wrapped
    };
    for (const Span& s : spans) EXPECT_EQ(animMarkerInSpan(s.m, s.c, s.p), s.crossed) << s.m << " " << s.c << " " << s.p;

    EXPECT_EQ(animMarkerFrame(ID_WALK, 2, 1), 10);
    EXPECT_EQ(animMarkerFrame(ID_WALK, 2, 2), 40);
    EXPECT_EQ(animMarkerFrame(ID_WALK, 2, 3), -1);
    EXPECT_EQ(animMarkerFrame(ID_WALK, 2, 0), -1);
    EXPECT_EQ(animMarkerFrame(ID_WALK, 2, -4), -1);
    EXPECT_EQ(animMarkerFrame(ID_WALK, 256, 1), -1);
    EXPECT_EQ(animMarkerFrame(ID_STAND, 2, 1), -1);

    PropRecord* o = makeObject();
    animPlay(o, ID_WALK, 0.0f, 1.0f);
    AnimTrack& a = inst(o)->trackA;
    a.previousTime = 9.5f * ANIM_FRAME_SECONDS;   // frame 9
    a.time = 10.5f * ANIM_FRAME_SECONDS;          // frame 10
    EXPECT_EQ(animMarkerCrossed(o, 2, 1), 1);
    EXPECT_EQ(animMarkerCrossed(o, 2, 2), 0);
    EXPECT_EQ(animMarkerCrossed(o, 2, 0), 0);
    EXPECT_EQ(animMarkerPassed(o, 2), 1);
    EXPECT_EQ(animMarkerReached(o, 2, 1), 1);
    EXPECT_EQ(animMarkerReached(o, 2, 2), 0);
    EXPECT_EQ(animMarkerReached(o, 2, 3), -1);
    EXPECT_EQ(animHasMarkers(o), 1);
    EXPECT_EQ(animHasMarkerMask(o, 2), 1);
    EXPECT_EQ(animHasMarkerMask(o, 1), 0);
    EXPECT_EQ(animCurrentFrame(o), 10);
    // a window from the first to the second mask-2 marker, entered in this update
    i32 crossed = -1;
    EXPECT_EQ(animMarkerWindow(o, 2, 2, &crossed), 0);   // start and end are the same markers: empty
    animSetFlags(ID_WALK, animGetFlags(ID_WALK) & 0xffffffffu, animGetFlags(ID_WALK) >> 32);
    AnimMarkerList* list = animGetMarkers(ID_WALK);
    list->markers[1].mask = 64;                          // 10: start (2), 40: end (64)
    EXPECT_EQ(animMarkerWindow(o, 2, 64, &crossed), 1);
    EXPECT_EQ(crossed, 1);
    EXPECT_EQ(animMarkerWindow(o, 2, 128, &crossed), 0);  // no end marker
    // standing still crosses nothing
    a.previousTime = a.time;
    EXPECT_EQ(animMarkerPassed(o, 2), 0);
    // without a marker list
    animPlay(o, ID_STAND, 0.0f, 1.0f);
    EXPECT_EQ(animMarkerReached(o, 2, 1), -1);
    EXPECT_EQ(animHasMarkers(o), 0);
    EXPECT_EQ(animOverlayMarkerReached(inst(o), 2, 1), 0);
}

}  // namespace
