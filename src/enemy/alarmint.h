// Inside the alarm system: the entry-list cache, the search list and what the alarm asks of
// the spawn services, the bodies and the pads.
#pragma once
#include "enemy/q7alarm.h"

struct AlarmEntryCacheSlot {
    u32 inUse;
    i32 from, to;                   // zone groups
    AlarmPadList list;
};

AlarmEntryCacheSlot* alarmEntryCache();        // ALARM_ENTRY_CACHE slots
AlarmPadList* alarmSearchListMutable();
i32& alarmSearchBuilt();
const Vector3* alarmContactPoint();
void alarmEntryCacheTick();
bool alarmSpeakerIdle();
struct AlarmResponse;
// The line of the announcement rows for a key and a speaker: the first best score (11 for the
// key, 1 for the wildcard of its kind, plus trunc(10r)); -1 when no row fits.
i32 alarmPickLineFrom(const AlarmResponse* rows, i32 n, i32 key, i32 who);
// The list services: the best unclaimed entry the character may go to, and its claim (weight
// +1.0, listed neighbours +0.4) or release (the same taken off).
i32 alarmListPickBest(AlarmPadList* list, PropRecord* object);
void alarmListClaim(AlarmPadList* list, i32 entry, i32 slot);
void alarmListRelease(AlarmPadList* list, i32 entry);
// A pad of a zone group (mode 1: keep `keep` when it lies in the group); -1 none.
i32 alarmRandomPadOfGroup(i32 group, i32 mode, i32 keep);
// The zone's alarm wave: running, and stopped by the zone's switches; until bodies land no body
// expires.
bool alarmWaveIsRunning(const AlarmZone* zone);
void alarmSpawnGroupStop(i32 group, bool stop);
void alarmBodyExpireAll();
