// The checkpoint store: the copy primitive's limits, the header and its sections, taking a
// checkpoint twice, the restore flags, an overflowing handler and short sections; the level
// state's tick list and the pad-link section.
#include "boss/flow_fixture.h"

#include "core/mem.h"
#include "game/save.h"
#include "game/saverecords.h"
#include "lv/lvservices.h"
#include "world/pad.h"

#include <cstring>
#include <vector>

namespace {

// Fixture handlers: every slot emptied, the ones a case needs filled; the real ones back after.
class Checkpoint : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        memReset();  // a fresh level: the earlier cases may have filled level memory
        saveLevelReset();
        for (u32 s = 0; s < SAVE_HANDLER_SLOTS; ++s) saveSetHandler(s, nullptr);
        s_words = {};
        s_read.clear();
    }
    void TearDown() override {
        // Dropped while the fixture's handlers are still in place, so that a section written by
        // words() is not left for the real handlers to read.
        saveDiscard();
        for (u32 s = 0; s < SAVE_HANDLER_SLOTS; ++s) saveSetHandler(s, saveDefaultHandler(s));
        FlowTest::TearDown();
    }
    static inline std::vector<u32> s_words;  // what the word handler saves
    static inline std::vector<u32> s_read;   // what it read back
    // One handler for both directions: a non-zero mode writes s_words, mode 0 reads. The read
    // count comes from the present size of s_words and not from the section, so a case can resize
    // it to ask for more than was written. Static, as its data is, because a handler is called
    // without the fixture object.
    static void words(SaveContext* ctx) {
        if (ctx->mode) {
            for (u32& w : s_words) saveField(ctx, &w);
            return;
        }
        for (size_t i = 0; i < s_words.size(); ++i) {
            // A start value that saveField() must overwrite: a word past the section's end has to
            // read as 0, not as 0xDEAD.
            u32 w = 0xDEADu;
            saveField(ctx, &w);
            s_read.push_back(w);
        }
    }
    static void huge(SaveContext* ctx) {
        // Three times half the buffer is one and a half buffers, so this overflows wherever its
        // section starts. The block is static to keep it off the stack.
        static u8 block[SAVE_BUFFER_SIZE / 2];
        for (i32 i = 0; i < 3; ++i) ctx->cursor = saveSync(ctx, block, sizeof block, block, sizeof block);
    }
};

TEST_F(Checkpoint, SyncCopiesBothWaysCountsWithoutACursorAndStopsAtItsLimits) {
    u8 stream[16];
    std::memset(stream, 0xEE, sizeof stream);
    const u8 seven[7] = {1, 2, 3, 4, 5, 6, 7};
    SaveContext save = {1, stream, 0, 8, 0};
    save.cursor = saveSync(&save, seven, 7, nullptr, 0);
    EXPECT_EQ(save.bytes, 7u);
    EXPECT_EQ(std::memcmp(stream, seven, 7), 0);
    // The copy is refused whole: one of the two bytes would still fit, yet stream[7] keeps its
    // 0xEE.
    save.cursor = saveSync(&save, seven, 2, nullptr, 0);  // 9 > 8: refused
    EXPECT_EQ(save.fault, SAVE_FAULT_OVERFLOW);
    EXPECT_EQ(save.bytes, 7u);
    EXPECT_EQ(stream[7], 0xEE) << "nothing written past the capacity";

    SaveContext count = {1, nullptr, 0, 4, 0};
    saveSync(&count, seven, 7, nullptr, 0);
    EXPECT_EQ(count.bytes, 7u) << "a null cursor only counts";
    EXPECT_EQ(count.fault, 0u);

    SaveContext restore = {0, stream, 7, 7, 0};
    u8 back[4];
    restore.cursor = saveSync(&restore, nullptr, 0, back, 4);
    EXPECT_EQ(std::memcmp(back, seven, 4), 0);
    u32 tail = 0xFFFFFFFFu;
    // Bytes 5, 6 and 7 fill the low end and the top byte becomes 0 despite the 0xFF before, giving
    // 0x00070605 on a little-endian machine.
    restore.cursor = saveSync(&restore, nullptr, 0, &tail, 4);  // 3 bytes left of 4
    EXPECT_EQ(tail, 0x070605u) << "what is left, then zeros";
    EXPECT_TRUE(saveExhausted(&restore));
    EXPECT_EQ(restore.bytes, 0u);
    EXPECT_EQ(restore.cursor, stream + 7);
}

TEST_F(Checkpoint, CountsAreBoundedByWhatTheSectionCanHold) {
    u8 stream[12];
    const u32 corrupt = 0xFFFFFFF0u;
    std::memcpy(stream, &corrupt, 4);
    SaveContext ctx = {0, stream, 12, 12, 0};
    // The stored count claims 0xFFFFFFF0 elements; 12 bytes less 4 for the count leave 8, room for
    // two of 4 bytes, so 2 is returned.
    EXPECT_EQ(saveReadCount(&ctx, 4), 2u);
    SaveContext counted = {1, stream, 0, 12, 0};
    u8* reserved = saveReserveCount(&counted);
    EXPECT_EQ(counted.bytes, 4u);
    saveWriteCount(reserved, 3);
    u32 n;
    std::memcpy(&n, stream, 4);
    EXPECT_EQ(n, 3u);
}

TEST_F(Checkpoint, TheSecondCheckpointReplacesTheFirstAndRestoresAsOftenAsAsked) {
    saveSetHandler(4, words);
    s_words = {1, 2, 3};
    EXPECT_EQ(saveTakeCheckpoint(), 1u);
    s_words = {7, 8};
    EXPECT_EQ(saveTakeCheckpoint(), 1u);
    const CheckpointHeader* h = saveGetHeader();
    // Two words of 4 bytes; had the second checkpoint been appended to the first, this would be 12
    // + 8 = 20.
    EXPECT_EQ(h->size, 8u);
    EXPECT_EQ(h->sections[4].offset, 0u);
    EXPECT_EQ(h->sections[4].bytes, 8u);
    for (u32 s = 0; s < SAVE_HANDLER_SLOTS; ++s) {
        if (s != 4) {
            EXPECT_EQ(h->sections[s].bytes, 0u) << s;
        }
    }

    EXPECT_EQ(saveRestoreSection(4), 0u) << "no restore under way";
    EXPECT_TRUE(s_read.empty());
    saveBeginRestore();
    EXPECT_EQ(saveHasCheckpoint(), 1u);
    EXPECT_EQ(saveRestoreSection(4), 1u);
    // A second call starts the section over, or it would add two zeros to s_read instead of 7 and
    // 8.
    EXPECT_EQ(saveRestoreSection(4), 1u);
    saveEndRestore();
    EXPECT_EQ(s_read, (std::vector<u32>{7, 8, 7, 8}));
    EXPECT_EQ(saveCanRestore(1), 1u) << "the checkpoint stays valid";
    EXPECT_EQ(saveCanRestore(0), 0u);
    EXPECT_EQ(saveCanRestore(2), 0u);
}

TEST_F(Checkpoint, TheRestoringFlagHoldsOnlyDuringARestore) {
    // Ignored outside a restore; saveBeginRestore() does not raise the flag either, it only lets
    // it be raised.
    saveSetRestoring(1);
    EXPECT_EQ(saveIsRestoring(), 0u);
    saveBeginRestore();
    EXPECT_EQ(saveIsRestoring(), 0u);
    saveSetRestoring(1);
    EXPECT_EQ(saveIsRestoring(), 1u);
    saveEndRestore();
    EXPECT_EQ(saveIsRestoring(), 0u);
    EXPECT_EQ(saveHasCheckpoint(), 0u);
}

TEST_F(Checkpoint, ACheckpointThatDoesNotFitIsRefusedAndLeavesNoneBehind) {
    saveSetHandler(2, words);
    s_words = {5};
    ASSERT_EQ(saveTakeCheckpoint(), 1u);
    saveSetHandler(3, huge);
    // The failure also takes away the earlier checkpoint and slot 2's section, which had fitted by
    // itself.
    EXPECT_EQ(saveTakeCheckpoint(), 0u);
    EXPECT_EQ(saveCanRestore(1), 0u);
    const CheckpointHeader* h = saveGetHeader();
    for (u32 s = 0; s < SAVE_HANDLER_SLOTS; ++s) EXPECT_EQ(h->sections[s].bytes, 0u) << s;
    saveBeginRestore();
    saveRestoreSection(2);
    saveEndRestore();
    EXPECT_EQ(s_read, std::vector<u32>{0}) << "an empty section reads zeros";
}

TEST_F(Checkpoint, AShortSectionReadsZerosAndTheNextSectionStaysInStep) {
    saveSetHandler(1, words);
    s_words = {4, 5};
    ASSERT_EQ(saveTakeCheckpoint(), 1u);
    s_words = {0, 0, 0};  // the restore now asks for a word more than was written
    saveBeginRestore();
    saveRestoreSection(1);
    saveEndRestore();
    EXPECT_EQ(s_read, (std::vector<u32>{4, 5, 0}));
}

TEST_F(Checkpoint, ANewLevelDiscardsTheCheckpointAndARetryWithoutItToo) {
    saveSetHandler(0, words);
    s_words = {1};
    ASSERT_EQ(saveTakeCheckpoint(), 1u);
    saveLevelReset();  // the same level number again still starts without one
    EXPECT_EQ(saveCanRestore(1), 0u);
    ASSERT_EQ(saveTakeCheckpoint(), 1u);
    gameRetryLevel(0);
    EXPECT_EQ(saveCanRestore(1), 0u);
    EXPECT_EQ(g_gameRetryFromCheckpoint, 0);
    g_gameRestart = 0;
}

TEST_F(Checkpoint, TheTickListSectionIsOneHundredBytesOfCallbackIds) {
    lvTickClear();
    static LvTickFn fns[2] = {[] {}, [] {}};
    lvTickAdd(fns[0]);
    lvTickAdd(fns[1]);
    u8 stream[128];
    SaveContext save = {1, stream, 0, sizeof stream, 0};
    lvTickSave(&save);
    EXPECT_EQ(save.bytes, 100u);
    lvTickClear();
    SaveContext restore = {0, stream, 100, 100, 0};
    lvTickSave(&restore);
    EXPECT_EQ(restore.bytes, 0u);
    EXPECT_TRUE(lvTickHas(fns[0]));
    EXPECT_TRUE(lvTickHas(fns[1]));
    lvTickClear();
}

TEST_F(Checkpoint, PadLinksComeBackDisabledOnlyWhereTheyWereEachPairOnce) {
    // Bit 0x10000 of the word means enabled and 0x200000 one-way; the low 16 bits are left alone.
    // Link 1 is saved as disabled, link 2 as one-way; link 0 is at the default, and link 3 is
    // passed over as a repeated pair.
    PadLink links[4] = {{0x10000u | 1, 0, 1, 1, 1}, {2, 1, 2, 1, 1}, {0x10000u | 0x200000u | 3, 2, 3, 1, 1},
                        {4, 2, 1, 1, 1}};  // the last joins 1 and 2 again: only the first of the pair counts
    const PadSet saved = g_pads;
    g_pads.links = links;
    g_pads.linkCount = 4;
    u8 stream[64];
    SaveContext save = {1, stream, 0, sizeof stream, 0};
    saveSyncPadLinks(&save);
    EXPECT_EQ(save.bytes, 4u + 2 * 12) << "links 1 and 2 differ from the default";
    for (PadLink& l : links) l.word = (l.word & 0xFFFF) | 0x10000u;  // all enabled, none one-way
    links[3].word &= ~0x10000u;
    SaveContext restore = {0, stream, save.bytes, save.bytes, 0};
    saveSyncPadLinks(&restore);
    EXPECT_EQ(links[0].word, 0x10000u | 1);
    EXPECT_EQ(links[1].word, 2u) << "disabled again";
    EXPECT_EQ(links[2].word, 0x10000u | 0x200000u | 3);
    // Link 3 was disabled both at the save and just before the restore, but with no record of its
    // own it falls to the default, enabled.
    EXPECT_EQ(links[3].word, 0x10000u | 4) << "back to the default";
    // The array lives on this stack frame, so g_pads must not keep pointing at it.
    g_pads = saved;
}

}  // namespace
