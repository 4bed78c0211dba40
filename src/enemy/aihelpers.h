// Small services of the AI core that the behaviours share: the event a character posts, the
// saved behaviour, the simpler behaviour requests, doors along routes and their crowding, the
// search records of hiding places and the hiding watch, and the set-up after a spawn.
#pragma once
#include "core/types.h"

struct PropRecord;
struct ChrRecord;
struct PlayerRecord;

// ---- Behaviour requests ---------------------------------------------------------------------------
void aiSaveBehaviour(PropRecord* object);
void aiSetSavedBehaviour(PropRecord* object, u32 lo, u32 hi, u32 step);
void aiEnterRadio(PropRecord* object, i32 zone, u32 value, u32 flag);
void aiEnterSwitchUse(PropRecord* object, i32 zone);
struct AiSearchRecord;
void aiEnterSearchRecord(PropRecord* object, AiSearchRecord* record);
void aiEnterStagger(PropRecord* object, u32 value);
void aiKnockDown(PropRecord* object, u32 value);
void aiEnterHeld(PropRecord* object, u32 value, u32 value2);
i32 aiIsInvestigateArrived(PropRecord* object);
i32 aiUseSwitchById(PropRecord* object, i32 id, i32 zone);  // 1 when a switch with the id was found
i32 aiIsOnLadder(PropRecord* object);

// ---- The move target ------------------------------------------------------------------------------
struct AiMoveTarget {
    i32 time;
    i32 pad;          // -2 none yet
    f32 pos[3];
    i32 kind;
};
void aiClearMoveTarget(PropRecord* object);  // leaving a turn target also fades the weapon pose out
void aiMoveTargetInit(AiMoveTarget* record, PropRecord* object, i32 kind);
// The followed character's or the pad's place raised by the body height; else the own position.
void aiGetMoveTargetPos(PropRecord* object, f32 out[3]);

// ---- The character's event ------------------------------------------------------------------------
// Posts or renews the character's event with the hearing radius; kinds with any of 0x800010 at
// most once per 0.5 s.
void aiPostEvent(PropRecord* object, u32 kind, f32 radius);
f32 aiEventRadius();  // the standard radius of the events characters post
i32 aiNearPlayer(const ChrRecord* chr);  // within 10.924369 of the current player in x and z
// The event of a character that has seen trouble, heard within radius: a followed leader's
// place, or an alert.
void aiPostAlertEvent(PropRecord* object, f32 radius, u32 mode);

// ---- Doors and routes -----------------------------------------------------------------------------
constexpr i32 AI_DOOR_PADS = 20, AI_DOOR_PAIRS = 100;
constexpr i32 AI_DOOR_REBUILD_TICKS = 15;
// 1.0 normally; for a pad that several characters stand near or route through, more.
f32 aiDoorCrowding(i32 pad);
i32 aiPairListHas(i32 a, i32 b);  // a character's route steps from pad b to pad a
void aiDoorCrowdingReset();  // the next question rebuilds the table
i32 aiRouteToPad(PropRecord* object, i32 pad);  // only on the character's turn of the rotating slot
// 0 opening (a behaviour to do it was requested), 1 wait (the held door is closing), 2 refused.
i32 aiDoorOpenStart(PropRecord* object, PropRecord* doorObject);
PropRecord* aiDoorOnRoute(PropRecord* object, i32 start);  // the door ahead on the route, or null
struct PadLink;
i32 aiRouteBlockedByLink(const PadLink* link);  // an active character's route step uses the link

// ---- Search areas ---------------------------------------------------------------------------------
// 0 the pad's zone lies in the character's search area; 1 outside it; 2 closed to searches (a
// closed group that holds neither the character's pad nor its next pad).
i32 aiPadOutsideSearchArea(PropRecord* object, i32 pad);
i32 aiPadInSearchArea(PropRecord* object, i32 pad);  // 1 when the test above answers 0
i32 aiTargetPadInSearchArea(PropRecord* object);     // 1 with target kind 0, else for the target pad

// ---- Sensing shortcuts ----------------------------------------------------------------------------
i32 aiBreakOffTest(PropRecord* object);  // the character noticed its target clearly enough to stop
i32 aiSenseWithPlayerTarget(PropRecord* object);
i32 aiAreaAlarmFilter(void* context, i32 area);  // the area's flag word has 0x100
i32 aiSeesTarget(PropRecord* object, i32 flag);
void aiUpdateNearestPad(PropRecord* object);

// ---- Move requests, the weapon pose and neighbours ------------------------------------------------
struct AiMoveRequest;
struct Vector3;
AiMoveRequest* aiMoveRequestHere(PropRecord* object, i32 kind, i32 parameter, AiMoveRequest* block, f32 speed,
                                 u32 options);
void aiMoveRequestSetSpeed(PropRecord* object, AiMoveRequest* block, f32 speed);
void aiMoveRequestRestartBand(PropRecord* object, AiMoveRequest* block);
void aiGunPoseService(PropRecord* object);
i32 aiShoveNeighbours(PropRecord* object, i32 targetOnly, i32 shoulder);
// The hit reactions' push of the characters standing in the way (side flags, cosine limit).
i32 aiPushNeighbours(PropRecord* object, u32 sides, f32 cosLimit);
// A probe ray from the character along its facing; 1 when it hit, with the point and distance.
i32 aiProbe(PropRecord* object, f32 forward, f32 up, f32 side, i32 mirror, Vector3* outHit, f32* outDist);

// ---- Search records and the hiding watch ----------------------------------------------------------
constexpr u32 PAD_SEARCH_IN_PROP = 0x20, PAD_SEARCH_FLOOR = 0x40;
constexpr u32 PROP_TYPE_CUPBOARD = 0x200000;
constexpr i32 AI_SEARCH_WINDOW_TICKS = 900;
constexpr i32 AI_WATCH_CANDIDATES = 10;
struct AiSearchRecord {
    i32 pad;          // pad number in the second pad array
    i32 searchTick;   // -900 when never searched
    u32 taken;        // 0 free; the searcher's mark
    Ptr32<PropRecord> prop;  // the cupboard to search
};
static_assert(sizeof(AiSearchRecord) == 16);
void aiSearchRecordCount();
void aiSearchRecordBuild();
i32 aiSearchRecordFilled();
AiSearchRecord* aiSearchRecordAt(i32 index);
void aiSearchRecordMark(AiSearchRecord* record);
i32 aiSearchRecordFind(i32 pad, AiSearchRecord** out, i32 max, const PropRecord* hidingProp);
AiSearchRecord* aiSearchRecordPick(i32 pad);
AiSearchRecord* aiSearchRecordByObject(const PropRecord* prop);
void aiWatchStart(AiSearchRecord* record, PlayerRecord* player);
void aiWatchStop();
i32 aiWatchNobodyAttacks();
void aiWatchUpdate();
void aiWatchOffer(u32 handle);  // a chaser offers itself while candidates are collected
i32 aiWatchState();
AiSearchRecord* aiWatchRecord();  // the hiding place being watched; null none
u32 aiWatchSearcher();  // 0 unless a searcher is chosen

// ---- Small functions ------------------------------------------------------------------------------
// A bank of remarks: sound ids, their count and the index last picked.
struct SpeechBank {
    Ptr32<const i32> ids;
    i32 count;
    i32 last;
};
static_assert(sizeof(SpeechBank) == 12);
constexpr i32 AI_SPEECH_NONE = -1;
i32 speechBankPick(SpeechBank* bank);  // a sound id, unlike the last one where it can; none for an empty bank
struct AiIdList {
    Ptr32<const u32> values;
    i32 count;
};
i32 aiIdListContains(const AiIdList* list, u32 value);
// Lines are records {.., a.x, .., a.z, b.x, .., b.z}: six floats of which 1, 3, 4 and 6 count.
f32 aiSideOfLine(const f32* line, f32 x, f32 z);   // > 0 left of a->b, < 0 right, 0 on it
f32 aiLineProject(const f32* line, f32 x, f32 z);  // 0 at a, 1 at b
f32 aiLineOffset(const f32* line, f32 x, f32 z);   // the distance from the line
i32 aiSwitchAnimVeto(const ChrRecord* chr);
i32 aiSwitchIsIntercom(const u32* switchRecord);

// ---- Spawn and leave ------------------------------------------------------------------------------
constexpr u32 PAD_NOSNAP_SPAWNTOFLOOR = 0x20000;
void aiPostSpawnSetup(PropRecord* object);
i32 aiSpawnOnLedge(PropRecord* object);
void aiLeaveCleanup(PropRecord* object);
constexpr i32 AI_ALARM_AREAS = 10;
// The alarm zones of the definition's alarm group: the character's slot joins each member mask
// and one becomes its zone (the one under its feet when listed, else the first).
void aiChooseAlarmZone(PropRecord* object, i32 group);
