// The alarm system: one alarm record per alarm zone (a zone group with flag 0x100), moved
// through eight states from Normal through a reported contact and a radio check to a full
// ALARM that spreads to neighbouring zones and ends 600 frames after the last sign of the
// player; the siren, the alarm music, announcements and the characters that answer a zone.
#pragma once
#include "core/types.h"

struct PropRecord;
struct ChrRecord;
struct SaveContext;
struct Vector3;

constexpr u32 ALARM_GROUP_FLAG = 0x100;
constexpr i32 ALARM_END_FRAMES = 600;
constexpr i32 ALARM_NO_CONTACT_FRAME = static_cast<i32>(0x80000000u);
constexpr i32 ALARM_SAVE_SLOT = 13;

enum AlarmState : i32 {
    ALARM_NORMAL = 0,
    ALARM_CONTACTED = 1,
    ALARM_AWAITING_REPLY = 2,
    ALARM_RAISED = 3,
    ALARM_INVESTIGATE = 4,
    ALARM_INVESTIGATE_CONTACTED = 5,
    ALARM_CHECK_PATROLS_1 = 6,
    ALARM_CHECK_PATROLS_2 = 7,
};

// Zone flags.
constexpr u32 ALARM_OFF = 0x1;             // no raising by objects, no reports
constexpr u32 ALARM_SILENT = 0x2;          // no public-address lines
constexpr u32 ALARM_REPLY_CANCELS = 0x4;   // state 2 ends in Normal
constexpr u32 ALARM_REPLY_SWITCHES_OFF = 0x8;
constexpr u32 ALARM_NO_SIREN = 0x10;
constexpr u32 ALARM_KEEP_ALIVE = 0x20;
constexpr u32 ALARM_SILENT_ALT = 0x40;
constexpr u32 ALARM_NO_MUSIC = 0x80;

struct AlarmZone {                  // 44 bytes
    i32 state;
    f32 contactTimer;               // seconds; 1.0 on entering 3 and 4
    f32 stateTime;                  // seconds in the current state
    i32 group;                      // zone group index of the level descriptor
    Ptr32<void> wave;               // the zone's reinforcement wave, null none
    u32 members[2];                 // one bit per character slot
    u32 contactObject;              // handle of the last reporter
    i32 contactFrame;
    i32 checkDeadline;
    u32 flags;
};
static_assert(sizeof(AlarmZone) == 44);

constexpr i32 ALARM_LIST_ENTRIES = 20;
struct AlarmPadList {
    i32 pads[ALARM_LIST_ENTRIES];
    i32 claims[ALARM_LIST_ENTRIES];  // claiming character slot, -1 free
    f32 weights[ALARM_LIST_ENTRIES];
    i32 count;
};
constexpr i32 ALARM_ENTRY_CACHE = 5;

struct AlarmSirenRow {              // 24 bytes
    i32 sound;
    f32 fadeIn, fadeOut;            // per frame
    f32 pitchFloor;
    f32 volume;
    f32 fadeOutVolume;              // volume factor while fading
};
static_assert(sizeof(AlarmSirenRow) == 24);

// ---- Lifecycle ------------------------------------------------------------------------------------
void alarmLevelInit();              // level reset: the records of the flagged groups, then alarmReset
void alarmReset();                  // level restart
void alarmSave(SaveContext* ctx);   // checkpoint slot 13: one flag word per zone
void alarmTick();
// Older names of the level hooks.
inline void alarmUpdate() { alarmTick(); }
inline void alarmRestart() { alarmReset(); }
const char* alarmStateName(i32 state, char* out);  // at most 30 characters; "Unknown?"

// ---- Queries (null zones answer 0 / Normal) -------------------------------------------------------------
i32 alarmIsRaised(const AlarmZone* zone);
i32 alarmGetState(const AlarmZone* zone);
i32 alarmIsNormal(const AlarmZone* zone);
i32 alarmIsCheckingPatrols(const AlarmZone* zone);
i32 alarmGetLevel(const AlarmZone* zone);       // 2 ALARM, 1 investigating, 0 otherwise
i32 alarmGetLevelOf(i32 state);
AlarmZone* alarmGetZoneForPad(i32 pad, i32 unused);
i32 alarmGetGroupForPad(i32 pad, i32 unused);   // 0x80000000 none; 0 no pad
AlarmZone* alarmZoneOfGroup(i32 group);
AlarmZone* alarmGetChrZone(const PropRecord* object);
AlarmZone* alarmGetPlayerZone();
i32 alarmGroupIsInAlarm(i32 group);
i32 alarmGroupInAlarmFor(i32 group, f32 seconds);
i32 alarmAnyRaised();
i32 alarmAnyNotNormal();
i32 alarmPlayerIsWanted(const PropRecord* object);
i32 alarmIsPlayerObject(const PropRecord* object);
i32 alarmGetZoneCount();
AlarmZone* alarmGetZone(i32 index);
i32 alarmGetContactPad();
i32 alarmIsZoneRecord(const void* p);
i32 alarmGetEndFrame();

// ---- Raising and switching ---------------------------------------------------------------------------
void alarmSetState(AlarmZone* zone, i32 state);
void alarmRaiseByObject(AlarmZone* zone, PropRecord* object);
void alarmTriggerAtPad(i32 pad, const Vector3* point, AlarmZone* zone);
void alarmCancel(i32 announce);
void alarmZoneEnable(i32 group);
void alarmZoneDisable(i32 group);
void alarmZoneSilence(i32 group, i32 flag);
void alarmSetZoneFlags(AlarmZone* zone, u32 bits);
void alarmClearZoneFlags(AlarmZone* zone, u32 bits);
void alarmSetForcedSiren(i32 on);
i32 alarmGetForcedSiren();
i32 alarmStartCheckPatrols(AlarmZone* zone);
void alarmEndCheckPatrols(AlarmZone* zone);

// ---- Reports and characters ---------------------------------------------------------------------------
i32 alarmReport(PropRecord* object, AlarmZone* zone);
i32 alarmFindReportZone(PropRecord* object, AlarmZone** out);
i32 alarmChrMayReport(PropRecord* object, AlarmZone* zone);
void alarmNoteContact(PropRecord* object);
i32 alarmChrLevel(const PropRecord* object);
i32 alarmChrIsAlerted(const PropRecord* object);
i32 alarmChrIsInvestigating(const PropRecord* object);
i32 alarmChrHunts(const PropRecord* object);
i32 alarmChrInvestigatesPlayer(const PropRecord* object);
i32 alarmChrAlarmedByPlayer(const PropRecord* object);
i32 alarmChrRespond(PropRecord* object);
i32 alarmContactWithin(const PropRecord* object, f32 seconds);
i32 alarmRaisedFor(const PropRecord* object, f32 seconds);
i32 alarmIsRaisedFor(const PropRecord* object);       // the alarm of the character's zone is raised
i32 alarmMemberState(const PropRecord* object);
constexpr i32 ALARM_SPAWN_TEST_WORD = 88 / 4;          // the definition's activation test index
constexpr i32 ALARM_SPAWN_WAVE_KIND_WORD = 152 / 4;    // its wave kind: 1 an alarm wave
i32 alarmIsAlarmSpawn(const ChrRecord* chr);
void alarmNoteIntruderSeen(PropRecord* object, i32 arg);
i32 alarmRecallIntruder(PropRecord* object);
i32 alarmSomeoneReporting(const AlarmZone* zone);
i32 alarmCountResponders(AlarmZone* zone);
i32 alarmZoneIsQuiet(AlarmZone* zone);
// What the alarm keeps of a character slot: its alarm level (0, 1 investigating, 2 alarm), the
// zone it answers (-1 none) and its reply code (-8..-2).
struct AlarmChrState {
    i32 level;
    i32 zone;
    i32 replyCode;
};
AlarmChrState* alarmChrState(i32 slot);
// Older names.
inline i32 alarmContact(PropRecord* object, AlarmZone* zone) { return alarmReport(object, zone); }
inline i32 alarmCanContact(PropRecord* object, AlarmZone* zone) { return alarmChrMayReport(object, zone); }
inline AlarmZone* alarmZoneOfCharacter(const PropRecord* object) { return alarmGetChrZone(object); }

// ---- Speech ---------------------------------------------------------------------------------------------
struct ChrSpeechBlock;
typedef void (*ChrSpeechCallback)(ChrSpeechBlock* block, i32 code, u32 arg);
// Queues a line on the public-address speaker after delay seconds; the callback follows its
// stages. Voice 0x7FFFFFFF is the speaker's own, ~body a body's; the speaker's block is returned.
ChrSpeechBlock* alarmSpeak(i32 sound, u32 priority, f32 delay, ChrSpeechCallback callback, u32 cbArg, i32 voice);
ChrSpeechBlock* alarmSpeakerSpeech();  // the public-address speaker's speech block
void alarmStopSpeech();
i32 alarmSpeakerLine();            // the last line the speaker said, -1 none
void alarmAnnounce(AlarmZone* zone, PropRecord* chr);
i32 alarmPickLine(PropRecord* object, i32 key, i32 who);

// ---- Search and entry pads, waves -----------------------------------------------------------------------
i32 alarmPickSearchPad(PropRecord* object);
void alarmSearchListBuild(i32 pad);
const AlarmPadList* alarmSearchList();
i32 alarmPickEntryPad(PropRecord* object);
void alarmEntryListBuild(i32 from, i32 to, AlarmPadList* out);
void alarmRestorePatrols();
void alarmZoneRemoveWave(AlarmZone* zone);
void alarmZoneRemoveWaveAlt(AlarmZone* zone);

// ---- Siren and music (tests read them) ----------------------------------------------------------------
f32 alarmSirenLevel(i32 row);
u32 alarmSirenVoice(i32 row);      // 0xFFFFFFFF none
i32 alarmMusicOn();
