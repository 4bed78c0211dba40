// Character records: one fixed-size record per character in one level array, reached from the
// character's object (its type extension word) and pointing back to it.
#pragma once
#include "core/types.h"
#include "character/chr.h"  // ChrSpeechBlock
#include "props/prop.h"
#include "weapon/gun.h"

struct Vector3;
struct MoveSweepBoxes;
struct FloorSpot;

constexpr i32 CHR_RECORDS = 54;             // every level but the menus
constexpr i32 CHR_RECORDS_MENUS = 4;        // the front-end menus
constexpr u32 PROP_TYPE_CHR = 8;            // the character object type word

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

// The route-following state of the route walk and the pad services (22 words).
struct ChrRouteFollower {
    i32 plannedFrom;                        // -1 after a route reset
    f32 direction[3];
    u32 follower[9];
    i32 nextWaypoint;                       // -1 after a route reset
    f32 destPos[3];
    u32 progress;
    u32 valid;
    f32 distance;                           // 1.0e9 after set-up
    u32 spare[2];
};
static_assert(sizeof(ChrRouteFollower) == 88);

// The aim and firing overrides of the AI (12 words).
struct ChrFireOverrides {
    u32 fireFlags;                          // the firing-control bits the definition sets
    u16 count[2];
    u8 pose[2];
    u8 state;                               // fire state: 0 idle, 1 and 2 as the firing control sets them
    u8 unused;
    u32 countValue[2];
    u32 poseValue[2][2];
    i32 lastPair[2];                        // -1 and 0 after set-up
    i32 stateTick;                          // level tick of the fire state's last change
};
static_assert(sizeof(ChrFireOverrides) == 48);

// The outcome of one movement probe. Without a hit: distSq -1, clearance 0, facing and
// lateral 1, handle 0, the other fields as they were.
struct ChrProbeResult {
    u32 face;                               // the room's wall edge that stopped it; 0 for an object
    f32 distSq;                             // from the start to the stop point
    f32 clearance;                          // 1 - distSq / maxDist^2: positive means blocked
    f32 normalX, normalZ;
    f32 stopX, stopZ;
    f32 facing;                             // normal . direction
    f32 lateral;                            // normal x direction
    u32 handle;                             // the object that stopped it, 0 none
};
static_assert(sizeof(ChrProbeResult) == 40);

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
    Ptr32<u32> genLink;                     // the record its generator linked to the character, null none
    Fn32<i32 (*)(PropRecord*, u32, void*, i32)> msgHandler;  // the own stage of the message chain
    u32 word404;
    f32 defFloat220[2];
    Ptr32<const char> nameText;
    u32 side;
    u32 words424[2];
    u32 engaged;                            // handle of the last attacker or engaged object
    i32 weapon;                             // held-weapon row, 0 none
    i32 weapon2;
    i32 savedWeapon;                        // while the character uses a watcher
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
    ChrRouteFollower routeFollower;
    i32 homePad;
    f32 viewCos;
    Ptr32<void> useRecord;
    f32 skillValue;                         // the per-character skill float the damage rules give at spawn
    i32 footprints[2];                      // the footstep code's counters: one up to its cap, one down to 0
    f32 fallStartHeight;                    // the height at which the current fall began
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
    u32 scriptLists[11];                    // the running and waiting scripts (the script machine's lists)
    u32 combat[7];
    u32 squadBlock[6];
    u32 words2016[4];
    i32 lastReactionTick;                   // game tick of the last hit reaction
    i32 tick2036;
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
    ChrProbeResult probes[3];               // ahead, and the two sides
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
    i32 overlayAnim;                        // the current overlay animation id, 0 none
    u32 showGunRequest;                     // show the gun now: cleared by the weapon code once shown
    u32 words2664[4];
    u32 gunPoseAnim;
    u32 hiddenParts;                        // bits 0x40..0x400 shrink the five hideable parts away
    i32 spawnPad;                           // -1 none
    i8 heavyHits;                           // heavy hits taken, read by the hit reactions
    u8 meleeHits;                           // melee hits taken, read by the hit reactions
    u8 bytes2702[3];
    u32 word2708;
    i32 alarmZone;
    ChrFireOverrides fire;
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
    u32 aiWords2876[10];
    i32 slowedTick;                         // when the speed controller began cutting the speed
    f32 stuckPos[3];                        // where the last stuck check found the character
    i32 stuckCount;
    f32 stuckExpect;                        // the expected progress speed
    i32 stuckRepeat;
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
    Ptr32<void> floorExtra;                 // the object whose floor the character stands on (a prop floor)
    u32 words3068[6];
    u8 fxBlock[428];                        // the visual record, two words and the power status
    u32 words3520[3];
    u32 linkHandles[3];
    u32 word3544;                           // cleared by the inventory reset
    i32 loopSound;                          // -1 none
    u8 variant;                             // the skin chosen at spawn
    f32 woundLevel;                         // fades while the player heals itself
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
static_assert(offsetof(ChrRecord, slowedTick) == 2916);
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
// The record of a character object, or null: its type extension. Inline: the AI and the events
// ask it of every object they touch, several times a frame for each character.
inline ChrRecord* chrRecordOf(const PropRecord* object) {
    if (!object || !(object->type & PROP_TYPE_CHR)) return nullptr;
    return static_cast<ChrRecord*>(object->ext.get());
}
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
// The live list itself, entries 0..aiActiveCount() - 1, for passes that walk it per pair.
ChrRecord* const* aiActiveList();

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
u32 chrGetFlagsWord(const ChrRecord* chr, i32 word);  // word 1..3: flags1..flags3; 0 otherwise

// ---- Bodies -----------------------------------------------------------------------------------
constexpr i32 CHR_BODIES = 81;
constexpr i32 CHR_ACCURACY_CLASSES = 16;

// A row of a body's speech set: {category word, text id, sound id}; sound -1 is looked up
// from the text.
struct ChrSpeechRow {
    u16 category;
    i16 textId;
    i16 soundId;
};
static_assert(sizeof(ChrSpeechRow) == 6);

struct ChrSpeechSet {
    i16 sounds[18];                         // effort and pain sounds; 0 or below ends the list
    i16 sounds2[6];
    Ptr32<ChrSpeechRow> lines;
    i32 lineCount;
    Ptr32<Ptr32<void>> lipSync;             // one key pointer per line; made at the first preload
};
static_assert(sizeof(ChrSpeechSet) == 60);

struct ChrBodyRow {
    i16 nameTextId;
    u16 portraitSprite;                     // 0xffff none
    Ptr32<ChrSpeechSet> speechSet;
    i32 model;                              // prop definition
    i32 lodModel1, lodModel2;               // -1 none; a -1 in the first ends the list
    f32 lodDist1, lodDist2;                 // squared camera distances
    u32 kindBits;
    i32 variantCount;
    f32 height;                             // 1.8 x the model's scale after each spawn
    f32 crouchHeight;
    f32 crawlHeight;
    f32 radius;
    f32 size2, size3;
    i32 groupWord;
    i32 word16;
};
static_assert(sizeof(ChrBodyRow) == 68);

struct ChrTuningRow {
    i32 accuracyClass;
    f32 health;
    f32 runSpeed;
    f32 walkSpeed;
    f32 word16;
    f32 senseRange;
    i32 tuning24;
    u32 flags;
    f32 senseParamA;
    f32 senseParamB;
    i32 blockClass;
    u32 subtitleColour;                     // red in bits 24..31, green 16..23, blue 8..15
    f32 mouthScale;
    f32 tkResistTime;
};
static_assert(sizeof(ChrTuningRow) == 56);

extern ChrBodyRow g_chrBodies[CHR_BODIES];
extern const ChrTuningRow g_chrTuning[CHR_BODIES];
extern const f32 g_chrAccuracyStory[CHR_ACCURACY_CLASSES];
extern const f32 g_chrAccuracyOther[CHR_ACCURACY_CLASSES];

// Readers take a body number; a number outside 0..80 reads row 0.
ChrBodyRow* chrBodyRow(i32 body);          // the player keeps its crouch heights in the row
const ChrTuningRow* chrTuningRow(i32 body);
i32 chrBodyGetAccuracyClass(i32 body);
f32 chrBodyGetHealth(i32 body);             // health x the level's factor for the body
f32 chrBodyGetRating(i32 body);             // run speed
f32 chrBodyGetWalkSpeed(i32 body);
f32 chrBodyGetSenseRange(i32 body);
i32 chrBodyGetTuning24(i32 body);
u32 chrBodyGetFlags(i32 body);
i32 chrBodyGetBlockClass(i32 body);
u32 chrBodyGetSubtitleColour(i32 body);
f32 chrBodyGetMouthScale(i32 body);
f32 chrBodyGetTkResistTime(i32 body);
u32 chrBodyHasFlag(i32 body, u32 bits);
f32 chrGetAccuracy(const PropRecord* object);
i32 chrBodyAllowed(i32 body);
void chrPreloadBody(i32 body, i32 type, i32 withModels);
void chrPreloadLevelBodies();
void chrWarmBody(i32 body, i32 type);
i32 chrTypeAttachment(i32 type, i32 slot);  // -1: no type has attachments
i32 chrTypeAttachment5(i32 type);
i32 chrTypeIsSpecial(i32 type);             // 0
i32 chrNoticeCompanionA(i32 body);          // the text id shown, -1 none
i32 chrNoticeCompanionB(i32 body);
u32* chrAttachLoadedWords();                // 81 words, one per type

// ---- Spawn and set-up -------------------------------------------------------------------------
// Null when the body is outside 0..80, the slot outside the array or no object can be made.
PropRecord* chrSpawn(i32 body, i32 type, i32 slot, f32 x, f32 y, f32 z, f32 yaw, i32 padId, i32 spare, i32 variant,
                     u32 handle);
void chrSetup(ChrRecord* chr, i32 findPad);
void chrSetupTuning(ChrRecord* chr);
void chrApplyDef(ChrRecord* chr);
void chrEquipWeapon(ChrRecord* chr, i32 heldRow);
void chrFollowReset(PropRecord* object);
const void* chrDefaultDef();               // the definition of characters outside story games
constexpr u32 CHR_DEF_NONE_BITS = 0xff7fffffu;  // a definition float that overrides nothing

// ---- Weapons and drops ------------------------------------------------------------------------
void chrGiveGun(ChrRecord* chr, i32 row, i32 rounds, i32 select);
void chrResetInventory(ChrRecord* chr);
void chrDropItems(ChrRecord* chr, f32 limit);
void chrDropWeapons(ChrRecord* chr);
void chrReleaseAttachments(ChrRecord* chr);

// ---- More helpers -------------------------------------------------------------------------------
struct DamageRecord;
struct Matrix4;
void chrUpdateSteeringHold(PropRecord* object);
void chrAccumulateDamage(DamageRecord* damage);
f32 chrRandomDelay(PropRecord* object);
PropRecord* aiChooseTarget(PropRecord* object, PropRecord* fallback, i32 spare);
i32 chrPlayerNearPost(PropRecord* object);
void chrBoneWorldMatrix(const f32* pos, f32 yaw, const Matrix4* bone, i32 skeletonType, Matrix4* out);
void chrViewBoneMatrix(PropRecord* object, const f32* pos, Matrix4* out);
void chrDrawRibbon(f32 halfWidth, const f32* points, const f32* factors, i32 count, i32 texture, u32 colour,
                   i32 fadeMode);
f32 vavScaleU(i32 texture, f32 x);
f32 vavScaleV(i32 texture, f32 y);
i32 chrSenseTarget(PropRecord* object, u32 flags);
i32 chrOnShot(PropRecord* object, i32 hand, void* shot);
void chrLocomotionAnim(PropRecord* object);
void chrEarlyLevelTick();
void chrChooseDeathAnim(PropRecord* object, DamageRecord* damage);
void chrPlayDeathAnim(PropRecord* object, DamageRecord* damage);
void chrDeadHook(PropRecord* object);
void chrLevelStartHook();
void chrSetMoveSpeed(PropRecord* object, f32 speed);

// ---- Look, head and eye points, facing and placement -------------------------------------------
void chrStep(ChrRecord* chr);
void chrUpdateLookPoint(ChrRecord* chr);
void chrUpdateHeadPoint(PropRecord* object);
void chrUpdateRoom(PropRecord* object, i32 reset);    // reset: the eye point placed afresh
void chrTurnToTarget(PropRecord* object, i32 instant);
i32 chrTurnToYaw(PropRecord* object, f32 yaw, i32 instant);  // 1 once the turn-to yaw is there
// Puts the character at a pad number (pos null: the pad's position); the floor face found.
void* chrTeleportToPad(PropRecord* object, i32 padNumber, const f32* pos, f32 yaw, i32 setHome);
// Drops pos to the floor there (routeCanDropToFloor) and teleports the character onto the pad
// nearest it, keeping its yaw and setting home; without a pad it is only put at pos.
void chrDropToNearestPad(PropRecord* object, f32 pos[3]);

// ---- Floors, ladders and movement probes ---------------------------------------------------
constexpr u32 CHR_FLAG2_FLOOR_PROBED = 1u << 27;   // cleared by the AI update every frame
// The floor under the character's feet, stored on the record; an AI character's at most once
// per AI frame (chrGetFloorInfo in chr.h answers the stored one then).
void* chrProbeFloor(PropRecord* object);
// The same, through the floors of a placement's spot when the character stands over it.
void* chrProbeFloorOver(PropRecord* object, FloorSpot* spot);
// The probe asks from this far above the feet.
constexpr f32 CHR_FLOOR_PROBE_UP = 0.69f;
// Stores a probe's floor found at height h (its face and the object it belongs to) on the record.
void chrKeepProbedFloor(PropRecord* object, ChrRecord* chr, f32 h, void* face, PropRecord* under);
// The floor at pos, or dist ahead of it along the yaw (sine table); the object's own height
// when none. A player's pos.y takes the floor.
f32 chrFloorHeightAt(ChrRecord* chr, f32* pos, f32 up, f32 dist, i32 maskWord);
i32 chrFloorAhead(PropRecord* object, f32 up, f32 dist, i32 needNotLower, void** outFace, f32* outHeight,
                  i32 checkWay);
i32 chrOnMarkedFloor(ChrRecord* chr);
// Ladders are special walls (flag 0x20 in the flag word, word 1) spanning word 3 (bottom) to
// word 6 (top); rungs 0.5 apart from 0.25 above the bottom.
const void* chrGetLadder(PropRecord* object);
i32 chrLadderRungCount(const void* ladder);
f32 chrLadderRungHeight(const void* ladder, f32 y, i32 kind);   // kind 2 lowest, 1 three below the top
i32 chrLadderRungWindow(PropRecord* object, const void* ladder, i32* outHigh, i32* outLow);
i32 chrLadderRungsFree(PropRecord* object, const void* ladder, i32 lo, i32 hi);
i32 chrLadderRungFree(PropRecord* object, const void* ladder, i32 k);
i32 chrLadderBelowFree(PropRecord* object, const void* ladder);
i32 chrLadderNextRungTaken(PropRecord* object, const void* ladder, i32 up);
i32 chrLadderEndRungTaken(PropRecord* object, const void* ladder, i32 top);
i32 chrLadderClimbAnim(PropRecord* object, i32 up, i32* outSound);
void chrLadderCanClimb(PropRecord* object, const void* ladder, i32* outUp, i32* outDown);
void chrProbePoints(PropRecord* object, f32 forward, f32 side, f32 angle, Vector3* outStart, Vector3* outEnd);
void chrProbeMove(PropRecord* object, i32 room, const Vector3* start, const Vector3* end, f32 maxDist, i32 spare,
                  PropRecord* const* props, i32 propCount, ChrProbeResult* out);
// Probes a fan of moves that start at one height, gathering the walls once for all of them;
// after a clear first probe with no props near, the others are not made. The probes made.
i32 chrProbeMoveFan(PropRecord* object, i32 room, const Vector3* starts, const Vector3* ends, i32 count, f32 maxDist,
                    PropRecord* const* props, i32 propCount, ChrProbeResult* out);
// The same past props whose boxes the caller has made (boxes.object lists them); span, when
// given, is the fan's chrProbeFanSpan.
i32 chrProbeMoveFanBoxes(PropRecord* object, i32 room, const Vector3* starts, const Vector3* ends, i32 count,
                         f32 maxDist, const MoveSweepBoxes& boxes, ChrProbeResult* out, const f32* span = nullptr);
// The AI's three probes into the character's probe records: the middle one length ahead
// turned by turn, the side ones side out and angle further off, past the live objects listed
// in its room whose boxes meet the fan's box widened by the body (the first maxProps of them).
// With nothing near and the way ahead clear the side probes are cleared unmade. A character
// whose set read nothing that has changed since its last set takes that set's answers.
void chrProbeAhead(PropRecord* object, f32 turn, f32 length, f32 side, f32 angle, i32 maxProps);
// Tests: every set probed afresh, and how many sets took kept answers since the start.
void chrProbeAheadSetPlain(bool plain);
u32 chrProbeAheadKeptForTests();
// The x-z box round a fan's starts and ends: x from, z from, x to, z to.
void chrProbeFanSpan(const Vector3* starts, const Vector3* ends, i32 count, f32 out[4]);
i32 chrProbeHitMovable(ChrProbeResult* probe);
// Whether an object striking the character at point knocks it over; outZone 0 near the bone
// of skeleton word 21, 2 near that of word 19, else 1.
i32 chrImpactKnock(PropRecord* object, PropRecord* hitter, f32 speed, const Vector3* point, i32* outZone);

// ---- Routes ---------------------------------------------------------------------------------
void chrRouteReset(ChrRecord* chr);
// The next pad of the character's route in its own record: a pad, -1 nothing to walk, -2 no
// route (or a blocked pad, with flags1 0x200). Steps are consumed by the route walk.
i32 chrRouteAdvance(PropRecord* object, ChrRecord* route, i32 spare);
i32 chrUpdateNearestPad(PropRecord* object, const f32* goal);  // nextPad with a goal, else 0
void chrNoteRouteDoor(PropRecord* object, PropRecord* door);
// A level's zone-door row: the door that serves a zone group (descriptor words 18 and 19).
struct ChrZoneDoorRow {
    i32 zoneGroup;
    i32 doorId;
};
static_assert(sizeof(ChrZoneDoorRow) == 8);
// The first row whose zone group holds the zone of the character's current pad; null none.
const ChrZoneDoorRow* chrZoneDoorRow(const ChrRecord* chr);
// Whether the row's door is open, served by a switch, and that switch is switchId.
i32 chrZoneDoorHasSwitch(const ChrRecord* chr, const i32* switchId);
// Whether a character at a switch (behaviour 17) uses the switch of the row's open door.
i32 chrZoneDoorSwitchInUse(const ChrZoneDoorRow* row);

// The character core's own tables for the animation, camera and statistics modules.
void chrInstallAccessors();
void chrFeedCamera();
