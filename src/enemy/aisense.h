// How a character decides who is an enemy and whether it perceives it: attitude and
// provocation, the line of sight cached per pair of character slots, perception with its cones,
// ranges, conspicuity and noticing delay, the helpers of target choice, and the direction and
// cone tests.
#pragma once
#include "core/types.h"
#include "enemy/ai.h"

struct PropRecord;
struct ChrRecord;
struct Vector3;
struct PadRecord;

// ---- Attitude, provocation and presence ----------------------------------------------------------
constexpr i32 AI_PROVOKE_TOLERANCE = 100;
constexpr u32 AI_PROVOKE_SILENT = 0x1;     // no spoken line
constexpr u32 AI_PROVOKE_AT_ONCE = 0x2;    // the provoker is an enemy at once
constexpr u32 AI_PRESENCE = 0x100;         // presence event kinds
constexpr u32 AI_PRESENCE_CONCEALED = 0x4000000;
constexpr f32 AI_PRESENCE_SECONDS = 1.5f;

i32 chrDefAttitude(ChrRecord* chr, PropRecord* obj);   // 0 neutral, 2 hostile
i32 chrGetAttitude(ChrRecord* chr, PropRecord* obj);
i32 chrIsProvokedBy(ChrRecord* chr, PropRecord* obj);
void chrForgetProvokers(ChrRecord* chr);
void chrProvoke(ChrRecord* chr, u32 handle, i32 kind, u32 flags);
u32 chrResolveProjection(u32 handle);
void chrUpdatePresenceEvent(ChrRecord* chr);

// ---- Character pairs and the line-of-sight cache -------------------------------------------------
constexpr u16 AI_PAIR_CLEAR = 0xffff;
constexpr u32 AI_PAIR_RELEVANT = 0x1;
constexpr u32 AI_SEEN_BY_PLAYER = 0x10000;        // first flag word: a player has a clear line to it
constexpr u32 AI_PAIR_RAY_TYPES = 0x10278;        // the pair ray's excluded types, and its mode
constexpr u32 AI_PAIR_RAY_MODE = 9;
constexpr u32 AI_TARGET_RAY_TYPES = 0x10038;      // the ray to a target that is no character
constexpr u32 AI_TARGET_RAY_MODE = 8;
// The global game option that blinds every character.
constexpr u32 AI_OPTION_BLIND = 0x40000000;
extern u32 g_aiGameOptions;

// aiPairRecord (enemy/ai.h) gives the record of {a, b}; null for a == b or a slot outside the table.
void aiPairSetVisibility(i32 from, i32 to, u32 reverse, u16 value);
void aiPairClearSlot(i32 slot);
i32 aiPairTestedWithin(i32 a, i32 b, f32 seconds);
i32 aiPairIsRelevant(i32 a, i32 b);
void aiPairTest(i32 a, i32 b);
void aiPairTestTags(u32 tagA, u32 tagB);
void aiPairRefresh();          // once per global tick in story games: at most one ray
i32 aiPairRaysTake();          // rays the pair table cast since the last call
// Tests: the refresh asks every pair's relevance in full (true) or passes by the pairs of an
// unprovoked character that cannot be relevant (false, the default).
void aiPairRefreshSetPlain(bool on);
// The refresh starts again from the first AI slot, no object target seen (with the table).
void aiPairRefreshRestart();
void aiEyePoint(PropRecord* object, Vector3* out);
void aiEyePointFor(PropRecord* object, const f32* position, f32 facing, u32 animId, Vector3* out);
// The object the segment meets first (world geometry or objects outside the excluded types),
// with the point met; null when the line is clear.
PropRecord* aiLineOfSight(i32 room, const Vector3* from, const Vector3* delta, u32 types, u32 mode,
                          Vector3* outPoint);
// Per character: whether its last ray reached a target that is no character.
i32 aiTargetVisible(const ChrRecord* chr);

// ---- Perception ------------------------------------------------------------------------------------
struct AiSenseParams {
    f32 mainRange;     // FLT_MAX: unlimited
    f32 mainCone;      // the cone test's cosine limit
    f32 sideRange;
    f32 rearCone;
    f32 closeRadius;
    f32 pairThreshold; // 1.0: a new target needs its own test
};
static_assert(sizeof(AiSenseParams) == 24);

// Answer bits (one at a time).
constexpr i32 AI_SENSE_KNOWN = 1;
constexpr i32 AI_SENSE_SIDE = 2;
constexpr i32 AI_SENSE_NEW = 4;
constexpr i32 AI_SENSE_REAR = 8;
constexpr i32 AI_SENSE_CLOSE = 16;
// Options.
constexpr u32 AI_SENSE_CONE = 0x2;
constexpr u32 AI_SENSE_RANGE = 0x4;
constexpr u32 AI_SENSE_ALLOW_CLOSE = 0x8;
constexpr u32 AI_SENSE_STEALTH = 0x10;      // and: a charming player loses the grace
constexpr u32 AI_SENSE_LIGHT = 0x20;
constexpr u32 AI_SENSE_POSTURE = 0x40;
constexpr u32 AI_SENSE_MOTION = 0x80;
constexpr u32 AI_SENSE_ALLOW_REAR = 0x100;
constexpr u32 AI_SENSE_ALLOW_SIDE = 0x200;
constexpr u32 AI_SENSE_UNLIMITED_CHASE = 0x400;
constexpr u32 AI_SENSE_CLOSE_NO_STEALTH = 0x1000;
constexpr u32 AI_SENSE_NO_STAMP = 0x2000;
constexpr u32 AI_SENSE_NO_SPOTTING = 0x4000;
constexpr u32 AI_SENSE_ALL = 0x7ffe;

i32 aiSenseTarget(PropRecord* observer, PropRecord* target, u32 options, const AiSenseParams* senses);
void aiSenseParams(PropRecord* observer, PropRecord* target, u32 options, AiSenseParams* out);
void aiTargetConspicuity(PropRecord* target, PropRecord* observer, u32 options, f32* rangeScale, f32* closeScale);
void aiLightLevelAt(const Vector3* point, f32 rgbOut[3]);
f32 aiLightVisibility(f32 ambient, f32 dynamic);
// The light visibility of an object (its model's ambient light and the dynamic light at its
// centre); a character's is measured once a tick while it stays where it was.
f32 aiTargetLight(PropRecord* target);
i32 aiSenseWithDelay(PropRecord* observer, u32 options);
i32 aiHasMoveTargetKind1(PropRecord* object);
PropRecord* aiGetNearestEnemySeen(PropRecord* object);
// The noticing state of a character: when it last saw its target (level ticks) and how far its
// recognition has grown (seconds).
i32* aiTargetSeenTick(ChrRecord* chr);
f32* aiAwareness(ChrRecord* chr);
u32* aiLastTargetHandle(ChrRecord* chr);
void aiSenseStateClear();

// ---- Perception and target-choice helpers ----------------------------------------------------------
i32 aiSenseCurrentTarget(PropRecord* object, u32 option);
AiPairRecord* aiPairRecordGet(i32 a, i32 b);
// Whether slot a's last test of b found the line clear (a slot sees itself): the half-word
// lo -> hi when a < b. In line: the walks over every character ask it of each.
inline u32 aiPairCanSee(i32 a, i32 b) {
    if (a == b) return 1;
    const AiPairRecord* r = aiPairRecord(a, b);
    return r && r->sight[a < b ? 0 : 1] == AI_PAIR_CLEAR ? 1 : 0;
}
u32 aiPairCanSee(const ChrRecord* a, const ChrRecord* b);
f32 aiPairVisibility(i32 a, i32 b);
i32 aiPairLineClear(const ChrRecord* chr, const ChrRecord* other);
i32 aiCanSeeTarget(ChrRecord* chr, u32 flags);
PropRecord* aiChooseStoryTarget(PropRecord* object, PropRecord* preferred, i32 senseFlags);

// ---- Direction and cone tests ---------------------------------------------------------------------
i32 aiPointInCone(const Vector3* pos, const Vector3* dir, const Vector3* point, f32 cosLimit);
i32 aiPointInFacingCone(PropRecord* obj, const Vector3* point, f32 cosLimit);
i32 aiPointInViewCone(PropRecord* obj, const Vector3* point, f32 cosLimit);
i32 aiPointInPadCone(const PadRecord* pad, const Vector3* pos, f32 cosLimit);
i32 chrInFrontOf(PropRecord* a, PropRecord* b, f32 cosLimit);
f32 aiFacingCosine(PropRecord* obj, const Vector3* point);
i32 aiPointOnSide(PropRecord* obj, const Vector3* point, f32 cosLimit);
const char* aiAimStateName(u32 state);
void dbgRibbon(const Vector3* from, const Vector3* to, u32 colour, f32 height);
void dbgQuadVertices(const Vector3 corners[4], const u32 colours[4]);

// ---- Allies, courage, fire settings and flag words ----------------------------------------------
i32 aiIsAlly(ChrRecord* chr, ChrRecord* other);
i32 aiCountAllies(PropRecord* object);
i32 aiIsAfraid(PropRecord* object);
void aiCheckTargetChange(PropRecord* object);
i32 aiLineOfFireClear(PropRecord* object);
AiPairRecord* aiPairRecheck(i32 a, i32 b, f32 maxAge, i32 refresh);
u32* chrFlagWord(ChrRecord* chr, i32 set);
i32 chrTestFlags(ChrRecord* chr, i32 set, u32 mask);
u32 chrTestAnyFlags(ChrRecord* chr, i32 set, u32 mask);
void chrSetFlags(ChrRecord* chr, i32 set, u32 mask);
void chrClearFlags(ChrRecord* chr, i32 set, u32 mask);
i32 chrBlockChance(PropRecord* object);
const f32* aiTuningRow(i32 index);
void aiSetBurstA(PropRecord* object, u16 count, f32 value);
void aiSetBurstB(PropRecord* object, u16 count, f32 value);
void aiGetBurst(PropRecord* object, u16* count, f32* value);
void aiGetFireMode(PropRecord* object, u8* mode, u32* value1, u32* value2);

// ---- Target memory, notices, state tests and services for level code ----------------------------
struct DamageRecord;
struct ChrFireOverrides;
struct SaveContext;
i32 aiUpdateTargetMemory(PropRecord* object, i32 sense);
void aiNoticeObject(PropRecord* object, PropRecord* other);
void aiReportAttackByPlayer(const DamageRecord* d);
i32 aiIsReloading(PropRecord* object);
i32 aiLeadTest(PropRecord* object, i32 arg);
void aiKillHook();
void aiSetFireState(ChrFireOverrides* block, u8 state);
void aiResetShotPair(PropRecord* object);
void chrSetAlarmZone(ChrRecord* chr, i32 zone);
void chrClearOneSphere(PropRecord* object);
void aiSetPendingPair(u32* words, u32 a, u32 b);
PropRecord* aiFindPatrolWalker(i32 patrol);
i32 aiIsInRemovalGroup(i32 slot, i32 group);
PropRecord* aiFindRemovalGroupMember(i32 group);
i32 aiCountRemovalGroup(i32 group);
i32 aiIsKnockedOut(PropRecord* object);
i32 aiIsReelingOrDown(PropRecord* object);
f32 aiUnseenSeconds(const ChrRecord* chr);   // seconds out of every view, as the late service counts
void aiScareRemark(PropRecord* object);
i32 aiScareRemarkTick();
void aiAlertRemark(PropRecord* object, PropRecord* other);
i32 aiMayGiveUp(PropRecord* object, u8 flags);
i32 aiWatchOffer(PropRecord* object);        // a chaser of a hiding player offers itself to the watch
void aiDoorAreaService(PropRecord* object);
void aiSaveProvoked(SaveContext* ctx);
i32 aiLevelFnZero();
void aiStateReset();                         // the story reset: the shared remark time
