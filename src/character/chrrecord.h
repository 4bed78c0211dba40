// Character records: one fixed-size record per character in one level array, reached from the
// character's object (its type extension word) and pointing back to it.
#pragma once
#include "core/types.h"
#include "character/chr.h"  // ChrSpeechBlock
#include "weapon/gun.h"

struct PropRecord;
struct Vector3;

constexpr i32 CHR_RECORDS = 54;             // every level but the menus
constexpr i32 CHR_RECORDS_MENUS = 4;        // the front-end menus
constexpr u32 PROP_TYPE_CHR = 1u << 8;      // the character object type word

// move-mode bits
constexpr u32 CHR_MOVE_FORWARDS = 0x1;
constexpr u32 CHR_MOVE_EXTRA = 0x2;
constexpr u32 CHR_MOVE_STANDING = 0x4;
constexpr u32 CHR_MOVE_DYING = 0x8;
constexpr u32 CHR_MOVE_BACKWARDS = 0x10;
constexpr u32 CHR_MOVE_FALLING = 0x40;

// ---- Inventory ----------------------------------------------------------------------------
constexpr i32 CHR_INVENTORY_ENTRIES = 20;

struct ChrInventoryEntry {
    u32 kind;                               // the kind word of the prop's type data
    u32 id;                                 // the prop type data's id
    u32 unused;
    Ptr32<const void> row;                  // the item's row of the prop item table
    Ptr32<PropRecord> object;               // the carried object
    Ptr32<ChrInventoryEntry> prev;          // null at the head of its list
    Ptr32<ChrInventoryEntry> next;          // null at the end
};
static_assert(sizeof(ChrInventoryEntry) == 28);

struct ChrInventory {
    ChrInventoryEntry entries[CHR_INVENTORY_ENTRIES];
    Ptr32<ChrInventoryEntry> usedHead;      // most recently added first
    Ptr32<ChrInventoryEntry> freeHead;
    Ptr32<ChrInventoryEntry> cursor;
    i32 count;                              // used entries, at most 20
    f32 timer;                              // seconds, counted down by the late tick
};
static_assert(sizeof(ChrInventory) == 580);

// A sensing probe: the probe ahead and the two side probes.
struct ChrProbe {
    u32 words[10];
};

struct ChrRecord {
    Ptr32<PropRecord> obj;                  // its word 47 points back here
    Ptr32<PropRecord> target;               // null for none
    i32 slot;                               // index in the array
    u32 step;                               // the behaviour step
    u32 behaviour[2];                       // low, high
    u32 moveMode;                           // CHR_MOVE_*
    u32 flags1, flags2, flags3;
    u32 word40;
    ChrGunHand handA;
    ChrGunHand handB;
    f32 lastPos[3];
    u32 altType;
    char debugLetter[2];
    i16 body;
    i16 type;
    u32 genLink;
    Fn32<void (*)(ChrRecord*, u32, void*)> msgHandler;
    u32 word404;
    f32 defFloat220[2];
    Ptr32<const char> nameText;
    u32 side;
    u32 words424[2];
    u32 engaged;                            // handle of the last attacker or engaged object
    i32 weapon;                             // held-weapon row, 0 none
    i32 weapon2;
    u32 word444;
    ChrInventory inventory;
    u32 gunOwned[23];
    u32 ammo[13];
    i32 curPad;                             // -1 none
    Ptr32<void> curPadRec;
    i32 nextPad;
    i32 destPad;
    i16 zonePath[125];
    i16 crossPath[125];
    i32 zoneStepsLeft;
    i32 crossStepsLeft;
    f32 padDistSq;
    i32 prevPad;
    u32 routeFollower[22];
    i32 homePad;
    f32 viewCos;
    Ptr32<void> useRecord;
    u32 words1804[4];
    u32 pendingBehaviour[2];
    u32 prevBehaviour[2];
    u32 savedBehaviour[2];
    f32 behaviourTime;
    u32 prevStep;
    u32 savedStep;
    f32 stepTime;
    u32 words1860[2];
    f32 senseRange;
    f32 senseRangeBase;
    f32 viewCosBase;
    i32 targetKind;
    i32 targetPad;
    f32 targetPos[3];
    i32 targetTime;
    i32 word1904;
    i32 follow[3];
    u32 combat[18];
    u32 squadBlock[6];
    u32 words2016[4];
    i32 ticks2032[2];
    u32 useBlock[17];
    u32 pendingParams[4];
    u32 initialStep;
    Ptr32<void> passage;
    i32 passagePad;
    i32 presenceEvent;
    u32 words2140[3];
    u32 word2152;
    u32 defWord168;
    u8 bytes2160[3];
    u8 homeValid;
    u32 kind;                               // the body's kind bits
    f32 homePos[3];
    i32 homePadIdx;
    f32 homeWalkSpeed;
    f32 homeYaw;
    u32 aiWords[21];
    ChrSpeechBlock speech;
    i32 senseTick;
    i32 senseHandle;
    u8 senseCounters[2];
    u8 senseBytes[2];
    ChrProbe probes[3];
    i32 probeTick;
    u32 probeFlags;
    u32 probeWord;
    i32 senseTick2;
    f32 moveSpeed;
    f32 moveSpeed2;
    u32 senseWord;
    i32 presenceCountA;
    i32 presenceCountB;
    i32 tuning24;
    i32 lastLoudTick;
    u32 words2532[2];
    f32 workFloat;
    f32 senseParamA;
    f32 senseParamB;
    u32 seat;
    f32 drugLevel;
    u32 drugKind;
    u32 drugSource;
    f32 shake[5];
    f32 slowClock;
    struct {
        u32 handle;
        i32 tolerance;
    } provokers[4];
    u32 msgStats[9];
    Ptr32<void> squad;
    u32 words2664[6];
    u32 gunPoseAnim;
    u32 word2692;
    i32 spawnPad;                           // -1 none
    u8 bytes2700[5];
    u32 word2708;
    i32 alarmZone;
    u32 aimOverrides[12];
    Ptr32<void> ragdoll;
    i32 ticks2768[2];
    u16 lastSpeechCat;
    i32 lastSpeechTick;
    u32 words2784[2];
    f32 turnDiff;
    f32 moveTurnDiff;
    Ptr32<PropRecord> switchProp;
    f32 targetDistSq;
    f32 eyePos[3];
    i32 accuracyClass;
    f32 modelScale;
    f32 modelScale2;
    f32 carryScale;
    f32 runSpeed;
    f32 walkSpeed;
    f32 fallSpeed;
    f32 speedAccel;
    f32 speedNow;
    f32 turnRate;                           // degrees per tick
    f32 timers[4];
    u32 aiWords2876[17];
    f32 lookPos[3];
    f32 aimHeading;
    f32 aimHeight;
    u32 aimSettled;
    f32 aiPos[3];
    u32 words2980[2];
    f32 headPos[3];
    f32 headHeight;
    Ptr32<PropRecord> attachment;
    i32 attachModels[6];
    i32 word3032;
    u32 word3036;
    u32 groupMask;
    Ptr32<const void> def;                  // the spawn definition
    Ptr32<void> genRow;
    u32 word3052;
    f32 floorHeight;                        // the largest float when no floor was found
    Ptr32<void> floor;
    Ptr32<void> floorExtra;
    u32 words3068[6];
    u8 fxBlock[428];                        // the visual record, two words and the power status
    u32 words3520[3];
    u32 linkHandles[3];
    u32 word3544;                           // cleared by the inventory reset
    i32 loopSound;                          // -1 none
    u8 variant;                             // the skin chosen at spawn
    u32 word3556;
};

static_assert(sizeof(ChrRecord) == 3560);
static_assert(offsetof(ChrRecord, target) == 4);
static_assert(offsetof(ChrRecord, slot) == 8);
static_assert(offsetof(ChrRecord, step) == 12);
static_assert(offsetof(ChrRecord, behaviour) == 16);
static_assert(offsetof(ChrRecord, moveMode) == 24);
static_assert(offsetof(ChrRecord, flags1) == 28);
static_assert(offsetof(ChrRecord, flags2) == 32);
static_assert(offsetof(ChrRecord, flags3) == 36);
static_assert(offsetof(ChrRecord, handA) == 44);
static_assert(offsetof(ChrRecord, handB) == 208);
static_assert(offsetof(ChrRecord, lastPos) == 372);
static_assert(offsetof(ChrRecord, body) == 390);
static_assert(offsetof(ChrRecord, type) == 392);
static_assert(offsetof(ChrRecord, weapon) == 436);
static_assert(offsetof(ChrRecord, inventory) == 448);
static_assert(offsetof(ChrRecord, gunOwned) == 1028);
static_assert(offsetof(ChrRecord, ammo) == 1120);
static_assert(offsetof(ChrRecord, curPad) == 1172);
static_assert(offsetof(ChrRecord, zonePath) == 1188);
static_assert(offsetof(ChrRecord, crossPath) == 1438);
static_assert(offsetof(ChrRecord, routeFollower) == 1704);
static_assert(offsetof(ChrRecord, pendingBehaviour) == 1820);
static_assert(offsetof(ChrRecord, kind) == 2164);
static_assert(offsetof(ChrRecord, speech) == 2276);
static_assert(offsetof(ChrRecord, senseTick) == 2356);
static_assert(offsetof(ChrRecord, probes) == 2368);
static_assert(offsetof(ChrRecord, presenceCountA) == 2516);
static_assert(offsetof(ChrRecord, drugLevel) == 2556);
static_assert(offsetof(ChrRecord, provokers) == 2592);
static_assert(offsetof(ChrRecord, eyePos) == 2808);
static_assert(offsetof(ChrRecord, modelScale) == 2824);
static_assert(offsetof(ChrRecord, walkSpeed) == 2840);
static_assert(offsetof(ChrRecord, turnRate) == 2856);
static_assert(offsetof(ChrRecord, lookPos) == 2944);
static_assert(offsetof(ChrRecord, headPos) == 2988);
static_assert(offsetof(ChrRecord, def) == 3044);
static_assert(offsetof(ChrRecord, floorHeight) == 3056);
static_assert(offsetof(ChrRecord, fxBlock) == 3092);
static_assert(offsetof(ChrRecord, linkHandles) == 3532);
static_assert(offsetof(ChrRecord, loopSound) == 3548);
static_assert(offsetof(ChrRecord, variant) == 3552);

// ---- The array and the module -------------------------------------------------------------
ChrRecord* chrRecords();                    // the level's array; null outside a level
i32 chrRecordCount();                       // 4 on the menus, else 54; 0 without an array
ChrRecord* chrRecordOf(const PropRecord* object);  // the record of a character object, or null
bool chrIsLive(const ChrRecord* chr);       // behaviour set and not dying
bool chrIsPlayer(const ChrRecord* chr);     // slot below the player count

void chrModuleInit();
void chrAllocRecords();
void chrResetRecords();
void chrActiveClear();
void chrCopyPoses();
i32 chrActiveIndexOfSlot(i32 slot);
f32 chrDistanceToActive(const f32* pos, i32 index);
void chrSetAiSide(ChrRecord* chr);
i32 chrAnyAiOnPad(i32 pad);
i32 chrAiSlotCount();                       // AI slots in use (kept by the AI core)

u32 chrEarlyUpdate(PropRecord* object, uptr arg);
u32 chrLateTick(PropRecord* object, uptr arg);
u32 chrAnimEnded(PropRecord* object, uptr arg);

// The active character list of the AI core.
void aiActiveAdd(ChrRecord* chr);
void aiActiveRemove(ChrRecord* chr);
i32 aiActiveCount();
ChrRecord* aiActiveAt(i32 index);           // null outside 0..count-1

// ---- Inventory ----------------------------------------------------------------------------
void chrInventoryReset(ChrInventory* inv);
ChrInventoryEntry* chrInventoryAllocEntry(ChrInventory* inv);
void chrInventoryFreeEntry(ChrInventory* inv, ChrInventoryEntry* entry);
ChrInventoryEntry* chrInventoryFind(ChrInventory* inv, u32 kind, u32 id);
void chrInventoryRemove(ChrInventory* inv, u32 kind, u32 id);
void chrInventoryIterBegin(ChrInventory* inv);
ChrInventoryEntry* chrInventoryIterNext(ChrInventory* inv);
void chrInventoryCopyProps(ChrInventory* from, ChrInventory* to);
void chrInventoryClear(ChrInventory* inv);
void chrInventoryRemoveProps(ChrRecord* chr);
void chrInventoryTick(ChrInventory* inv);
u32 chrOwnsGun(const ChrRecord* chr, i32 row);
void chrTakeGun(ChrRecord* chr, i32 row);

// ---- Helpers --------------------------------------------------------------------------------
void chrSetMoveMode(PropRecord* object, u32 mode);   // modes 1, 2, 4, 8, 16; others change nothing
// Before a pending behaviour becomes current: the working flags of the old behaviour go.
void chrClearBehaviourFlags(PropRecord* object, u32 newLo, u32 newHi, u32 oldLo, u32 oldHi);
void chrStopLoopSound(PropRecord* object);
