// The cutscene pak of a flow row: opened whole for a new level, read into stream blocks for
// a restart of the same level.
#include <string>

#include "anim/animtest.h"
#include "cutscene/csanim.h"
#include "cutscene/cscamera.h"
#include "cutscene/cutscene.h"
#include "datakit/cutscene.h"

namespace {
constexpr u32 BLOCK = 64 * 1024;
constexpr u32 BLOCKS = 4;

// Row 0: "a0start" in "pak/csa/s".
class CsPakTest : public AnimFixture {
protected:
    datakit::CsInfoIn info;
    datakit::CsStreamIn stream;
    u8* poolBase = nullptr;

    void SetUp() override {
        AnimFixture::SetUp();
        g_gameSetupCurrent.flowRow = 0;
        info.stream = "a0start_s.raw";
        info.frames = 48;
        info.camera = "cam.raw";
        info.anims = {{"a.raw", "NONE", "THIS"}};
        stream.framesPerChunk = 16;
        for (int f = 0; f < 48; ++f) {
            datakit::CsFrameIn fr;
            fr.fade1 = static_cast<float>(f);
            stream.frames.push_back(fr);
        }
        memstreamblockCreate(BLOCKS, BLOCK);
        // Where the pool starts: a run of every block lands on the first.
        void* p = nullptr;
        ASSERT_EQ(memstreamblockAllocRun(&p, nullptr, 0, BLOCKS), 0);
        poolBase = static_cast<u8*>(p);
        memstreamblockFree(p);
        for (u32 i = 1; i < BLOCKS; ++i) memstreamblockFree(poolBase + i * BLOCK);
    }
    void TearDown() override {
        csanimCloseStream();
        csinfoClosePaks();
        g_gameRestart = 0;
        memstreamblockReset();
        AnimFixture::TearDown();
    }
    void writePaks(const datakit::CsFiles& extra = {}) {
        put("pak/csa/s/a0start.pak", datakit::writeCutscenePak("a0start", info, &stream, extra));
        put("pak/csa/s/a0start_s.raw.pak", datakit::writeCutsceneStreamPak("a0start", info, stream));
    }
    bool inPool(const void* p) const {
        const u8* b = static_cast<const u8*>(p);
        return b >= poolBase && b < poolBase + (BLOCKS - 1) * BLOCK;
    }
};

TEST_F(CsPakTest, ARestartReopensThePakFromStreamBlocks) {
    writePaks();
    g_gameRestart = 1;
    cutscenePakOpen();
    ASSERT_EQ(csinfoPakMissing(), 0) << logText();
    EXPECT_TRUE(cutsceneFromStreamBlocks());
    const std::string root = datakit::cutsceneRoot("a0start");
    EXPECT_TRUE(inPool(packfileGetMemoryPtr((root + "csinfo.txt").c_str())));
    // All blocks but one are taken: one is left, a run of two is not.
    void* p = nullptr;
    EXPECT_EQ(memstreamblockAllocRun(&p, nullptr, 0, 2), -1);
    EXPECT_EQ(memstreamblockAlloc(&p, nullptr, 0), static_cast<i32>(BLOCKS - 1));
    memstreamblockFree(p);

    // The record reads from it, and the stream's ring lies in the room after the pak.
    CsInfo* record = csinfoCurrent(1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->frames, 48);
    EXPECT_EQ(record->streamed, 1u);
    const CsCameraFrame* f = csCameraFrame(20);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->fade1, 20.0f);
    EXPECT_TRUE(inPool(f));
    EXPECT_GT(reinterpret_cast<const u8*>(f), static_cast<const u8*>(packfileGetMemoryPtr((root + "csinfo.txt").c_str())));

    // The level end gives the blocks back.
    csanimCloseStream();
    csinfoClosePaks();
    EXPECT_FALSE(cutsceneFromStreamBlocks());
    EXPECT_EQ(memstreamblockAllocRun(&p, nullptr, 0, BLOCKS), 0);
}

TEST_F(CsPakTest, StreamSpaceIsTakenInSixtyFourByteStepsUntilItRunsOut) {
    writePaks();
    g_gameRestart = 1;
    cutscenePakOpen();
    ASSERT_TRUE(cutsceneFromStreamBlocks());
    u8* a = cutsceneStreamSpace(1);
    u8* b = cutsceneStreamSpace(100);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b - a, 64);
    EXPECT_EQ(cutsceneStreamSpace((BLOCKS - 1) * BLOCK), nullptr);
}

TEST_F(CsPakTest, APakLargerThanTheStreamBlocksFailsItsOpenOnARestart) {
    writePaks({{"big.raw", std::vector<uint8_t>((BLOCKS - 1) * BLOCK, 7)}});
    g_gameRestart = 1;
    cutscenePakOpen();
    EXPECT_EQ(csinfoPakMissing(), 1);
    EXPECT_FALSE(cutsceneFromStreamBlocks());
    EXPECT_NE(logText().find("is larger than the stream blocks"), std::string::npos);
    void* p = nullptr;
    EXPECT_EQ(memstreamblockAllocRun(&p, nullptr, 0, BLOCKS), 0);  // nothing was taken

    // A new level opens the same pak whole.
    g_gameRestart = 0;
    cutscenePakOpen();
    EXPECT_EQ(csinfoPakMissing(), 0);
    EXPECT_FALSE(cutsceneFromStreamBlocks());
}

TEST_F(CsPakTest, AMissingPakIsReportedAndTheStreamPakIsKept) {
    cutscenePakOpen();
    EXPECT_EQ(csinfoPakMissing(), 1);
    writePaks();
    cutscenePakOpen();
    EXPECT_EQ(csinfoPakMissing(), 0);
    EXPECT_STREQ(csinfoStreamPak(), "pak/csa/s/a0start_s.raw.pak");
    EXPECT_GE(csinfoStreamPakSlot(), 0);
}
}  // namespace
