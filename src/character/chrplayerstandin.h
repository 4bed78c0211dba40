// What the player asks of the character core before the body table, spawning, speech and
// the AI pair tests are built: the calls under their own names, answering "none".
#pragma once
#include "core/types.h"

struct ChrRecord;
struct PropRecord;

// A row of the body table (17 words).
struct ChrBodyRow {
    i16 nameTextId;
    u16 portraitSprite;
    Ptr32<const void> speechSet;
    i32 model;                  // prop definition of the model
    i32 lodModel1, lodModel2;   // -1 none
    f32 lodDist1, lodDist2;     // squared camera distances
    u32 kindBits;
    i32 variantCount;
    f32 height, crouchHeight, crawlHeight;
    f32 radius;
    f32 size2;                  // the second size value
    f32 size3;
    i32 groupWord;
    i32 word16;
};
static_assert(sizeof(ChrBodyRow) == 68);

constexpr i32 CHR_BODIES = 81;
ChrBodyRow* chrBodyRow(i32 body);  // row 0 for a body outside 0..80
f32 chrBodyGetRating(i32 body);

// Creates and sets up a character (null until spawning is built).
PropRecord* chrSpawn(i32 body, i32 type, i32 slot, f32 x, f32 y, f32 z, f32 yaw, i32 padId, i32 spare,
                     i32 variant, u32 handle);
void chrResetInventory(ChrRecord* chr);
void chrDropWeapons(ChrRecord* chr);
void chrResetForRespawn(ChrRecord* chr);

void chrSay(PropRecord* speaker, i32 soundId, i32 place, f32 volume, u32 word, u32 a, u32 b, u32 c);
void chrSpeechStop(PropRecord* speaker);
void chrSayQueued(PropRecord* speaker, i32 soundId, f32 volume, u32 word, i32 delay);
bool chrSpeechIsIdle(const PropRecord* speaker);  // no line playing or queued

i32 chrRelationTo(const ChrRecord* a, const ChrRecord* b);  // 1 hostile
u32 aiPairCanSee(const ChrRecord* a, const ChrRecord* b);
void aiSendMessage(ChrRecord* to, u32 message, u32 arg);

// Words of a character that the player code reads and writes and that the record does not
// name yet; one block per record slot.
struct ChrPlayerWords {
    f32 gasRate;                // health per tick while in a gas
    u32 gasSource;              // handle of the gas's source
    f32 sinceHit;               // seconds since the last hit
    void* prevFloor;            // the floor face of the last upkeep
    void* warningFloor;         // the face that last raised the floor warning
    f32 fallStartHeight;
    f32 clocks[2];              // the game-clock seconds and the second clock
};
ChrPlayerWords* chrPlayerWords(const ChrRecord* chr);  // null without a record
