// What the player asks of the character core before the respawn reset is built: the calls under
// their own names, answering "none"; the relation is the attitude, and the pair test is the AI's
// own (enemy/aisense.h), declared here for the player's tick. Speech is in chrspeech.h; the body table, spawning and the inventory
// come with the character records.
#pragma once
#include "character/chrrecord.h"
#include "character/chrspeech.h"

struct ChrRecord;
struct PropRecord;

void chrResetForRespawn(ChrRecord* chr);

i32 chrRelationTo(const ChrRecord* a, const ChrRecord* b);  // 1 hostile
u32 aiPairCanSee(const ChrRecord* a, const ChrRecord* b);

// Words of a character that the player code reads and writes and that the record does not
// name yet; one block per record slot.
struct ChrPlayerWords {
    f32 gasRate;                // health per tick while in a gas
    u32 gasSource;              // handle of the gas's source
    f32 sinceHit;               // seconds since the last hit
    void* prevFloor;            // the floor face of the last upkeep
    void* warningFloor;         // the face that last raised the floor warning
    f32 clocks[2];              // the game-clock seconds and the second clock
};
ChrPlayerWords* chrPlayerWords(const ChrRecord* chr);  // null without a record
