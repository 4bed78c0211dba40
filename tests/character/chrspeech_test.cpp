// The speech queue: the pool, the checked queueing, starting lines (delays, voices that do
// not start, silent lines out of range), the category clock and the stock line choice.
#include "character/chrspeech.h"

#include "camera/camera.h"
#include "character/chrfixture.h"
#include "enemy/event.h"
#include "player/player.h"

#include <cstring>

#include <vector>

namespace {

struct Seen {
    i32 code;
    u32 arg;
};
std::vector<Seen> s_seen;
void record(ChrSpeechBlock*, i32 code, u32 arg) { s_seen.push_back({code, arg}); }

class ChrSpeech : public ChrSpawnTest {
protected:
    PropRecord* obj_ = nullptr;
    ChrSpeechBlock* block_ = nullptr;
    void SetUp() override {
        ChrSpawnTest::SetUp();
        chrSpeechPoolReset();
        chrSpeechClockReset();
        s_seen.clear();
        obj_ = chrSpawn(0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0);
        ASSERT_NE(obj_, nullptr);
        block_ = chrSpeechBlockOf(obj_);
        gameTicks = 1;
        gameLevelTicks = 10000;
    }
    void TearDown() override {
        gameTicks = 0;
        ChrSpawnTest::TearDown();
    }
    void frames(i32 n) {
        for (i32 i = 0; i < n; ++i) {
            chrSpeechUpdate(block_, obj_);
            ++gameLevelTicks;
        }
    }
    i32 count(i32 code) const {
        i32 n = 0;
        for (const Seen& s : s_seen) n += s.code == code;
        return n;
    }
};

TEST_F(ChrSpeech, TheSixtyFifthLineIsNotQueued) {
    for (i32 i = 0; i < CHR_SPEECH_LINES; ++i)
        ASSERT_NE(chrSpeechQueueLine(block_, 0, 100 + i, 0, 15, 1, 0, record, i, nullptr, nullptr, -1, 0, 0, -1), nullptr);
    EXPECT_EQ(chrSpeechQueueLine(block_, 0, 999, 0, 15, 1, 0, record, 99, nullptr, nullptr, -1, 0, 0, -1), nullptr);
    EXPECT_TRUE(s_seen.empty());
    EXPECT_NE(chrSpeechFindQueued(block_, 163), nullptr);
    EXPECT_EQ(chrSpeechHasText(block_, 999), 0);
    // Stopping drops every queued line (code 5) and gives the lines back.
    chrSpeechStop(block_);
    EXPECT_EQ(count(CHR_SPEECH_DROPPED), CHR_SPEECH_LINES);
    EXPECT_EQ(count(CHR_SPEECH_STOPPED), 0);
    EXPECT_NE(chrSpeechQueueLine(block_, 0, 999, 0, 15, 1, 0, nullptr, 0, nullptr, nullptr, -1, 0, 0, -1), nullptr);
}

TEST_F(ChrSpeech, ADelayedLineWaitsThenRunsItsTextDuration) {
    chrSpeechQueue(obj_, 0, 0, 0, 15.0f, 1, 2.0f, record, 7, nullptr, nullptr, -1, -1.0f);
    EXPECT_EQ(chrSpeechIsBusy(block_), 0);  // the head line still waits
    frames(119);
    EXPECT_EQ(count(CHR_SPEECH_WAITING), 119);
    EXPECT_EQ(count(CHR_SPEECH_STARTED), 0);
    // About two seconds (the sum of the frame steps may fall a hair short of 2.0).
    frames(2);
    if (count(CHR_SPEECH_STARTED) == 0) frames(1);
    ASSERT_EQ(count(CHR_SPEECH_STARTED), 1);
    EXPECT_LE(count(CHR_SPEECH_WAITING), 121);
    EXPECT_NEAR(block_->timer, chrSpeechTextDuration(0), 1e-6f);
    EXPECT_EQ(chrSpeechIsBusy(block_), 1);
    EXPECT_EQ(chrSpeechIsIdle(block_), 0);
    frames(60);
    EXPECT_EQ(count(CHR_SPEECH_FINISHED), 1);
    EXPECT_EQ(chrSpeechIsIdle(block_), 1);
    EXPECT_NEAR(chrSpeechTextDuration(0), 15 * 0.06f, 1e-6f);
}

TEST_F(ChrSpeech, AVoiceThatDoesNotStartIsRetriedTwentyFrames) {
    chrSpeechQueue(obj_, 0, 0, 4321, 15.0f, 1, 0.0f, record, 0, nullptr, nullptr, -1, -1.0f);
    frames(20);
    EXPECT_EQ(count(CHR_SPEECH_STARTED), 0);
    EXPECT_EQ(block_->retries, 20);
    frames(1);
    EXPECT_EQ(count(CHR_SPEECH_STARTED), 1);
    EXPECT_EQ(block_->voice, -1);
}

TEST_F(ChrSpeech, OutOfRangeLinesAreSilent) {
    // A range of 0 reaches no listener: no voice, no subtitle, the text's duration.
    chrSpeechQueue(obj_, 0, 0, 4321, 0.0f, 1, 0.0f, record, 0, nullptr, nullptr, -1, -1.0f);
    frames(1);
    ASSERT_EQ(count(CHR_SPEECH_STARTED), 1);
    EXPECT_EQ(block_->voice, -1);
    EXPECT_TRUE(block_->flags & CHR_SPEECH_SUBTITLE_DONE);
    EXPECT_NEAR(block_->timer, chrSpeechTextDuration(0), 1e-6f);
    frames(60);
    EXPECT_EQ(count(CHR_SPEECH_FINISHED), 1);
    // With flag 0x1 it ends at once.
    s_seen.clear();
    chrSpeechQueue(obj_, 0x1, 0, 4321, 0.0f, 1, 0.0f, record, 0, nullptr, nullptr, -1, -1.0f);
    frames(2);
    EXPECT_EQ(count(CHR_SPEECH_STARTED), 1);
    EXPECT_EQ(count(CHR_SPEECH_FINISHED), 1);
}

TEST_F(ChrSpeech, TheRangeLosesTheRouteLengthToThePlayerWhileTheViewShowsThePlayer) {
    // The speaker at pad 1001, the player's character at pad 1002, 5 along the same zone.
    PropRecord* speaker = chrSpawn(0, 0, 2, 0, 0, 0, 0, 1001, 0, 0, 0);
    PropRecord* listener = chrSpawn(0, 0, 3, 0, 0, 0, 0, 1002, 0, 0, 0);
    ASSERT_NE(speaker, nullptr);
    ASSERT_NE(listener, nullptr);
    const i32 savedRunning = g_gameRunningPlayers;
    g_gameRunningPlayers = 1;
    playerReset();
    PlayerRecord* player = playerGet(0);
    ASSERT_NE(player, nullptr);
    static CameraRecord view;  // below 4 GiB: the record points at it
    view = CameraRecord{};
    player->chrProp = listener;
    player->view = &view;
    PlayerRecord* saved = currentPlayer;
    currentPlayer = player;
    f32 range = 15.0f;
    chrSpeechAdjustRange(speaker, &range);
    EXPECT_NEAR(range, (15.0f - 5.0f) * 1.3f, 1e-3f) << "the player's own view";
    view.mode = 5;  // a view elsewhere: only the factor
    range = 15.0f;
    chrSpeechAdjustRange(speaker, &range);
    EXPECT_NEAR(range, 15.0f * 1.3f, 1e-4f);
    view.lookAtObject = listener;  // a view looking at the player
    range = 15.0f;
    chrSpeechAdjustRange(speaker, &range);
    EXPECT_NEAR(range, (15.0f - 5.0f) * 1.3f, 1e-3f);
    currentPlayer = nullptr;   // no player: only the factor
    range = 15.0f;
    chrSpeechAdjustRange(speaker, &range);
    EXPECT_NEAR(range, 15.0f * 1.3f, 1e-4f);
    currentPlayer = saved;
    playerLevelEnd();
    g_gameRunningPlayers = savedRunning;
}

TEST_F(ChrSpeech, RefusedLinesNotifySixAndAreNotQueued) {
    ChrRecord* c = rec(obj_);
    c->moveMode |= CHR_MOVE_DYING;
    chrSpeechQueue(obj_, 0, 5, 0, 15.0f, 1, 0.0f, record, 3, nullptr, nullptr, -1, -1.0f);
    ASSERT_EQ(count(CHR_SPEECH_REFUSED), 1);
    EXPECT_EQ(block_->queue.get(), nullptr);
    chrSpeechQueue(obj_, CHR_LINE_DYING, 5, 0, 15.0f, 1, 0.0f, record, 3, nullptr, nullptr, -1, -1.0f);
    EXPECT_NE(block_->queue.get(), nullptr);
    // No character: dropped without a word.
    s_seen.clear();
    chrSpeechQueue(nullptr, 0, 5, 0, 15.0f, 1, 0.0f, record, 3, nullptr, nullptr, -1, -1.0f);
    EXPECT_TRUE(s_seen.empty());
}

TEST_F(ChrSpeech, ThePlayersOwnBodyIsSilentWhileTheSpiritIsOut) {
    static u8 def[224];  // below 4 GiB: the record points at it
    std::memset(def, 0, sizeof def);
    const u32 tag = 0x706c7931;  // "ply1"
    std::memcpy(def, &tag, sizeof tag);
    rec(obj_)->def = def;
    const i32 savedRunning = g_gameRunningPlayers;
    g_gameRunningPlayers = 2;
    playerReset();
    ASSERT_NE(playerGet(1), nullptr);
    playerGet(1)->flags2 = PLAYER_FLAG2_SPIRIT;
    chrSpeechQueue(obj_, 0, 5, 0, 15.0f, 1, 0.0f, record, 3, nullptr, nullptr, -1, -1.0f);
    EXPECT_EQ(count(CHR_SPEECH_REFUSED), 1);
    EXPECT_EQ(block_->queue.get(), nullptr);
    // Back in the body, or another definition: the line is queued.
    playerGet(1)->flags2 = 0;
    chrSpeechQueue(obj_, 0, 5, 0, 15.0f, 1, 0.0f, record, 3, nullptr, nullptr, -1, -1.0f);
    EXPECT_NE(block_->queue.get(), nullptr);
    chrSpeechStop(block_);
    playerGet(1)->flags2 = PLAYER_FLAG2_SPIRIT;
    def[0] = 'x';
    chrSpeechQueue(obj_, 0, 5, 0, 15.0f, 1, 0.0f, record, 3, nullptr, nullptr, -1, -1.0f);
    EXPECT_NE(block_->queue.get(), nullptr);
    EXPECT_EQ(count(CHR_SPEECH_REFUSED), 1);
    chrSpeechStop(block_);
    rec(obj_)->def = nullptr;
    playerLevelEnd();
    g_gameRunningPlayers = savedRunning;
}

TEST_F(ChrSpeech, TheOneSpokenToHearsOfTheLineWhileItLasts) {
    eventReset();
    PropRecord* listener = chrSpawn(0, 0, 2, 0, 0, 0, 0, 1002, 0, 0, 0);
    ASSERT_NE(listener, nullptr);
    chrSpeechQueue(obj_, 0, 0, 0, 15.0f, 1, 0.0f, record, 0, nullptr, listener, -1, 0.5f);
    frames(1);
    ASSERT_EQ(count(CHR_SPEECH_STARTED), 1);
    ASSERT_NE(block_->event, -1);
    const u32 event = static_cast<u32>(block_->event);
    const EventRecord* e = eventGet(event);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, 0x400000u);
    EXPECT_EQ(e->source, listener->handle) << "posted at the one spoken to";
    EXPECT_EQ(e->pad, rec(listener)->curPad);
    u32 word = 0, speaker = 0;
    ASSERT_EQ(eventGetInfo(event, &word, &speaker), 1u);
    EXPECT_EQ(word, 1u);
    EXPECT_EQ(speaker, obj_->handle);
    frames(40);
    EXPECT_EQ(count(CHR_SPEECH_FINISHED), 1);
    EXPECT_EQ(block_->event, -1);
    EXPECT_EQ(eventGet(event), nullptr) << "released with the line";

    // A block reset in the middle of the line (a new character in the slot) ends its event too.
    chrSpeechQueue(obj_, 0, 0, 0, 15.0f, 1, 0.0f, nullptr, 0, nullptr, listener, -1, 0.5f);
    frames(1);
    ASSERT_NE(block_->event, -1);
    const u32 cut = static_cast<u32>(block_->event);
    chrSpeechReset(block_, obj_->handle);
    EXPECT_EQ(eventGet(cut), nullptr);
    EXPECT_EQ(block_->event, -1);

    // One spoken to who has gone hears nothing; without a speaker nobody is told either.
    ChrSpeechLine* l = chrSpeechQueueLine(block_, 0, 0, 0, 15.0f, 1, 0.0f, nullptr, 0, nullptr, listener, -1, 0, 0, 0.5f);
    ASSERT_NE(l, nullptr);
    l->addressee = listener->handle ^ 0x1000u;
    frames(1);
    EXPECT_EQ(block_->event, -1);
    chrSpeechStop(block_);
    chrSpeechQueueLine(block_, 0, 0, 0, 15.0f, 1, 0.0f, nullptr, 0, nullptr, listener, -1, 0, 0, 0.5f);
    chrSpeechUpdate(block_, nullptr);
    EXPECT_EQ(block_->event, -1);
    chrSpeechStop(block_);
    eventReset();
}

TEST_F(ChrSpeech, BusyWithAnEmptyQueueCountsOnlyTheVoiceAndTimer) {
    ChrSpeechBlock b;
    chrSpeechReset(&b, 0);
    EXPECT_EQ(chrSpeechIsBusy(&b), 0);
    EXPECT_EQ(chrSpeechIsIdle(&b), 1);
    b.timer = 0.5f;
    EXPECT_EQ(chrSpeechIsBusy(&b), 1);
    EXPECT_EQ(chrSpeechIsBusy(static_cast<const ChrSpeechBlock*>(nullptr)), 0);
    EXPECT_EQ(chrSpeechIsIdle(static_cast<const ChrSpeechBlock*>(nullptr)), 1);
}

TEST_F(ChrSpeech, RowCostsAndTheSharedCategoryClock) {
    struct Row {
        u32 wanted, row;
        i32 cost;
    };
    const Row rows[] = {
        {12, 12, 0}, {12, 13, -1}, {12, 0x2000 | 12, -1}, {0x2000 | 12, 12, 1}, {0xa000 | 12, 12, 2},
        {0x2000 | 12, 0x4000 | 12, -1}, {0x6000 | 12, 0x4000 | 12, -1}, {0xc000 | 12, 0x4000 | 12, 1}, {0x8000 | 12, 0x8000 | 12, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(chrSpeechRowCost(r.wanted, r.row), r.cost) << r.wanted << " " << r.row;
    // Body 0 speaks the guard's set: a category-12 line once, then not again for 5 seconds,
    // from any character near the listener.
    PropRecord* other = chrSpawn(0, 0, 2, 1, 0, 0, 0, -1, 0, 0, 0);
    ASSERT_NE(other, nullptr);
    chrSpeakCategory(obj_, 12, nullptr, 0);
    ASSERT_NE(block_->queue.get(), nullptr);
    EXPECT_EQ(block_->queue->textId, 1202u);
    EXPECT_EQ(rec(obj_)->lastSpeechCat, 12);
    chrSpeakCategory(other, 12, nullptr, 0);
    EXPECT_EQ(chrSpeechBlockOf(other)->queue.get(), nullptr);
    gameLevelTicks += 5 * 60;
    chrSpeakCategory(other, 12, nullptr, 0);
    EXPECT_NE(chrSpeechBlockOf(other)->queue.get(), nullptr);
    // Situations 2 and 3 say nothing; a category beyond the clock is never held back.
    chrSpeechStop(block_);
    chrSpeakSituation(obj_, 2, nullptr, 1);
    chrSpeakSituation(obj_, 3, nullptr, 1);
    EXPECT_EQ(block_->queue.get(), nullptr);
    EXPECT_EQ(chrSpeechIsCategoryAlarm(7), 1);
    EXPECT_EQ(chrSpeechIsCategoryAlarm(9), 0);
}

TEST_F(ChrSpeech, ANameFromTheBodyWhenThereIsNoDefinition) {
    rec(obj_)->def = nullptr;
    chrSpeechQueue(obj_, 0, 0, 0, 15.0f, 1, 0.0f, nullptr, 0, nullptr, nullptr, -1, -1.0f);
    frames(1);
    EXPECT_EQ(block_->nameTextId, static_cast<u32>(chrBodyRow(0)->nameTextId));
}

}  // namespace
