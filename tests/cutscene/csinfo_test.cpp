/*
 * Checks how a cutscene's keyword text becomes a CsInfo record, and how frames of a streamed
 * cutscene are found, clamped and interpolated. The text tests parse a string into one shared
 * record, then check it together with query functions that take no record and answer from what the
 * last parse left behind. The stream tests first build and open a cutscene pak and a stream pak,
 * and only then parse a text naming the stream, after which the frame lookups work. Times are
 * frame numbers times 0.01665 seconds.
 */
#include <cstring>
#include <string>

#include "anim/animtest.h"
#include "cutscene/csanim.h"
#include "cutscene/cscamera.h"
#include "datakit/cutscene.h"

namespace {
// Shared by all the tests here, so a test must call read before it looks at the record.
CsInfo g_info;

// The default name has to agree with the root that CsStreamTest::build uses for its pak entries,
// or the stream named in the text would not be found.
void read(const std::string& text, const char* name = "x0") {
    const std::string root = datakit::cutsceneRoot(name);
    csinfoRead(&g_info, text.data(), static_cast<u32>(text.size()), name, root.c_str());
}
}  // namespace

class CsInfoTest : public AnimFixture {};

TEST_F(CsInfoTest, StreamedActorsTakeIdsFromFiveAndTheFramesSetTheirWindow) {
    // No stream file is in any pak: the ids are given all the same, nothing is loaded.
    read("STREAM 1 x0_s.raw FRAMES 601 CAMERA cam.raw CHR x0_hero_chr.raw hero\n"
         "ANIM a.raw x0_hero_chr.raw THIS ANIM b.raw NONE hero BOGUS 7 ANIMATION c.raw NONE THIS");
    EXPECT_EQ(g_info.frames, 601);
    // CAMERA, the two ANIM entries and ANIMATION make the four actors, in that order. CHR only
    // declares a model, and the unknown BOGUS with its 7 is skipped without disturbing what
    // follows.
    ASSERT_EQ(g_info.actorCount, 4u);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(g_info.actors[i].animId, 5 + i);
        EXPECT_EQ(g_info.actors[i].start, 0.0f);
        EXPECT_FLOAT_EQ(g_info.actors[i].end, 601 * 0.01665f);
    }
    EXPECT_EQ(g_info.actors[0].model.get(), nullptr);  // the camera has no model
    EXPECT_NE(g_info.actors[1].model.get(), nullptr);  // the character's model actor
    EXPECT_EQ(g_info.actors[2].model.get(), nullptr);  // NONE: only drives time
    EXPECT_EQ(g_info.actors[1].lightSource, -1);       // THIS
    EXPECT_EQ(g_info.actors[2].lightSource, 1);        // "hero": x0_hero_chr.raw's first actor
    EXPECT_EQ(g_info.fadeLength, 0.5f);
    EXPECT_EQ(g_info.endMargin, 0.5f);
    i32 n;
    const CsModelEntry* m = csinfoModels(&n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(csinfoModelLookup(m, n, "x0_hero_chr.raw"), 0);
    EXPECT_EQ(csinfoModelLookup(m, n, "x0_other_chr.raw"), -1);
}

TEST_F(CsInfoTest, KeywordsMatchOnTheirFirstLettersAndNamesKeepTheirDots) {
    read("FRAMESX 10 CAMERAS cam_a.b.raw PROPS x0_box_prop.raw box ANIM a.raw x0_box_prop.raw THIS");
    EXPECT_EQ(g_info.frames, 10);
    EXPECT_EQ(g_info.actorCount, 2u);
    i32 n;
    const CsModelEntry* m = csinfoModels(&n);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(m[0].name, "x0_box_prop.raw");
    EXPECT_EQ(m[0].kind, CS_MODEL_PROP);
    // The camera takes actor 0, so the ANIM that uses the prop is actor 1.
    EXPECT_EQ(m[0].firstActor, 1);
}

TEST_F(CsInfoTest, ActorsPastThirtyAreRefusedSoTheBindPoseIdsStay) {
    std::string text = "FRAMES 5";
    for (int i = 0; i < 40; ++i) text += " ANIM a" + std::to_string(i) + ".raw NONE THIS";
    read(text);
    // Ids start at 5, so thirty actors use 5 to 34. The entry after them must stay zero, which
    // shows that the refused actors wrote nothing.
    EXPECT_EQ(g_info.actorCount, 30u);
    EXPECT_EQ(g_info.actors[29].animId, 34u);
    EXPECT_EQ(g_info.actors[30].animId, 0u);
}

TEST_F(CsInfoTest, AnActorsFrameRangesAndLoopLengthComeFromTheLinesAfterItsAnim) {
    datakit::CsInfoIn in;
    in.frames = 100;
    in.anims = {{"a.raw", "NONE", "THIS"}, {"b.raw", "NONE", "THIS"}};
    // Only a.raw gets ranges and a loop length here; b.raw gets its range from the RANGES line
    // appended after the generated text, because such lines apply to the latest actor.
    in.animFrames = {{{{10, 20}, {40, 50}}, 30}};
    // The second actor's count promises more pairs than the file holds; a reversed pair and
    // lines before any actor are dropped.
    read("RANGES 1 0 5 LOOP 4 " + datakit::writeCsInfoText(in) + "RANGES 99 1 2 8 3 ");
    ASSERT_EQ(g_info.actorCount, 2u);
    // A range is shown one frame beyond both ends: 10 to 20 covers 9 to 21, and 1 to 2 covers 0 to
    // 3. Frame 8 of actor 1 is hidden because the reversed pair 8 3 was dropped. Indices without
    // an actor, 5 and -1, count as shown.
    const struct {
        i32 actor, frame;
        bool shown;
    } cases[] = {{0, 8, false}, {0, 9, true},  {0, 21, true}, {0, 22, false}, {0, 30, false},
                 {0, 39, true}, {0, 51, true}, {0, 52, false}, {1, 0, true},  {1, 3, true},
                 {1, 4, false}, {1, 8, false}, {5, 70, true}, {-1, 0, true}};
    for (const auto& c : cases) EXPECT_EQ(csinfoActorShownAt(c.actor, c.frame), c.shown) << c.actor << " at " << c.frame;
    EXPECT_NEAR(csinfoActorLoopTime(0, 0.6f), 0.6f - 30 * 0.01665f, 1e-5f) << "30 frames: 0.4995 s";
    // Whole loops are taken off: 2.1 s holds four of 0.4995 s, 1.998 s together, which leaves
    // 0.102 s.
    EXPECT_NEAR(csinfoActorLoopTime(0, 2.1f), 2.1f - 4 * 30 * 0.01665f, 1e-5f);
    EXPECT_EQ(csinfoActorLoopTime(1, 2.1f), 2.1f) << "no loop length";
    // A negative loop length counts as none, so the time comes back unchanged.
    read("FRAMES 5 ANIM a.raw NONE THIS LOOP -3");
    EXPECT_EQ(csinfoActorLoopTime(0, 2.1f), 2.1f);
    EXPECT_TRUE(csinfoActorShownAt(0, 1000)) << "a new file forgets the ranges";
}

TEST_F(CsInfoTest, PreloadNamesAreCappedAtThirty) {
    std::string text;
    for (int i = 0; i < 35; ++i) text += "PROP p" + std::to_string(i) + ".raw n ";
    const std::string root = datakit::cutsceneRoot("x0");
    csinfoPreload(text.data(), static_cast<u32>(text.size()), root.c_str());
    EXPECT_EQ(csinfoPreloadCount(), 30);
    EXPECT_EQ(std::string(csinfoPreloadName(0)), root + "p0.raw");
    EXPECT_EQ(csinfoPreloadName(30), nullptr);
}

TEST_F(CsInfoTest, FlowRowHelpersAnswerOutsideTheTable) {
    EXPECT_EQ(csFlowKind(45), -1);
    EXPECT_EQ(csFlowKind(-1), -1);
    // A name that is not found gives 10000, not the -1 that the other row helpers return.
    EXPECT_EQ(csFlowFindRow("no such cutscene"), 10000);
    EXPECT_EQ(csTrolleyRow(61), 41);
    EXPECT_EQ(csTrolleyRow(10), -1);
}

// A streamed cutscene: the blob in the cutscene pak, its chunks in the stream pak.
class CsStreamTest : public AnimFixture {
protected:
    datakit::CsStreamIn in;
    // Both paks must be open before the final read, since that call alone sets up the stream the
    // tests then query. The function returns void because ASSERT_GE needs it.
    void build(int frames, int perChunk) {
        in.framesPerChunk = static_cast<uint32_t>(perChunk);
        in.tracksPerFrame = 2;
        for (int f = 0; f < frames; ++f) {
            datakit::CsFrameIn fr;
            // The x position moves by 1 a frame up to 49, then leaps to 1050 at frame 50.
            fr.position[0] = f < 50 ? static_cast<float>(f) : 1000.0f + f;  // a cut at frame 50
            // Holds the frame number, so a looked-up frame tells which one it is.
            fr.fade1 = static_cast<float>(f);
            fr.tracks = {{{1, 0, 0, 0.5f, 0, 1}}, {{0, 1, 0, static_cast<float>(f), 0, 0}}};
            in.frames.push_back(fr);
        }
        const std::string root = datakit::cutsceneRoot("x0");
        datakit::PakWriter pak;
        pak.add(root + "x0_s.raw", datakit::writeCutsceneBlob(in));
        pak.addText(root + "csinfo.txt", "STREAM 1 x0_s.raw FRAMES " + std::to_string(frames) + " CAMERA cam.raw");
        ASSERT_GE(openPak("pak/x0.pak", pak), 0);
        datakit::PakWriter stream;
        stream.add(root + "x0_s.raw", datakit::writeCutsceneStream(in), true);
        put("pak/x0_s.raw.pak", stream.build());
        ASSERT_GE(packfileOpen("pak/x0_s.raw.pak", 0, MEM_LOCAL), 0);
        const std::string text = "STREAM 1 x0_s.raw FRAMES " + std::to_string(frames) + " CAMERA cam.raw";
        read(text);
    }
    void TearDown() override {
        csanimCloseStream();
        AnimFixture::TearDown();
    }
};

TEST_F(CsStreamTest, TheFirstTwelveChunksAreReadAndFramesAreClamped) {
    build(20 * 8, 8);  // 20 chunks
    ASSERT_EQ(g_info.streamed, 1u);
    EXPECT_EQ(csanimStreamFrames(), 160);
    for (i32 i = 0; i < 12; ++i) EXPECT_EQ(csanimRingChunk(i), i);
    // Frame 40 lies in chunk 5, which is loaded; frame 150 further down lies in chunk 18, beyond
    // the twelve read.
    const CsCameraFrame* f = csCameraFrame(40);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->fade1, 40.0f);
    EXPECT_EQ(f->rotation[3], 1.0f);
    // A frame whose chunk is not in the ring gives frame 0's data.
    const CsCameraFrame* later = csCameraFrame(150);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->fade1, 0.0f);
    EXPECT_EQ(csCameraFrame(-5)->fade1, 0.0f);
}

TEST_F(CsStreamTest, AShortStreamReadsOnlyItsChunks) {
    build(3 * 8, 8);
    EXPECT_EQ(csanimRingChunk(2), 2);
    EXPECT_EQ(csanimRingChunk(3), -1);
    const CsCameraFrame* f = csCameraFrame(1000);  // clamped to the last frame
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->fade1, 23.0f);
}

TEST_F(CsStreamTest, TracksAndTheCameraSampleComeFromTheFrame) {
    build(32, 16);
    // Track numbers count from 1: number 2 is the second record built for the frame, and 3 exceeds
    // the two tracks per frame, hence null.
    const CsTrackRecord* t = csTrackRecord(&g_info, 0, 20, 2);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->direction[1], 1.0f);
    EXPECT_EQ(t->value[0], 20.0f);
    EXPECT_EQ(csTrackRecord(&g_info, 0, 20, 3), nullptr);
    f32 f1, f2, e;
    u32 c, c2;
    // Half-way between frames 10 and 11 the fade is interpolated.
    csCameraSample(10.5f * 0.01665f, &f1, &f2, &c, &c2, &e);
    EXPECT_NEAR(f1, 10.5f, 1e-3f);
}

TEST_F(CsStreamTest, TheCutTestSeesTheJumpButNotTheLastTenFrames) {
    build(64, 16);
    // The cut is reported on the frame before the jump, so 49 gives 1 and 48 gives 0. With a
    // length of 58, frame 49 has only 9 frames left and the same jump is ignored.
    struct Case {
        i32 frame, frames;
        u32 cut;
    } cases[] = {{49, 64, 1}, {48, 64, 0}, {0, 64, 0}, {49, 58, 0}};
    for (const Case& k : cases) {
        // A local record changes the length the test sees while the 64-frame stream stays as
        // built.
        CsInfo info{};
        info.frame = k.frame;
        info.frames = k.frames;
        info.time = static_cast<f32>(k.frame) * 0.01665f;
        EXPECT_EQ(csCameraIsCut(&info), k.cut) << k.frame << " of " << k.frames;
    }
}
