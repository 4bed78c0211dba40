// Pad passages: the narrow links that characters cross one direction at a time.
#pragma once
#include "core/types.h"

struct ChrRecord;
struct PadLink;
struct PlayerRecord;

constexpr i32 PAD_PASSAGES = 75;
constexpr i32 PASSAGE_LIST = 8;            // waiters and crossers of one passage together
constexpr u8 PASSAGE_FREE = 1, PASSAGE_FROM_A = 2, PASSAGE_FROM_B = 4;

struct PadWaiter {
    u32 handle;
    i32 choice;                            // the approach pad used, -1 not chosen yet
};

// The approach data of a passage: two approach pads (ids, -1 none) on each side.
struct PadPassageSides {
    f32 clearance;
    i32 unused[2];
    i32 approachA[2];
    i32 approachB[2];
};
static_assert(sizeof(PadPassageSides) == 28);

struct PadPassage {
    Ptr32<PadLink> link;
    PadWaiter queueA[PASSAGE_LIST];        // waiting on pad A's side to cross towards pad B
    PadWaiter queueB[PASSAGE_LIST];
    u32 passing[PASSAGE_LIST];             // crossing now
    Ptr32<PadPassageSides> sides;
    i32 countA, countB, countPassing;
    u8 state;                              // PASSAGE_FREE, _FROM_A or _FROM_B
    u8 blocked;                            // bit 0: a player is marked on it
    f32 angleA[2];                         // approach angles, degrees 0..360
    f32 angleB[2];
    u32 busy;
};

void chrPassageReset();
i32 chrPassageCount();
PadPassage* chrPassageAt(i32 index);
// A passage of the level data; refused (null, logged once) when the table is full.
PadPassage* chrPassageDeclare(PadLink* link, PadPassageSides* sides);
PadPassage* chrPassageForLink(PadLink* link);
PadPassage* chrPassageRequest(ChrRecord* chr, i32 reg);
void chrPassageWait(PadPassage* passage, ChrRecord* chr);
i32 chrPassageTryEnter(PadPassage* passage, ChrRecord* chr);
// Whether the character would have to wait at the passage now (nothing changes).
i32 chrPassageWouldWait(const PadPassage* passage, const ChrRecord* chr);
void chrPassageLeave(PadPassage* passage, ChrRecord* chr);
void chrPassageWaypoint(PadPassage* passage, ChrRecord* chr, i32* outPad, f32* outYaw);
i32 chrPassageSidePad(const PadPassage* passage);
void chrPassageService();
void chrPlayerMarkPassage(PlayerRecord* player);
void chrPlayerLeaveLink(PlayerRecord* player);
void chrPassageBlock(PadPassage* passage);
void chrPassageUnblock(PadPassage* passage);
