// The alarm system: zone records, the state machine and its per-frame service, reports and
// the characters that answer, announcements, the siren and the alarm music.
#include "enemy/q7alarm.h"
#include "enemy/alarmint.h"

#include "character/chrplayerstandin.h"
#include "character/chrrecord.h"
#include "character/chrshotlink.h"
#include "character/chrspeech.h"
#include "core/gamesetup.h"
#include "core/maths.h"
#include "core/mem.h"
#include "core/rand.h"
#include "core/time.h"
#include "enemy/aicore.h"
#include "enemy/event.h"
#include "enemy/eventai.h"
#include "enemy/spawngen.h"
#include "game/game.h"
#include "game/save.h"
#include "game/stats.h"
#include "lv/lvdesc.h"
#include "platform/win32_log.h"
#include "player/player.h"
#include "props/prop.h"
#include "sound/musicmode.h"
#include "sound/sound.h"
#include "sound/sounddefs.h"
#include "vm/vm.h"
#include "world/pad.h"

#include <cmath>
#include <cstring>

namespace {

// Runs one state machine per alarm zone, and the zones share one contact point, one end deadline
// and one cancel request. Characters push a zone upwards by calling alarmReport again and again,
// or scripts raise it directly; alarmTick advances the timed steps and lets the alarm run out.
// State changes go through alarmSetState, which keeps the per-state counts, spreads to
// neighbouring zones and sets each character's alarm level. Siren, music and loudspeaker lines
// follow from the resulting states. alarmLevelInit has to build the zone table before the rest is
// of use, and alarmReset returns it to the start without reallocating.
constexpr i32 ALARM_NEIGHBOURS = 5;
// Both bits are set by alarmCancel and cleared at the end of the alarmTick that acted on them.
// CANCEL_QUIET holds back the end-of-alarm line in alarmSetState.
constexpr u32 CANCEL_REQUESTED = 0x1, CANCEL_QUIET = 0x2;
constexpr i32 SOUND_ALARM_MUSIC = 3424;
constexpr i32 TEXT_PA_VOICE = 5175;      // the loudspeaker's name
// Voice value that tells alarmSpeak to use the loudspeaker's own name. Other values are read as a
// text id, or as an inverted body number when negative.
constexpr i32 ALARM_OWN_VOICE = 0x7FFFFFFF;
constexpr u32 SPEAKER_COLOUR = 0x50505000;
constexpr f32 SPEAKER_RANGE = 50.0f;

// Row 0 sounds for a full alarm or a forced siren, row 1 for the two investigating states.
const AlarmSirenRow SIRENS[2] = {{287, 0.2f, 0.03f, 1.0f, 40.0f, 0.7f}, {288, 0.2f, 0.03f, 1.0f, 30.0f, 0.7f}};

// Indexed by the zone state, so the order has to match the state numbers 0 to 7.
const char* const STATE_NAMES[8] = {"Normal", "Contacted", "Awaiting confirmation (Reply)", "ALARM",
                                    "Investigate", "Investigate (contacted)", "Check patrols 1", "Check patrols 2"};

// The single shared state of the alarm. The zone table comes from level memory; everything else
// here is static and keeps its contents until alarmReset clears it.
struct AlarmModule {
    AlarmZone* zones;
    i32 zoneCount;
    u32 player;                       // handle of the alarm's player
    i32 contactPad;
    Vector3 contactPoint;
    // Tick of the latest contact anywhere, or ALARM_NO_CONTACT_FRAME. Each zone also has a
    // contactFrame of its own, which tracks whether its reporter is still calling.
    i32 contactFrame;
    // Zero means the search list no longer fits the contact pad. It is cleared when that pad
    // changes and when a zone returns to normal.
    i32 searchBuilt;
    // Tick at which raised zones drop back to normal. It is shared, so one busy zone that pushes
    // it forward prolongs the alarm for all raised zones.
    i32 endFrame;
    u32 flags;
    // Seconds for which at least one zone has been raised or investigating without a break; it
    // falls to zero on the first tick with none.
    f32 raisedTime;
    // Number of zones in each state. The sum must stay equal to zoneCount, so a zone's state may
    // not be written without moving its count, as alarmSetState does.
    i32 stateCounts[8];
    ChrSpeechBlock speaker;         // the public-address speaker; its voice -1 when silent
    i32 speakerLine;
    i32 forcedSiren;
    const AlarmSirenRow* sirens;
    u32 sirenVoice[2];
    f32 sirenLevel[2];
    bool sirenOn[2];
    i32 musicOn;
    AlarmEntryCacheSlot cache[ALARM_ENTRY_CACHE];
    AlarmPadList search;
    // Indexed by character slot, the same index as the character record table.
    AlarmChrState chr[CHR_RECORDS];
};
AlarmModule s_alarm;

i32 now() { return static_cast<i32>(gameLevelTicks); }
// Game time runs at 60 ticks a second, so a frame of 2 ticks gives about 0.033 seconds.
f32 frameSeconds() { return static_cast<f32>(gameTicks) / 60.0f; }
f32 rand01() { return static_cast<f32>(static_cast<f64>(randNext()) / 4294967296.0); }

// Raised in the wide sense: both investigating states count too. Code that means the full alarm
// compares with ALARM_RAISED itself.
bool isRaised(i32 state) { return state == ALARM_RAISED || state == ALARM_INVESTIGATE || state == ALARM_INVESTIGATE_CONTACTED; }

PropRecord* alarmPlayer() { return propFindByHandle(s_alarm.player); }

const ChrRecord* targetChr(const PropRecord* object) {
    const ChrRecord* chr = chrRecordOf(object);
    return chr ? chrRecordOf(chr->target.get()) : nullptr;
}
// A missing player leaves the stored handle at 0, and the test for that keeps a target with handle
// 0 from matching.
bool targetsAlarmPlayer(const PropRecord* object) {
    const ChrRecord* chr = chrRecordOf(object);
    return chr && chr->target && s_alarm.player && chr->target->handle == s_alarm.player;
}

AlarmChrState* chrState(const PropRecord* object) {
    const ChrRecord* chr = chrRecordOf(object);
    return chr ? alarmChrState(chr->slot) : nullptr;
}

// The result for null, -1, is also the value a character's zone field holds when it is tied to no
// zone.
i32 zoneIndex(const AlarmZone* z) { return z ? static_cast<i32>(z - s_alarm.zones) : -1; }

// Pads with either bit of 0x400800 belong to no alarm zone. For the others the first zone whose
// group contains the pad's zone wins, so with overlapping groups the table order decides.
AlarmZone* zoneOfPadRecord(const PadRecord* pad) {
    if (!pad || (pad->flags & 0x400800)) return nullptr;
    const i32 zone = padGetZone(pad);
    for (i32 i = 0; i < s_alarm.zoneCount; ++i)
        if (padGroupContains(zone, s_alarm.zones[i].group)) return &s_alarm.zones[i];
    return nullptr;
}

PadRecord* padOf(i32 pad) { return pad >= 0 ? padGetByNumber(pad) : nullptr; }

// Pads 8000 to 8489 are ignored altogether, leaving the old contact in force. A repeated pad keeps
// the search list but still refreshes the time, and a null point keeps the previous position.
void setContactPoint(i32 pad, const Vector3* point) {
    if (pad >= 8000 && pad < 8490) return;
    if (pad != s_alarm.contactPad) s_alarm.searchBuilt = 0;
    s_alarm.contactPad = pad;
    if (point) s_alarm.contactPoint = *point;
    s_alarm.contactFrame = now();
}

void contactFromChr(const PropRecord* object) {
    const ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    const Vector3 p = {object->position[0], object->position[1], object->position[2]};
    setContactPoint(chr->curPad, &p);
}

// Follows the links that leave each pad zone of the group and collects the alarm zones at their
// far ends, at most five. Duplicates are filtered by pad zone, not by alarm zone, so one neighbour
// can appear twice when it is reached through two of its pad zones. The caller can bear that,
// because setting the same state again does nothing.
i32 findNeighbours(const AlarmZone* zone, AlarmZone** out) {
    i32 zones[40];
    const i32 n = padGroupExpand(zone->group, zones, 40);
    i32 seen[100], nSeen = 0, found = 0;
    for (i32 i = 0; i < n && found < ALARM_NEIGHBOURS; ++i) {
        const i32* links = nullptr;
        const i32 nl = padZoneCrossLinks(zones[i], &links);
        for (i32 j = 0; j < nl && found < ALARM_NEIGHBOURS; ++j) {
            const PadLink& l = g_pads.links[links[j]];
            i32 near, far;
            padLinkEnds(l, zones[i], &near, &far);
            const i32 fz = g_pads.main[far].zone;
            // A link between two pad zones of the same group does not leave the alarm zone.
            if (padGroupContains(fz, zone->group)) continue;
            bool dup = false;
            for (i32 k = 0; k < nSeen; ++k) dup |= seen[k] == fz;
            if (dup || nSeen >= 100) continue;
            seen[nSeen++] = fz;
            if (AlarmZone* z = zoneOfPadRecord(&g_pads.main[far])) out[found++] = z;
        }
    }
    return found;
}

// Gives the zone's characters the alarm level 0, 1 or 2. A higher level takes a character over
// from whatever zone held it, while a lower one counts only from the zone it is tied to. For
// example, a character at level 2 for zone A is untouched when zone B begins to investigate at
// level 1, and goes to 0 only when A ends.
void updateResponders(AlarmZone* zone, i32 level) {
    const i32 index = zoneIndex(zone);
    ChrRecord* recs = chrRecords();
    const i32 players = g_gameSetupCurrent.playerCount;
    // Slots below the player count belong to the players, who are not responders.
    for (i32 s = players; recs && s < chrRecordCount(); ++s) {
        ChrRecord* chr = &recs[s];
        PropRecord* o = chr->obj.get();
        if (!o) continue;
        AlarmChrState* st = alarmChrState(s);
        // The membership mask is two 32-bit words, so it can name only slots 0 to 63; later slots
        // qualify by where they stand or by an existing tie.
        const bool member = s < 64 && (zone->members[s >> 5] >> (s & 31) & 1);
        const bool inZone = zoneOfPadRecord(padOf(chr->curPad)) == zone;
        if (!member && !inZone && st->zone != index) continue;
        if (level > st->level) st->zone = index;
        else if (level == st->level || st->zone != index) continue;
        const i32 before = st->level;
        st->level = level;
        if (level == 0) {
            st->zone = -1;
            // Bit 0x4 marks a character alarmZoneIsQuiet has already written off. Without clearing
            // it here, the character would not count as busy in the next alarm.
            chr->flags1 &= ~0x4u;
        }
        // Applies only on a rise into level 1 or 2. The delay lies between 0.5 and 3 and is drawn
        // per character, so they do not react in step.
        if (aiBehaviourIs(chr, AIB_KNOCKED_OUT) && !chrIsCivilian(o) && ((before < 1 && level == 1) || (before < 2 && level == 2)))
            aiDelayReaction(o, 0.5f + 2.5f * rand01());
    }
}

// 0: never busy; 1: hunting the alarm's player; 2: done with the alarm.
i32 classifyResponder(ChrRecord* chr) {
    // These characters are neither busy nor counted by alarmCountResponders, which is what sets 0
    // apart from 2.
    if ((chr->kind & 0x4FFFF8FE) || aiBehaviourIs(chr, AIB_NO_ROUTE)) return 0;
    for (i32 b : {0, 7, 8, 13, 18, 20, 23, 36, 40, 42, 43, 44})
        if (aiBehaviourIs(chr, b)) return 2;
    if ((chr->flags1 & 0x8) || (aiBehaviourIs(chr, AIB_INVESTIGATE) && (chr->step & 0x80000000u))) return 2;
    return targetsAlarmPlayer(chr->obj.get()) ? 1 : 2;
}

// Speaks a line for an alarm event instead of a zone group. The codes are below -1 so they cannot
// collide with group numbers: here -2 marks the end of an alarm, -3 an unanswered report, and -4
// to -6 the steps of a patrol check.
void announceCode(AlarmZone* zone, i32 code) {
    if (!zone || (zone->flags & ALARM_SILENT)) return;
    const i32 line = alarmPickLine(nullptr, code, -1);
    if (line >= 0 && !vmIsCutsceneRunning()) alarmSpeak(line, 6, 0, 0, 0, 0x7FFFFFFF);
}

bool silentNoAlt(const AlarmZone* z) { return (z->flags & ALARM_SILENT) && !(z->flags & ALARM_SILENT_ALT); }

// One tick of one zone. stateTime is in seconds since the last state change, and contactTimer
// counts down to exactly 0, which the raised and investigating states wait for before they look at
// their responders.
void tickZone(AlarmZone* z, AlarmZone* playerZone) {
    const f32 dt = frameSeconds();
    z->stateTime += dt;
    z->contactTimer = z->contactTimer - dt > 0.0f ? z->contactTimer - dt : 0.0f;
    switch (z->state) {
    case ALARM_CONTACTED:
    case ALARM_INVESTIGATE_CONTACTED: {
        // The reporting character may be gone by now. The zone then goes by the fixed wait of 4
        // seconds, as it does when silent, rather than by the end of the character's speech.
        PropRecord* c = propResolveHandle(&z->contactObject);
        bool escalate;
        if (silentNoAlt(z)) escalate = z->stateTime > 4.0f;
        else if (c) escalate = chrSpeechIsIdle(c) && z->stateTime > 1.0f;
        else escalate = z->stateTime > 4.0f;
        // The reporter got through. From a calm zone the next step still needs a confirming
        // report, while a zone already investigating goes straight to the full alarm.
        if (escalate) {
            alarmSetState(z, z->state == ALARM_CONTACTED ? ALARM_AWAITING_REPLY : ALARM_RAISED);
        } else if (now() - z->contactFrame > 2 * gameTicks && z->stateTime < 1.0f) {
            // The reporter has stopped calling alarmReport within the first second, so the contact
            // is dropped. At one tick per frame a gap of 3 ticks is enough. Once that second has
            // passed, the report can no longer be broken off here.
            alarmSetState(z, z->state == ALARM_CONTACTED ? ALARM_NORMAL : ALARM_INVESTIGATE);
        }
        break;
    }
    case ALARM_AWAITING_REPLY:
        // No second report came within 4 seconds, as one would have moved the zone on in
        // alarmReport. The flags choose the outcome, and ALARM_REPLY_CANCELS wins if both are set.
        if (z->stateTime > 4.0f) {
            if (z->flags & ALARM_REPLY_CANCELS) {
                alarmSetState(z, ALARM_NORMAL);
            } else if (z->flags & ALARM_REPLY_SWITCHES_OFF) {
                alarmSetState(z, ALARM_NORMAL);
                z->flags |= ALARM_OFF;
            } else {
                alarmSetState(z, ALARM_INVESTIGATE);
                if (z == playerZone) announceCode(z, -3);
            }
        }
        break;
    case ALARM_RAISED:
        // contactTimer is set to 1 second when the zone is raised, which gives characters time to
        // react before their idleness can count as quiet.
        if (z->contactTimer == 0.0f) {
            if (!alarmZoneIsQuiet(z)) {
                s_alarm.endFrame = now() + ALARM_END_FRAMES;
            } else {
                // The player's combat state keeps a quiet alarm alive only while the player
                // fights; no combat word is kept yet, so only the keep-alive flag does.
                if (z->flags & ALARM_KEEP_ALIVE) s_alarm.endFrame = now() + ALARM_END_FRAMES;
            }
        }
        // Other zones may still be raised or investigating when this one runs out, so a general
        // cancel is requested; the next alarmTick lowers them. The test avoids a second request,
        // which could turn a quiet cancel into a new one.
        if (now() >= s_alarm.endFrame) {
            alarmSetState(z, ALARM_NORMAL);
            if (!(s_alarm.flags & CANCEL_REQUESTED)) alarmCancel(1);
        }
        break;
    case ALARM_INVESTIGATE:
        // A busy responder restarts the clock, so the 9 seconds below are seconds of quiet. Even
        // then the zone waits while any zone is in full alarm.
        if (z->contactTimer == 0.0f && !alarmZoneIsQuiet(z)) z->stateTime = 0.0f;
        if (z->stateTime > 9.0f && s_alarm.stateCounts[ALARM_RAISED] == 0) alarmSetState(z, ALARM_NORMAL);
        break;
    case ALARM_CHECK_PATROLS_1:
        if (now() >= z->checkDeadline) {
            // Only the existence of a line matters here; announceCode picks again and may choose
            // another one. With no line the second stage gets a deadline of now and so ends on the
            // zone's next tick.
            const bool announce = z == playerZone && alarmPickLine(nullptr, -5, -1) >= 0;
            z->checkDeadline = announce ? now() + ALARM_END_FRAMES : now();
            if (announce) announceCode(z, -5);
            alarmSetState(z, ALARM_CHECK_PATROLS_2);
        }
        break;
    case ALARM_CHECK_PATROLS_2:
        if (now() >= z->checkDeadline) {
            // Without a known contact the responders would have no place to go, so a random pad of
            // the group takes its part. If the group yields none, the contact stays unset.
            if (s_alarm.contactPad < 0) {
                const i32 pad = alarmRandomPadOfGroup(z->group, 0, -1);
                if (const PadRecord* p = padOf(pad)) {
                    const Vector3 at = {p->x, p->y, p->z};
                    setContactPoint(pad, &at);
                }
            }
            alarmSetState(z, ALARM_INVESTIGATE);
            if (z == playerZone) announceCode(z, -6);
        }
        break;
    default:
        break;
    }
}

// Fades the two sirens against each other; at most one row is the sounding one. The fade steps are
// per call and not scaled by frame time.
void sirenUpdate(const AlarmZone* playerZone) {
    if (!s_alarm.sirens) return;
    i32 sounding = -1;
    if (s_alarm.forcedSiren) sounding = 0;
    else if (playerZone && alarmIsRaised(playerZone) && !(playerZone->flags & ALARM_NO_SIREN))
        sounding = playerZone->state == ALARM_RAISED ? 0 : 1;
    for (i32 k = 0; k < 2; ++k) {
        const AlarmSirenRow& row = s_alarm.sirens[k];
        f32& level = s_alarm.sirenLevel[k];
        u32& voice = s_alarm.sirenVoice[k];
        bool& on = s_alarm.sirenOn[k];
        if (k == sounding) {
            // The flag stays set during a fade-out, so a siren needed again before it has died
            // away climbs from its current level instead of starting a second voice.
            if (!on) {
                on = true;
                SoundRequest r;
                soundRequestInit(&r);
                r.soundId = row.sound;
                r.volumeFactor = 50.0f;
                voice = soundRequestPlay(&r);
                level = 0.0f;
                // A failed start is stored as the no-voice value while the row still counts as on.
                // It is therefore not tried again until the row has faded out and is chosen anew.
                if (static_cast<i32>(voice) < 0) voice = 0xFFFFFFFFu;
            }
            level = level + row.fadeIn > 1.0f ? 1.0f : level + row.fadeIn;
            if (voice != 0xFFFFFFFFu) soundSetMinVolume(voice, row.volume * level);
        } else if (on) {
            level -= row.fadeOut;
            if (level <= 0.0f) {
                level = 0.0f;
                on = false;
                if (voice != 0xFFFFFFFFu) soundStop(voice);
                voice = 0xFFFFFFFFu;
            } else if (voice != 0xFFFFFFFFu) {
                soundSetMinVolume(voice, row.fadeOutVolume * row.volume * level);
            }
        }
    }
}

// Acts only when the wish for music changes. Without the early return the alarm sound would start
// again on every tick.
void updateMusic() {
    bool on = false;
    for (i32 i = 0; i < s_alarm.zoneCount; ++i)
        on |= isRaised(s_alarm.zones[i].state) && !(s_alarm.zones[i].flags & ALARM_NO_MUSIC);
    if (on == (s_alarm.musicOn != 0)) return;
    s_alarm.musicOn = on;
    if (on) {
        soundPlay(SOUND_ALARM_MUSIC);
        musicSetMode(MUSIC_MODE_ALARM, musicGetChannelLevel(4) / 54.0f, 2.0f);
    } else {
        musicSetMode(musicGetBaseMode(), 0.01f, 0.01f);
    }
}

}  // namespace

AlarmEntryCacheSlot* alarmEntryCache() { return s_alarm.cache; }
AlarmPadList* alarmSearchListMutable() { return &s_alarm.search; }
// Handed out by reference, so the code that builds the search list can mark it done in the same
// variable that setContactPoint clears.
i32& alarmSearchBuilt() { return s_alarm.searchBuilt; }
const Vector3* alarmContactPoint() { return &s_alarm.contactPoint; }
i32 alarmContactFrame() { return s_alarm.contactFrame; }

// ---- Lifecycle ------------------------------------------------------------------------------------
void alarmLevelInit() {
    // The zone groups of the pads' table (the level descriptor's), those flagged as alarm zones.
    i32 count = 0;
    // Counts first so that one block of the exact size can be taken. The table ends up in
    // ascending group order.
    for (i32 g = 0; g < PAD_MAX_GROUPS; ++g) count += (padGroupFlags(g) & ALARM_GROUP_FLAG) ? 1 : 0;
    s_alarm.zones = count ? static_cast<AlarmZone*>(memAlloc(sizeof(AlarmZone) * count, MEM_LEVEL)) : nullptr;
    // With no alarm groups or a failed allocation the count is 0, and the loops over zones do
    // nothing.
    s_alarm.zoneCount = s_alarm.zones ? count : 0;
    for (i32 g = 0, k = 0; g < PAD_MAX_GROUPS && k < s_alarm.zoneCount; ++g)
        if (padGroupFlags(g) & ALARM_GROUP_FLAG) {
            std::memset(&s_alarm.zones[k], 0, sizeof(AlarmZone));
            s_alarm.zones[k++].group = g;
        }
    alarmReset();
}

// Needs player 0 to exist already, since that character's handle becomes the alarm's player;
// otherwise the handle is 0 and no one can count as the intruder.
void alarmReset() {
    const PlayerRecord* p0 = playerGet(0);
    s_alarm.player = p0 && p0->chrProp ? p0->chrProp->handle : 0;
    s_alarm.contactFrame = ALARM_NO_CONTACT_FRAME;
    s_alarm.contactPad = -1;
    s_alarm.contactPoint = {0.0f, 0.0f, 0.0f};
    s_alarm.flags = 0;
    s_alarm.searchBuilt = 0;
    s_alarm.raisedTime = 0.0f;
    // The voice has to be stopped before the block is reset, as the reset would lose its number.
    if (s_alarm.speaker.voice > 0) soundStop(s_alarm.speaker.voice);
    chrSpeechReset(&s_alarm.speaker, 0);
    s_alarm.speakerLine = -1;
    // A tick in the past, so no deadline is pending.
    s_alarm.endFrame = -666;
    s_alarm.forcedSiren = 0;
    // The group number is the zone's identity and is assigned only in alarmLevelInit, so it is
    // carried across the clearing.
    for (i32 i = 0; i < s_alarm.zoneCount; ++i) {
        const i32 group = s_alarm.zones[i].group;
        std::memset(&s_alarm.zones[i], 0, sizeof(AlarmZone));
        s_alarm.zones[i].group = group;
    }
    std::memset(s_alarm.stateCounts, 0, sizeof s_alarm.stateCounts);
    // All zones were just cleared to normal. alarmSetState compares this count with zoneCount to
    // see when the last alarm is over.
    s_alarm.stateCounts[ALARM_NORMAL] = s_alarm.zoneCount;
    s_alarm.musicOn = 0;
    const i32 lv = g_gameRunningLevel;
    // These three levels have no siren at all; a null table also disables the forced siren.
    s_alarm.sirens = lv == 61 || lv == 68 || lv == 75 ? nullptr : SIRENS;
    s_alarm.sirenVoice[0] = s_alarm.sirenVoice[1] = 0xFFFFFFFFu;
    s_alarm.sirenLevel[0] = s_alarm.sirenLevel[1] = 0.0f;
    s_alarm.sirenOn[0] = s_alarm.sirenOn[1] = false;
    std::memset(s_alarm.cache, 0, sizeof s_alarm.cache);
    std::memset(&s_alarm.search, 0, sizeof s_alarm.search);
    for (AlarmChrState& c : s_alarm.chr) c = {0, -1, -2};
    aiEventCallsClear();
    // Has to follow the clearing of the zones above, which would otherwise wipe the restored
    // flags.
    saveRestoreSection(13);  // a restart from the checkpoint: the zones' flag words
}

// Reading and writing share this path: the word goes through saveSync and back into the zone. Only
// flags are kept, in table order, so states and timers start afresh and the zone table must be the
// same on loading.
void alarmSave(SaveContext* ctx) {
    for (i32 i = 0; i < s_alarm.zoneCount; ++i) {
        u32 w = s_alarm.zones[i].flags;
        ctx->cursor = saveSync(ctx, &w, 4, &w, 4);
        s_alarm.zones[i].flags = w;
    }
}

// The buffer needs at least 31 bytes: up to 30 characters and the terminator that strncpy leaves
// out for a longer name.
const char* alarmStateName(i32 state, char* out) {
    const char* name = state >= 0 && state < 8 ? STATE_NAMES[state] : "Unknown?";
    std::strncpy(out, name, 30);
    out[30] = 0;
    return out;
}

AlarmChrState* alarmChrState(i32 slot) { return slot >= 0 && slot < CHR_RECORDS ? &s_alarm.chr[slot] : nullptr; }

// Lowers cancelled zones, ticks each zone, then sets siren and music from the states that result.
// In a cutscene the zones stand still, but a cancel, the siren and the music are still handled.
void alarmTick() {
    chrSpeechUpdate(&s_alarm.speaker, nullptr);
    AlarmZone* playerZone = alarmGetPlayerZone();
    const bool cutscene = vmIsCutsceneRunning() != 0;
    if (!cutscene) alarmEntryCacheTick();
    // Read once before the loop. A cancel requested by a zone during the loop is then kept for the
    // next tick, where it reaches zones already passed as well.
    const bool cancelling = (s_alarm.flags & CANCEL_REQUESTED) != 0;
    for (i32 i = 0; i < s_alarm.zoneCount; ++i) {
        AlarmZone* z = &s_alarm.zones[i];
        // A zone where someone is just reporting survives a cancel, except in a cutscene, where
        // its report could not go on.
        if (cancelling && (z->state == ALARM_RAISED || z->state == ALARM_INVESTIGATE ||
                           (cutscene && z->state == ALARM_INVESTIGATE_CONTACTED)))
            alarmSetState(z, ALARM_NORMAL);
        if (cutscene) continue;
        tickZone(z, playerZone);
    }
    if (!cutscene) {
        if (alarmAnyRaised()) s_alarm.raisedTime += frameSeconds();
        else s_alarm.raisedTime = 0.0f;
        // This statistic counts seconds of full alarm only, while raisedTime above includes
        // investigation.
        if (s_alarm.stateCounts[ALARM_RAISED] > 0) statsAdd(70, 0, frameSeconds());
    }
    sirenUpdate(playerZone);
    updateMusic();
    // Clears only a request that was already there when the tick began.
    if (cancelling) s_alarm.flags &= ~(CANCEL_REQUESTED | CANCEL_QUIET);
}

// ---- Queries ---------------------------------------------------------------------------------------------
i32 alarmIsRaised(const AlarmZone* z) { return z && isRaised(z->state) ? 1 : 0; }
// A place outside any alarm zone counts as normal, so callers may pass null here.
i32 alarmGetState(const AlarmZone* z) { return z ? z->state : ALARM_NORMAL; }
i32 alarmIsNormal(const AlarmZone* z) { return !z || z->state == ALARM_NORMAL ? 1 : 0; }
i32 alarmIsCheckingPatrols(const AlarmZone* z) {
    return z && (z->state == ALARM_CHECK_PATROLS_1 || z->state == ALARM_CHECK_PATROLS_2) ? 1 : 0;
}
// The scale used for characters: 2 for the full alarm, 1 for either investigating state, 0 for the
// rest, including a report in progress.
i32 alarmGetLevelOf(i32 state) {
    if (state == ALARM_RAISED) return 2;
    return state == ALARM_INVESTIGATE || state == ALARM_INVESTIGATE_CONTACTED ? 1 : 0;
}
i32 alarmGetLevel(const AlarmZone* z) { return z ? alarmGetLevelOf(z->state) : 0; }

AlarmZone* alarmGetZoneForPad(i32 pad, i32) { return zoneOfPadRecord(padOf(pad)); }

// Tells two failures apart: 0 when the pad is missing or excluded by its flags, and 0x80000000
// when it is a usable pad outside the alarm zones.
i32 alarmGetGroupForPad(i32 pad, i32) {
    const PadRecord* p = padOf(pad);
    if (!p || (p->flags & 0x400800)) return 0;
    const AlarmZone* z = zoneOfPadRecord(p);
    return z ? z->group : static_cast<i32>(0x80000000u);
}

AlarmZone* alarmZoneOfGroup(i32 group) {
    for (i32 i = 0; i < s_alarm.zoneCount; ++i)
        if (s_alarm.zones[i].group == group) return &s_alarm.zones[i];
    return nullptr;
}

AlarmZone* alarmGetChrZone(const PropRecord* object) {
    const ChrRecord* chr = chrRecordOf(object);
    return chr ? zoneOfPadRecord(padOf(chr->curPad)) : nullptr;
}

// Falls back to player 0 when no player is active. The zone comes from the pad the character is on
// now, so it changes as the player moves.
AlarmZone* alarmGetPlayerZone() {
    const PlayerRecord* p = playerGetActive();
    if (!p) p = playerGet(0);
    return p ? alarmGetChrZone(p->chrProp.get()) : nullptr;
}

i32 alarmGroupIsInAlarm(i32 group) { return alarmGetState(alarmZoneOfGroup(group)) == ALARM_RAISED ? 1 : 0; }
// stateTime restarts at each state change, so this measures the current full alarm only.
i32 alarmGroupInAlarmFor(i32 group, f32 seconds) {
    const AlarmZone* z = alarmZoneOfGroup(group);
    return z && z->state == ALARM_RAISED && z->stateTime >= seconds ? 1 : 0;
}
// Uses the counts of states 3, 4 and 5 rather than a walk over the zones.
i32 alarmAnyRaised() {
    return s_alarm.stateCounts[3] + s_alarm.stateCounts[4] + s_alarm.stateCounts[5] > 0 ? 1 : 0;
}
i32 alarmAnyNotNormal() {
    for (i32 i = 0; i < s_alarm.zoneCount; ++i)
        if (s_alarm.zones[i].state != ALARM_NORMAL) return 1;
    return 0;
}
i32 alarmIsPlayerObject(const PropRecord* object) { return object && s_alarm.player && object->handle == s_alarm.player ? 1 : 0; }
i32 alarmPlayerIsWanted(const PropRecord* object) { return alarmIsPlayerObject(object) && alarmAnyRaised() ? 1 : 0; }
i32 alarmGetZoneCount() { return s_alarm.zoneCount; }
AlarmZone* alarmGetZone(i32 index) { return index >= 0 && index < s_alarm.zoneCount ? &s_alarm.zones[index] : nullptr; }
i32 alarmGetContactPad() { return s_alarm.contactPad; }
// Tests whether the pointer lies in the table, so one into the middle of a record passes too.
i32 alarmIsZoneRecord(const void* p) {
    return p && s_alarm.zones && p >= s_alarm.zones && p < s_alarm.zones + s_alarm.zoneCount ? 1 : 0;
}
i32 alarmGetEndFrame() { return s_alarm.endFrame; }

// ---- Raising and switching --------------------------------------------------------------------------------
void alarmSetState(AlarmZone* z, i32 state) {
    // Setting the current state again has no effect at all: neither stateTime nor the end deadline
    // is renewed. Callers that want to prolong an alarm write endFrame themselves.
    if (!z || z->state == state || state < 0 || state > 7) return;
    const i32 old = z->state;
    // The counts move before the switch, so the test for the last zone below already includes this
    // one.
    --s_alarm.stateCounts[old];
    ++s_alarm.stateCounts[state];
    const LevelDescriptor* d = lvGetDescriptor(g_gameRunningLevel);
    // Runs before the zone's state field changes, so the hook sees the old state in the record and
    // the new one as its argument.
    if (d && d->alarmStateHook) d->alarmStateHook.get()(z, static_cast<u32>(state));
    switch (state) {
    case ALARM_NORMAL:
        // Patrols and the shared contact are restored only with the last zone, since the others
        // still work from them.
        if (s_alarm.stateCounts[ALARM_NORMAL] == s_alarm.zoneCount) {
            alarmRestorePatrols();
            alarmBodyExpireAll();
            s_alarm.contactPad = -1;
            s_alarm.contactFrame = ALARM_NO_CONTACT_FRAME;
        }
        // Spoken only when the player's own zone leaves a raised or investigating state. A report
        // that came to nothing ends without a word.
        if (z == alarmGetPlayerZone() && isRaised(old) && !(z->flags & ALARM_SILENT) && !(s_alarm.flags & CANCEL_QUIET))
            announceCode(z, -2);
        s_alarm.searchBuilt = 0;
        updateResponders(z, 0);
        break;
    case ALARM_RAISED: {
        s_alarm.endFrame = now() + ALARM_END_FRAMES;
        z->contactTimer = 1.0f;
        z->state = state;  // neighbours see this zone raised
        AlarmZone* near[ALARM_NEIGHBOURS];
        const i32 n = findNeighbours(z, near);
        // Neighbours only investigate, and that state does not spread further, so an alarm reaches
        // one step out. A zone already in full alarm, or with a report under way during its
        // investigation, is left as it is.
        for (i32 i = 0; i < n; ++i)
            if (near[i] != z && near[i]->state != ALARM_RAISED && near[i]->state != ALARM_INVESTIGATE_CONTACTED)
                alarmSetState(near[i], ALARM_INVESTIGATE);
        statsAdd(69, 0, 1.0f);
        updateResponders(z, 2);
        break;
    }
    case ALARM_INVESTIGATE:
        z->contactTimer = 1.0f;
        updateResponders(z, 1);
        break;
    default:
        break;
    }
    z->state = state;
    z->stateTime = 0.0f;
}

// Works only for the alarm's player and for zones not switched off. An alarm already running is
// prolonged without a new announcement, and the contact moves to the player either way.
void alarmRaiseByObject(AlarmZone* z, PropRecord* object) {
    if (!z || !alarmIsPlayerObject(object) || (z->flags & ALARM_OFF)) return;
    if (z->state != ALARM_RAISED) {
        alarmSetState(z, ALARM_RAISED);
        alarmAnnounce(z, nullptr);
    } else {
        s_alarm.endFrame = now() + ALARM_END_FRAMES;
    }
    if (chrRecordOf(object)) contactFromChr(object);
}

void alarmTriggerAtPad(i32 pad, const Vector3* point, AlarmZone* z) {
    i32 resolved = pad;
    // Pads in this range are accepted only with bit 11 set and are turned into the index found by
    // their id. The original number would be thrown away by setContactPoint.
    if (pad >= 8000 && pad < 8470) {
        const PadRecord* p = padOf(pad);
        if (!p || !(p->flags & (1u << 11))) return;
        resolved = padFindIndexById(p->id);
        if (resolved < 0) return;
    } else if (!padOf(pad)) {
        return;
    }
    if (!z) return;
    // Needed because alarmSetState returns at once for a zone that is already raised.
    if (z->state == ALARM_RAISED) s_alarm.endFrame = now() + ALARM_END_FRAMES;
    alarmSetState(z, ALARM_RAISED);
    const PadRecord* p = padOf(resolved);
    const Vector3 at = point ? *point : Vector3{p->x, p->y, p->z};
    setContactPoint(resolved, &at);
}

// Only leaves a request; the zones are lowered by the next alarmTick. The deadline goes 60 ticks
// into the past so that it cannot hold an alarm open in the meantime.
void alarmCancel(i32 announce) {
    s_alarm.endFrame = now() - 60;
    s_alarm.flags |= CANCEL_REQUESTED;
    if (announce == 0) s_alarm.flags |= CANCEL_QUIET;
}

void alarmZoneEnable(i32 group) {
    AlarmZone* z = alarmZoneOfGroup(group);
    if (!z) return;
    // The same bits that alarmZoneDisable sets, which also cover the 0x12 of alarmZoneSilence.
    z->flags &= ~0x13u;
    alarmSpawnGroupStop(group, false);
}

void alarmZoneDisable(i32 group) {
    AlarmZone* z = alarmZoneOfGroup(group);
    if (!z) return;
    z->flags |= 0x13;
    // Only a patrol check is broken off. A zone that is raised or investigating keeps its state
    // and runs out in the usual way.
    if (alarmIsCheckingPatrols(z)) alarmSetState(z, ALARM_NORMAL);
    alarmSpawnGroupStop(group, true);
}

void alarmZoneSilence(i32 group, i32 flag) {
    AlarmZone* z = alarmZoneOfGroup(group);
    if (!z) return;
    // Leaves bit 0x1 alone, which is the difference from alarmZoneDisable.
    z->flags |= 0x12;
    if (flag == 0) z->flags |= ALARM_SILENT_ALT;
    if (alarmIsCheckingPatrols(z)) alarmSetState(z, ALARM_NORMAL);
    alarmSpawnGroupStop(group, true);
}

void alarmSetZoneFlags(AlarmZone* z, u32 bits) {
    if (z) z->flags |= bits;
}
void alarmClearZoneFlags(AlarmZone* z, u32 bits) {
    if (z) z->flags &= ~bits;
}
void alarmSetForcedSiren(i32 on) { s_alarm.forcedSiren = on; }
i32 alarmGetForcedSiren() { return s_alarm.forcedSiren; }

// Starts only from the normal state and returns 1 if it did. The first stage lasts 480 ticks, or 8
// seconds.
i32 alarmStartCheckPatrols(AlarmZone* z) {
    if (!z || z->state != ALARM_NORMAL) return 0;
    if (z == alarmGetPlayerZone()) announceCode(z, -4);
    alarmSetState(z, ALARM_CHECK_PATROLS_1);
    z->checkDeadline = now() + 480;
    return 1;
}

void alarmEndCheckPatrols(AlarmZone* z) {
    if (alarmIsCheckingPatrols(z)) alarmSetState(z, ALARM_NORMAL);
}

// ---- Reports and characters ---------------------------------------------------------------------------------
i32 alarmChrMayReport(PropRecord* object, AlarmZone* z) {
    const ChrRecord* chr = chrRecordOf(object);
    // A reporter must be after the alarm's player, unless bit 24 of flags3 lets it report
    // regardless.
    if (!chr || !((chr->flags3 & (1u << 24)) || targetsAlarmPlayer(object))) return 0;
    const u32* def = static_cast<const u32*>(chr->def.get());
    const u32 f = def ? def[15] : 0;
    // Bit 0x1 of the definition word bars reporting, and bit 0x10 lifts that bar.
    if ((f & 1) && !(f & 0x10)) return 0;
    if (chr->kind & 0x10) return 0;
    if (!z || (z->flags & ALARM_OFF)) return 0;
    const i32 s = z->state;
    // Left out are 1 and 5, where someone is already reporting, and 3, where the alarm is already
    // on.
    return s == 0 || s == 2 || s == 4 || s == 6 || s == 7 ? 1 : 0;
}

// Meant to be called repeatedly by the reporter; 1 means there is nothing more to do. From normal,
// the first call opens the contact, later calls keep it alive, tickZone moves on to awaiting a
// reply, and the next call raises the alarm and returns 1. From an investigation tickZone raises
// the alarm itself, and the next call gets its 1 from the default case.
i32 alarmReport(PropRecord* object, AlarmZone* z) {
    const ChrRecord* chr = chrRecordOf(object);
    if (!chr || !z || !((chr->flags3 & (1u << 24)) || targetsAlarmPlayer(object))) return 0;
    switch (z->state) {
    case ALARM_NORMAL:
    case ALARM_INVESTIGATE:
    case ALARM_CHECK_PATROLS_1:
    case ALARM_CHECK_PATROLS_2:
        alarmSetState(z, z->state == ALARM_INVESTIGATE ? ALARM_INVESTIGATE_CONTACTED : ALARM_CONTACTED);
        contactFromChr(object);
        alarmAnnounce(z, object);
        z->contactObject = object->handle;
        // Stamped at once, since tickZone drops a contact whose stamp is more than two frames old.
        z->contactFrame = now();
        return 0;
    case ALARM_CONTACTED:
    case ALARM_INVESTIGATE_CONTACTED:
        z->contactFrame = now();
        return 0;
    case ALARM_AWAITING_REPLY: {
        if (z->flags & ALARM_REPLY_SWITCHES_OFF) {
            alarmSetState(z, ALARM_NORMAL);
            z->flags |= ALARM_OFF;
        } else {
            alarmSetState(z, ALARM_RAISED);
            const EventChrState* st = eventChrState(chr);
            // What the character has noticed replaces the contact set at the start of the report,
            // which was its own position. Without such a point that position remains.
            if (st && st->attention != 0) {
                const Vector3 at = {st->attentionPoint[0], st->attentionPoint[1], st->attentionPoint[2]};
                setContactPoint(st->attentionPad, &at);
            }
        }
        // With no loudspeaker to answer, the character speaks the reply line itself, using code
        // -8. Other zones get the loudspeaker line, unless they are silent or this report switched
        // them off.
        if (silentNoAlt(z)) {
            if (AlarmChrState* a = alarmChrState(chr->slot)) a->replyCode = -8;
            alarmAnnounce(z, object);
        } else if (!(z->flags & ALARM_SILENT) && !(z->flags & ALARM_REPLY_SWITCHES_OFF)) {
            alarmAnnounce(z, nullptr);
        }
        return 1;
    }
    default:
        return alarmChrMayReport(object, z) ? 0 : 1;
    }
}

i32 alarmFindReportZone(PropRecord* object, AlarmZone** out) {
    const ChrRecord* chr = chrRecordOf(object);
    if (!chr) return 0;
    const EventChrState* st = eventChrState(chr);
    // With attention 1 or 2 the zone is that of the place noticed, not the one the character
    // stands in, so a report can concern the zone next door.
    const i32 pad = st && (st->attention == 1 || st->attention == 2) ? st->attentionPad : chr->curPad;
    AlarmZone* z = alarmGetZoneForPad(pad, -1);
    if (!alarmChrMayReport(object, z)) return 0;
    if (out) *out = z;
    return 1;
}

// Keeps a full alarm from running out while a character has the player as its target; a zone in
// any other state is not affected.
void alarmNoteContact(PropRecord* object) {
    const ChrRecord* chr = chrRecordOf(object);
    if (!chr || !targetsAlarmPlayer(object)) return;
    const EventChrState* st = eventChrState(chr);
    const i32 pad = st && (st->attention == 1 || st->attention == 2) ? st->attentionPad : chr->curPad;
    const AlarmZone* z = alarmGetZoneForPad(pad, -1);
    if (z && z->state == ALARM_RAISED) s_alarm.endFrame = now() + ALARM_END_FRAMES;
}

// The stored level counts only while the character targets the alarm's player, so it reads as 0
// after a change of target even though the zone is still raised.
i32 alarmChrLevel(const PropRecord* object) {
    const AlarmChrState* st = chrState(object);
    return st && targetsAlarmPlayer(object) ? st->level : 0;
}
// The character's membership answer as the guards read it: its alarm level.
i32 alarmMemberState(const PropRecord* object) { return alarmChrLevel(object); }
i32 alarmIsRaisedFor(const PropRecord* object) { return alarmIsRaised(alarmGetChrZone(object)); }
// Characters whose definition starts them by one of the alarm-area activation tests, or, with
// no test, as a step of an alarm wave.
i32 alarmIsAlarmSpawn(const ChrRecord* chr) {
    const ChrSpawnDef* def = chr ? static_cast<const ChrSpawnDef*>(chr->def.get()) : nullptr;
    if (!def) return 0;
    const i32 test = spawnActivationIndex(def->w[ALARM_SPAWN_TEST_WORD]);  // the loader put the function there
    if (test == 0) return static_cast<i32>(def->w[ALARM_SPAWN_WAVE_KIND_WORD]) == 1 ? 1 : 0;
    return test >= 12 && test <= 15 ? 1 : 0;
}
// The zones keep no record of an intruder's whereabouts beyond their contact pads: nothing to
// extend, nothing to recall.
void alarmNoteIntruderSeen(PropRecord*, i32) {}
i32 alarmRecallIntruder(PropRecord*) { return 0; }
i32 alarmChrIsAlerted(const PropRecord* object) { return alarmChrLevel(object) != 0 ? 1 : 0; }
i32 alarmChrIsInvestigating(const PropRecord* object) { return alarmChrLevel(object) == 1 ? 1 : 0; }
// Unlike the two tests below, this asks for a relation to the alarm's player and not for a current
// target.
i32 alarmChrHunts(const PropRecord* object) {
    const AlarmChrState* st = chrState(object);
    const ChrRecord* p = chrRecordOf(alarmPlayer());
    return st && st->level && p && chrRelationTo(chrRecordOf(object), p) ? 1 : 0;
}
i32 alarmChrInvestigatesPlayer(const PropRecord* object) {
    const AlarmChrState* st = chrState(object);
    return st && targetsAlarmPlayer(object) && st->level == 1 ? 1 : 0;
}
i32 alarmChrAlarmedByPlayer(const PropRecord* object) {
    const AlarmChrState* st = chrState(object);
    return st && targetsAlarmPlayer(object) && st->level == 2 ? 1 : 0;
}

// Sends a character towards the alarm or towards its own target. It returns 0 when there is
// nothing to respond to; 1 does not promise that a new point was set.
i32 alarmChrRespond(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    const ChrRecord* t = targetChr(object);
    if (!chr || !t) return 0;
    EventChrState* ev = eventChrState(chr);
    // The point gets at least level 3: an attention level of 2 becomes 3, while 5 stays 5.
    const i32 level = ev && ev->attentionLevel > 3 ? ev->attentionLevel : 3;
    if (targetsAlarmPlayer(object)) {
        const AlarmChrState* st = alarmChrState(chr->slot);
        if (!st || (st->level != 1 && st->level != 2)) return 0;
        // An investigating character may be barred from the contact pad. It then searches a random
        // pad of the zone it is tied to; at level 2 the contact is used without this test.
        if (st->level == 1 && !aiPadAllowed(object, s_alarm.contactPad)) {
            const AlarmZone* z = alarmGetZone(st->zone);
            const i32 pad = z ? alarmRandomPadOfGroup(z->group, 1, chr->curPad) : -1;
            if (const PadRecord* p = padOf(pad)) {
                const Vector3 at = {p->x, p->y, p->z};
                aiSetPointOfInterest(object, pad, &at, level, 2);
                return 1;
            }
            // No pad of the group: the last contact stands in; without one nothing is set.
            if (s_alarm.contactPad < 0) return 1;
        }
        if (s_alarm.contactPad >= 0) aiSetPointOfInterest(object, s_alarm.contactPad, &s_alarm.contactPoint, level, 1);
        return 1;
    }
    // The target is someone other than the alarm's player, so its present position is used and the
    // shared contact plays no part.
    if (t->curPad < 0) return 0;
    const PropRecord* to = t->obj.get();
    const Vector3 at = {to->position[0], to->position[1], to->position[2]};
    aiSetPointOfInterest(object, t->curPad, &at, level, 1);
    return 1;
}

// The limit is turned into ticks: 2 seconds means fewer than 120 ticks since the last contact.
i32 alarmContactWithin(const PropRecord* object, f32 seconds) {
    return alarmChrIsAlerted(object) && s_alarm.contactFrame != ALARM_NO_CONTACT_FRAME &&
                   static_cast<f32>(now() - s_alarm.contactFrame) < seconds * 60.0f
               ? 1
               : 0;
}
// True while the alarm is younger than the given time, not once it has lasted that long.
i32 alarmRaisedFor(const PropRecord* object, f32 seconds) {
    return alarmChrIsAlerted(object) && s_alarm.raisedTime < seconds ? 1 : 0;
}

// A null zone asks about the whole level. A character that has the radio or switch behaviour
// pending counts as well as one already carrying it out.
i32 alarmSomeoneReporting(const AlarmZone* z) {
    ChrRecord* recs = chrRecords();
    for (i32 s = g_gameSetupCurrent.playerCount; recs && s < chrRecordCount(); ++s) {
        const ChrRecord* chr = &recs[s];
        if (!chr->obj) continue;
        const bool radio = aiBehaviourIs(chr, AIB_RADIO) || (aiWord(chr->pendingBehaviour) == aiBit(AIB_RADIO));
        const bool intercom = aiBehaviourIs(chr, AIB_USE_SWITCH) || (aiWord(chr->pendingBehaviour) == aiBit(AIB_USE_SWITCH));
        if (!radio && !intercom) continue;
        const AlarmChrState* st = alarmChrState(s);
        if (!z || (st && st->zone == zoneIndex(z)) || alarmGetChrZone(chr->obj.get()) == z) return 1;
    }
    return 0;
}

// Has a lasting effect: a character found not to be hunting is marked and is no longer examined
// until its level returns to 0. The loop therefore visits every character of the zone even after
// finding a busy one, and the wave is asked about only afterwards.
i32 alarmZoneIsQuiet(AlarmZone* z) {
    if (!alarmIsRaised(z)) return 1;
    bool busy = false;
    ChrRecord* recs = chrRecords();
    // Each tick asks this of every raised zone: the count and the zone's index are read once
    // (the tests below change neither).
    const i32 count = recs ? chrRecordCount() : 0, zone = zoneIndex(z);
    const AlarmChrState* states = s_alarm.chr;
    for (i32 s = g_gameSetupCurrent.playerCount; s < count && s < CHR_RECORDS; ++s) {
        // The zone first: it sits in the states' own small table, and most characters are
        // in no raised zone.
        if (states[s].zone != zone) continue;
        ChrRecord* chr = &recs[s];
        if (!chr->obj || (chr->flags1 & 0x4)) continue;
        if (classifyResponder(chr) == 1) busy = true;
        else chr->flags1 |= 0x4;
    }
    if (alarmWaveIsRunning(z)) return 0;
    return busy ? 0 : 1;
}

i32 alarmCountResponders(AlarmZone* z) {
    // -1 means no answer yet, as distinct from 0 responders: the zone is not raised or is still in
    // its first second.
    if (!alarmIsRaised(z) || z->contactTimer > 0.0f) return -1;
    i32 n = 0;
    ChrRecord* recs = chrRecords();
    for (i32 s = g_gameSetupCurrent.playerCount; recs && s < chrRecordCount(); ++s) {
        ChrRecord* chr = &recs[s];
        // Characters written off by alarmZoneIsQuiet are still counted here, as bit 0x4 is not
        // looked at.
        if (chr->obj && alarmChrState(s)->zone == zoneIndex(z) && classifyResponder(chr) != 0) ++n;
    }
    return n;
}

// ---- Speech -----------------------------------------------------------------------------------------------
// The line's sound and lip-sync keys are its level sample's; the speaker's own voice is the
// loudspeaker's (its name text and grey), a body's voice takes that body's subtitle colour, and
// any other voice word names the speaker by its text id.
ChrSpeechBlock* alarmSpeak(i32 sound, u32 priority, f32 delay, ChrSpeechCallback callback, u32 cbArg, i32 voice) {
    void* keys = nullptr;
    const i32 sample = soundLineLipSync(sound, &keys);
    u32 name = 0, colour = SPEAKER_COLOUR;
    // A body number arrives inverted so that body 0 can be told from text id 0: voice -1 means
    // body 0 and -6 means body 5. Such a line has a colour of its own and no name.
    if (voice == ALARM_OWN_VOICE) name = TEXT_PA_VOICE;
    else if (voice < 0) colour = chrBodyGetSubtitleColour(~voice);
    else name = static_cast<u32>(voice);
    chrSpeechQueueLine(&s_alarm.speaker, 0, static_cast<u32>(sound), sample, SPEAKER_RANGE, priority, delay, callback,
                       cbArg, keys, nullptr, -1, name, colour, -1.0f);
    // Stays set after the line has ended, so it tells the last line queued, not whether one is
    // playing.
    s_alarm.speakerLine = sound;
    return &s_alarm.speaker;
}

void alarmStopSpeech() { chrSpeechStop(&s_alarm.speaker); }

i32 alarmSpeakerLine() { return s_alarm.speakerLine; }

bool alarmSpeakerIdle() { return chrSpeechIsIdle(&s_alarm.speaker) != 0; }
ChrSpeechBlock* alarmSpeakerSpeech() { return &s_alarm.speaker; }

i32 alarmPickLine(PropRecord* object, i32 key, i32 who) {
    if (object) {
        i32 args[3] = {key, who, -1};
        // A result of -1 means the character handled the query, and its answer stands even if
        // args[2] still says there is no line. Otherwise the level's table decides.
        if (aiSendMessage(object, AIMSG_ALARM_QUERY, args, 0) == -1) return args[2];
    }
    const LevelDescriptor* d = lvGetDescriptor(g_gameRunningLevel);
    const AlarmResponse* rows = d ? d->alarmResponses.get() : nullptr;
    const i32 n = rows && d->alarmResponseCount > 0 ? d->alarmResponseCount : 0;
    const i32 line = alarmPickLineFrom(rows, n, key, who);
    // Codes -5 and -6 borrow the lines of -4 when the level has none of their own.
    if (line >= 0 || (key != -5 && key != -6)) return line;
    return alarmPickLineFrom(rows, n, -4, who);
}

i32 alarmPickLineFrom(const AlarmResponse* rows, i32 n, i32 key, i32 who) {
    i32 best = -1, bestScore = 0;
    for (i32 i = 0; rows && i < n; ++i) {
        i32 score = 0;
        if (rows[i].zone == key) score = 11;
        else if ((rows[i].zone == -1 && key >= -1) || (rows[i].zone == -2 && key < -1)) score = 1;
        // The speaker must match in every case, wildcard rows included; the loudspeaker's own rows
        // have kind -1.
        if (rows[i].kind != who) score = 0;
        if (score) score += static_cast<i32>(10.0f * rand01());
        // On equal scores the earlier row stays.
        if (score > bestScore) bestScore = score, best = i;
    }
    return best >= 0 ? rows[best].value : -1;
}

// With a character, that character speaks the zone's line and then a reply line, even in a silent
// zone or a cutscene. Without one, the loudspeaker speaks the zone's line alone, and both
// conditions keep it quiet.
void alarmAnnounce(AlarmZone* z, PropRecord* object) {
    if (!z) return;
    const ChrRecord* chr = chrRecordOf(object);
    const u32* def = chr ? static_cast<const u32*>(chr->def.get()) : nullptr;
    const i32 who = chr ? (def ? static_cast<i32>(chr->type) : -1) : -1;
    const i32 line = alarmPickLine(object, z->group, who);
    if (chr) {
        if (line >= 0) chrSayQueued(object, line, 25.0f, 128, 5);
        i32 reply = alarmChrState(chr->slot)->replyCode;
        // Only codes from -8 to -2 are accepted; 0 or -9 becomes -2.
        if (reply < -8 || reply > -2) reply = -2;
        const i32 second = alarmPickLine(object, reply, who);
        if (second >= 0) chrSayQueued(object, second, 25.0f, 128, 5);
        return;
    }
    if (line >= 0 && !vmIsCutsceneRunning() && !(z->flags & ALARM_SILENT)) alarmSpeak(line, 6, 0, 0, 0, 0x7FFFFFFF);
}

f32 alarmSirenLevel(i32 row) { return row == 0 || row == 1 ? s_alarm.sirenLevel[row] : 0.0f; }
u32 alarmSirenVoice(i32 row) { return row == 0 || row == 1 ? s_alarm.sirenVoice[row] : 0xFFFFFFFFu; }
i32 alarmMusicOn() { return s_alarm.musicOn; }
