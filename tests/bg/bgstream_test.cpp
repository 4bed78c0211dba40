// Block streaming: the kit's block files read at level start, frame by frame in row order,
// paused, disabled, and a read that fails.
#include "bg/bgtest.h"

#include "game/game.h"
#include "host/result.h"
#include "model/ob.h"

namespace {

constexpr i32 LEVEL = 10;

class BgStream : public BgFixture {
protected:
    void SetUp() override {
        BgFixture::SetUp();
        savedLevel_ = g_gameRunningLevel;
        g_gameRunningLevel = LEVEL;
    }
    void TearDown() override {
        g_gameRunningLevel = savedLevel_;
        BgFixture::TearDown();
    }
    // The row level with its drawn geometry in two blocks: rooms 1 to 3 in block 0, room 4
    // in block 1; each block keeps the other resident.
    void loadStreamed(u32 block0Models = 0) {
        datakit::BgLevelDesc level = bgTestRowLevel();
        std::vector<datakit::BgBlockModel> blocks[2];
        for (size_t i = 0; i < level.rooms.size(); ++i) {
            blocks[i < 3 ? 0 : 1].push_back({level.rooms[i].model, static_cast<int>(i) + 1});
            for (auto& pass : level.rooms[i].model.parts[0].passes) pass.clear();
        }
        level.hasBlocks = true;
        level.blockTable.blocks = 2;
        level.blockTable.home = {0, 0, 0, 0, 1};
        level.blockTable.rows = {{0, 1, -1, -1, -1, -1}, {1, 0, -1, -1, -1, -1}};
        for (int b = 0; b < 2; ++b) {
            char name[FILE_PATH_SIZE];
            bgBlockFileName(name, sizeof name, LEVEL, b);
            Bytes bytes = datakit::writeBgBlock(blocks[b]);
            if (b == 0 && block0Models) std::memcpy(&bytes[4], &block0Models, 4);
            put(name, bytes);
        }
        load(level);
    }
    static bool resident(i32 room) { return !(bgRoomGet(room)->flags & ROOM_FLAG_NOT_RESIDENT); }
    // One frame of the streaming service.
    void frame() {
        fileStreamService();
        bgStreamUpdate();
    }
    i32 savedLevel_ = 0;
};

TEST_F(BgStream, RoomsWaitForTheirBlocksThenDrawAndLetTheWalkThrough) {
    loadStreamed();
    ASSERT_TRUE(bgStreamIsOn());
    for (i32 r = 1; r <= 4; ++r) EXPECT_FALSE(resident(r)) << r;
    EXPECT_FALSE(obPart(bgRoomGet(1)->model, 0)->batches[0]);
    look({2, 2.5f, 5}, {30, 2, 5});
    EXPECT_EQ(depths(), (std::vector<i32>{0, -1, -1, -1})) << "no portal of a missing room is crossed";
    bgStreamBlockPrecacheLevel();
    for (i32 r = 1; r <= 4; ++r) EXPECT_TRUE(resident(r)) << r;
    EXPECT_EQ(bgStreamIsBlockReady(0), 1);
    EXPECT_EQ(bgStreamIsBlockReady(1), 1);
    EXPECT_TRUE(obPart(bgRoomGet(4)->model, 0)->batches[0]);
    look({2, 2.5f, 5}, {30, 2, 5});
    EXPECT_EQ(depths(), (std::vector<i32>{0, 1, 2, 3}));
}

TEST_F(BgStream, CameraZeroReadsItsRowInOrderOneBlockPerRead) {
    loadStreamed();
    look({2, 2.5f, 5}, {30, 2, 5});
    frame();
    EXPECT_EQ(bgStreamIsBusy(), 1);
    EXPECT_EQ(bgStreamIsBlockLoaded(0), 1);
    EXPECT_EQ(bgStreamIsBlockLoaded(1), 0) << "one read at a time";
    EXPECT_NE(cam->flags & 0x100000u, 0u);
    i32 frames = 0;
    while (!bgStreamIsBlockReady(1) && frames < 50) {
        frame();
        ++frames;
        if (bgStreamIsBlockReady(0) == 0) {
            EXPECT_EQ(bgStreamIsBlockLoaded(1), 0);
        }
    }
    EXPECT_LT(frames, 50);
    EXPECT_EQ(bgStreamIsBlockReady(0), 1);
    EXPECT_TRUE(resident(1));
    EXPECT_TRUE(resident(4));
    frame();
    EXPECT_EQ(cam->flags & 0x100000u, 0u) << "nothing left to read";
    EXPECT_EQ(bgStreamIsBlockAlive(0), 1);
}

TEST_F(BgStream, PausedTouchesButReadsNothingAndDisabledBlocksAreLeftAlone) {
    loadStreamed();
    look({2, 2.5f, 5}, {30, 2, 5});
    bgStreamSetPaused(1);
    frame();
    EXPECT_EQ(bgStreamIsBusy(), 0);
    EXPECT_EQ(bgStreamIsBlockAlive(0), 1) << "touched while paused";
    bgStreamSetPaused(0);
    bgStreamEnableBlock(0, 0);
    bgStreamEnableBlock(1, 0);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(bgStreamIsBlockLoaded(0), 0);
    EXPECT_EQ(bgStreamIsBlockLoaded(1), 0);
    bgStreamEnableBlock(1, 1);
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(bgStreamIsBlockReady(1), 1);
    EXPECT_EQ(bgStreamIsBlockLoaded(0), 0);
}

TEST_F(BgStream, AFailedReadMarksTheBlockAndTheLevelGoesOn) {
    loadStreamed();
    look({2, 2.5f, 5}, {30, 2, 5});
    frame();
    ASSERT_EQ(bgStreamIsBusy(), 1);
    hostFileNullSetReadFault(HOST_FILE_NULL_READ_FAIL, HOST_ERROR_READ_FAULT);
    for (int i = 0; i < 5 && bgStreamIsBusy(); ++i) frame();
    hostFileNullSetReadFault(HOST_FILE_NULL_READ_NORMAL, 0);
    EXPECT_EQ(bgStreamIsBlockFailed(0), 1);
    EXPECT_EQ(bgStreamIsBlockLoaded(0), 0);
    EXPECT_EQ(bgStreamIsBlockReady(0), 0);
    EXPECT_NE(logText().find("block 0 could not be read"), std::string::npos);
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_FALSE(resident(1)) << "never used as loaded";
    EXPECT_EQ(bgStreamIsBlockLoaded(0), 0) << "not read again";
    EXPECT_EQ(bgStreamIsBlockReady(1), 1) << "the rest of the row still streams";
    EXPECT_TRUE(resident(4));
}

TEST_F(BgStream, ABlockNamingMoreModelsThanItHoldsIsRefused) {
    loadStreamed(100000);
    bgStreamBlockPrecacheLevel();
    EXPECT_NE(logText().find("block 0 names 100000 models"), std::string::npos);
    EXPECT_EQ(bgStreamIsBlockFailed(0), 1);
    EXPECT_EQ(bgStreamIsBlockReady(0), 0);
    for (i32 r = 1; r <= 3; ++r) EXPECT_FALSE(resident(r)) << r;
    EXPECT_TRUE(resident(4));
}

TEST_F(BgStream, ZoneRowsTakeAtMostSixBlocks) {
    loadStreamed();
    for (i32 b : {5, 6, 7, 8, 9}) bgZoneAddBlock(0, b);
    bgZoneAddBlock(0, 1);   // already there
    bgZoneAddBlock(0, 10);  // the row is full
    look({2, 2.5f, 5}, {30, 2, 5});
    frame();
    const i32* wanted = bgStreamWanted();
    EXPECT_EQ(wanted[0], 1);
    EXPECT_EQ(wanted[1], 1);
    EXPECT_EQ(wanted[10], 0);
}

}  // namespace
