// Spawn waves: generators grouped under a level-data row that produce together. An alarm wave
// feeds its members into an alarm zone while the zone's alarm is up and asks for a patrol check
// once it has calmed down; a reinforcement wave sends a burst when one tagged character stands
// in a watched area while a second one is away from its post. The generator tick serves the
// waves before the generators.
#include "enemy/spawngen.h"

#include "character/chr.h"
#include "character/chrrecord.h"
#include "character/chrspeech.h"
#include "core/gamesetup.h"
#include "core/mem.h"
#include "core/rand.h"
#include "core/time.h"
#include "enemy/aipopulation.h"
#include "enemy/q7alarm.h"
#include "game/save.h"
#include "lv/lvplace.h"
#include "player/player.h"
#include "props/prop.h"
#include "world/pad.h"

#include <cstring>

namespace {

constexpr i32 TICKS_PER_SECOND = 60;
// Far enough in the past that the first spawn need not wait: at tick 0 the elapsed time is 1000
// ticks, well over the 180 of the reinforcement gap. An alarm wave's gap passes at once if it is
// below about 16.6 seconds.
constexpr i32 NEVER_SPAWNED = -1000;
constexpr i32 REINFORCEMENT_GAP_TICKS = 3 * TICKS_PER_SECOND;
// Ends a list of post groups in the level data. In a generator's area word the same value means
// "take the wave's area", which spawnWaveCollect fills in.
constexpr i32 POST_LIST_END = static_cast<i32>(0x80000000u);
constexpr i32 CALLBACK_PAD_ID = 1056;
// A wave member without an own behaviour comes in investigating, start-active.
constexpr u32 WAVE_DEFAULT_BEHAVIOUR = 0x10000800;
constexpr u32 WAVE_DEFAULT_AI_FLAGS = 0x50080000;
// The definition is read as 32-bit words, so byte offset 96 becomes word 24.
constexpr i32 GEN_AI_FLAGS = 96 / 4;
// COLLECT_ALARM lets the collection fill in areas and default behaviour; COLLECT_ZONE adds the
// alarm zone and has an effect only together with it.
constexpr i32 COLLECT_ALARM = 0x1, COLLECT_ZONE = 0x2;

// Count is the number of waves in use, capacity the number the array has room for; a level with
// fewer waves can reuse a larger array.
AlarmWave* s_alarm;
i32 s_alarmCount, s_alarmCapacity;
ReinforcementWave* s_reinf;
i32 s_reinfCount, s_reinfCapacity;

const LevelDescriptor* desc() { return lvGetDescriptor(g_gameSetupCurrent.level); }
i32 now() { return static_cast<i32>(gameLevelTicks); }

// trunc(r (n - 1) + 0.5) with r uniform in [0, 1).
i32 randomIndex(i32 n) {
    const f32 r = static_cast<f32>(randNext()) * 2.3283064e-10f;
    // The two end values get half the share of the others: with n = 3, r below 0.25 gives 0, below
    // 0.75 gives 1 and the rest give 2. The clamp below keeps the result inside the array whatever
    // the rounding does.
    const i32 k = static_cast<i32>(r * static_cast<f32>(n - 1) + 0.5f);
    return k < n ? k : n - 1;
}

f32 randomUnit() { return static_cast<f32>(randNext()) * 2.3283064e-10f; }

// Rounds to nearest for values of zero and above. The cast truncates toward zero, so -1.0 would
// come out as 0; callers pass only real limits and steps.
i32 roundToInt(f32 v) { return static_cast<i32>(v + 0.5f); }

f32 waveSizeFactor() { return 1.0f; }
// Skill 1 moves on to later waves sooner: a step of 6 gives 4.5, which roundToInt turns into a
// threshold of 5.
f32 waveStepFactor() { return g_gameSetupCurrent.skill == 1 ? 0.75f : 1.0f; }

// Without a callback the answer is 0, which the no-pad query reads as "no pad offered".
i32 callbackEvent(SpawnWave* w, i32 event, i32* arg) {
    return w->callback ? w->callback(w, event, arg, 0) : 0;
}

// k is a slot in the wave's member list, not a definition index; the slot holds the index, which
// is checked against the current level's table.
ChrSpawnDef* memberDef(const SpawnWave* w, i32 k) {
    const LevelDescriptor* d = desc();
    const i32 g = w->members[k];
    if (!d || !d->spawnDefs || g < 0 || g >= d->spawnDefCount) return nullptr;
    return &d->spawnDefs[g];
}

// A resolved callback word of the row, when it names a function of the wave table.
Fn32<SpawnWaveCallbackFn> callbackOf(u32 word) {
    Fn32<SpawnWaveCallbackFn> f;
    // Any other word becomes 0, so callbackEvent sees no callback instead of jumping to a stray
    // address.
    f.setRaw(lvTableIsFunction(LVTAB_CALLBACK_ROW, word) ? word : 0);
    return f;
}

// Gathers the generators whose kind and id match the wave, links their rows back to it and turns
// its pad ids into pad numbers. The two kinds of member differ: those with an activation test run
// on their own and feed the budget, those without one are the pool the wave spawns from.
void spawnWaveCollect(SpawnWave* w, i32 kind, Fn32<SpawnWaveCallbackFn> callback, i32 id, const u32* padIds, i32 flags) {
    w->kind = kind;
    w->callback = callback;
    w->budget = w->memberCount = w->aliveCount = w->waveIndex = w->waveCount = w->padCount = 0;
    for (auto& a : w->alive) a = nullptr;
    const LevelDescriptor* d = desc();
    const i32 n = d && d->spawnDefs ? d->spawnDefCount : 0;
    // Stops once the member array is full; further matching generators are neither linked nor
    // budgeted.
    for (i32 i = 0; i < n && w->memberCount < SPAWN_WAVE_MEMBERS; ++i) {
        ChrSpawnDef& def = d->spawnDefs[i];
        if (def.i(GEN_WAVE_KIND) != kind || def.i(GEN_WAVE_ID) != id) continue;
        // Two tested members allowing 4 and 2 spawns give a budget of 6. Untested members with
        // indices 0, 1 and 2 give a waveCount of 2, so waveCount is the last index and not the
        // number of waves.
        if (spawnTestOfDef(&def)) {
            if (!(def.w[GEN_FLAGS_B] & GEN_B_OUTSIDE_BUDGET)) w->budget += def.i(GEN_MAX_SPAWNS);
        } else if (def.i(GEN_WAVE_INDEX) > w->waveCount) {
            w->waveCount = def.i(GEN_WAVE_INDEX);
        }
        w->members[w->memberCount++] = i;
        // The back link is how a character's generator row leads to its wave, as
        // reinforcementRadioFor relies on.
        if (SpawnGeneratorState* row = spawnGeneratorRow(i)) row->wave = w;
        if (flags & COLLECT_ALARM) {
            // def refers to the level data itself, so these defaults are written into it and are
            // what later readers of the definition see. Only words still holding their "unset"
            // value are replaced.
            if ((flags & COLLECT_ZONE) && def.i(GEN_ALARM_ZONE) == -1) def.w[GEN_ALARM_ZONE] = static_cast<u32>(id);
            if (def.i(GEN_AREA) == POST_LIST_END) def.w[GEN_AREA] = static_cast<u32>(id);
            // Behaviour and AI flags are replaced together, and only if both behaviour words are
            // zero; a member with its own behaviour keeps its own flags.
            if (def.w[GEN_BEHAVIOUR_LO] == 0 && def.w[GEN_BEHAVIOUR_HI] == 0) {
                def.w[GEN_BEHAVIOUR_LO] = WAVE_DEFAULT_BEHAVIOUR;
                def.w[GEN_AI_FLAGS] = WAVE_DEFAULT_AI_FLAGS;
            }
        }
    }
    for (i32 k = 0; k < SPAWN_WAVE_PADS; ++k) {
        const i32 id = static_cast<i32>(padIds[k]);
        // Empty slots and ids without a pad are dropped, so pads is packed and padCount can be
        // lower than SPAWN_WAVE_PADS.
        if (id == -1) continue;
        const i32 number = padFindIndexById(id);
        if (number >= 0 && padGetByNumber(number)) w->pads[w->padCount++] = number;
    }
}

// Members without an activation test serving the current wave index, with an own pad (1) or
// without (0).
i32 pickMember(SpawnWave* w, bool ownPad, bool unexposedOwnPad) {
    // Collects the suitable slots first and then draws one, so each call may pick a different
    // member. The result is a slot for memberDef, or -1 when nothing fits.
    i32 cand[SPAWN_WAVE_MEMBERS];
    i32 n = 0;
    for (i32 k = 0; k < w->memberCount && k < SPAWN_WAVE_MEMBERS; ++k) {
        const ChrSpawnDef* def = memberDef(w, k);
        if (!def || spawnTestOfDef(def) || def->i(GEN_WAVE_INDEX) != w->waveIndex) continue;
        const bool has = def->i(GEN_PAD) != -1;
        if (has != ownPad) continue;
        if (ownPad && unexposedOwnPad) {
            // The definition's pad word goes through lvResolveSpawnPad before it is an id that can
            // be looked up; spawnWaveSpawnOne repeats the same two steps for the member chosen.
            const i32 number = padFindIndexById(lvResolveSpawnPad(def->i(GEN_PAD)));
            if (number < 0 || spawnPadIsExposed(number)) continue;
        }
        cand[n++] = k;
    }
    return n ? cand[randomIndex(n)] : -1;
}

// The last spawn tick and the count change only after a successful spawn, so a failed attempt
// neither restarts the gap nor uses up the wave's allowance.
bool spawnMember(SpawnWave* w, i32 k, i32 padNumber) {
    const ChrSpawnDef* def = memberDef(w, k);
    if (!def || padNumber < 0) return false;
    if (!spawnGeneratorSpawnAt(padNumber, def, spawnGeneratorRow(w->members[k]), -1, 0)) return false;
    if (w->kind == WAVE_ALARM) {
        // record has no type of its own; kind decides which wave it is, so the two must be set
        // together.
        AlarmWave* a = static_cast<AlarmWave*>(w->record.get());
        a->lastSpawnTick = now();
        ++a->spawnedCount;
    } else if (w->kind == WAVE_REINFORCEMENT) {
        static_cast<ReinforcementWave*>(w->record.get())->lastSpawnTick = now();
    }
    return true;
}

// Level 1 uses the investigation limit, anything else the alarm limit. A positive limit never
// scales below 1; zero and negative limits are returned unchanged.
i32 sizeLimit(const AlarmWave* w, i32 level) {
    i32 limit = w->def->i(level == 1 ? AW_LIMIT_INVESTIGATE : AW_LIMIT_ALARM);
    if (limit > 0) {
        limit = roundToInt(static_cast<f32>(limit) * waveSizeFactor());
        if (limit < 1) limit = 1;
    }
    return limit;
}

// The definition holds four steps. Past the fourth the answer is 0, which leaves the cumulative
// threshold where it was.
i32 stepSize(const AlarmWave* w, i32 index) {
    return index >= 0 && index < 4 ? w->def->i(AW_STEPS + index) : 0;
}

// Prefers the pad record the character already holds and falls back to its pad number; -1 means
// the zone is unknown.
i32 zoneOfChr(const PropRecord* obj) {
    const ChrRecord* c = chrRecordOf(obj);
    const PadRecord* pad = c ? static_cast<const PadRecord*>(c->curPadRec.get()) : nullptr;
    if (!pad && c && c->curPad >= 0) pad = padGetByNumber(c->curPad);
    return pad ? padGetZone(pad) : -1;
}

PropRecord* resolve(u32* handle) { return *handle ? propResolveHandle(handle) : nullptr; }

// Reuses the array when it is large enough and otherwise takes new level memory. For n of 0 it
// returns the old array, which may not be null, so callers must test n as well. After a failed
// allocation the capacity is 0 and the next call tries again.
template <class W> W* allocWaves(W*& array, i32& capacity, i32 n) {
    if (n <= 0) return array;
    if (!array || capacity < n) {
        array = static_cast<W*>(memAlloc(static_cast<u32>(n) * sizeof(W), MEM_LEVEL));
        capacity = array ? n : 0;
    }
    return array;
}

// The zone's alarm record, looked up again each time (the alarm's records are laid anew at each
// level reset); the zone points back to its wave.
AlarmZone* alarmOf(AlarmWave* w) {
    AlarmZone* z = w->def ? alarmZoneOfGroup(w->def->i(AW_ZONE)) : nullptr;
    w->alarm = z;
    // Fills the back pointer only when it is empty; alarmWaveSetup is the place that overwrites
    // it.
    if (z && !z->wave) z->wave = w;
    return z;
}

i32 saveHandleOf(PropRecord* p) { return p ? static_cast<i32>(p->handle) : 0; }

// The alive list, its count and the budget, the wave index (both wave kinds).
void syncHead(SaveContext* ctx, SpawnWave* w) {
    // The same calls serve both directions: the locals go in as the source and come back as the
    // destination. Mode 0 means they now hold loaded values, which are copied to the wave at the
    // end.
    i32 words[2] = {w->budget, w->aliveCount};
    ctx->cursor = saveSync(ctx, words, sizeof words, words, sizeof words);
    u32 handles[SPAWN_WAVE_ALIVE];
    // Unused entries are written as 0 so the block has the same size however many members are
    // alive.
    for (i32 i = 0; i < SPAWN_WAVE_ALIVE; ++i)
        handles[i] = i < w->aliveCount ? static_cast<u32>(saveHandleOf(w->alive[i].get())) : 0;
    ctx->cursor = saveSync(ctx, handles, sizeof handles, handles, sizeof handles);
    saveField(ctx, &w->waveIndex);
    if (ctx->mode != 0) return;
    w->budget = words[0];
    w->aliveCount = 0;
    // The loaded count is clamped to the array before it is used as a loop bound.
    const i32 n = words[1] < 0 ? 0 : words[1] > SPAWN_WAVE_ALIVE ? SPAWN_WAVE_ALIVE : words[1];
    // Handles that no longer lead to an object are dropped and the list closes up: 3 saved handles
    // with one lost give an aliveCount of 2.
    for (i32 i = 0; i < n; ++i)
        if (PropRecord* p = handles[i] ? propFindByHandle(handles[i]) : nullptr) w->alive[w->aliveCount++] = p;
    for (i32 i = w->aliveCount; i < SPAWN_WAVE_ALIVE; ++i) w->alive[i] = nullptr;
}

i32 answerNone(SpawnWave*, i32, i32*, i32) { return 0; }
// Answers only the no-pad event. The -1 returned tells spawnWaveSpawnOne that arg now holds a pad
// id.
i32 answerPad1056(SpawnWave*, i32 event, i32* arg, i32) {
    if (event != WAVE_EVENT_NO_PAD || !arg) return 0;
    *arg = CALLBACK_PAD_ID;
    return -1;
}

}  // namespace

// ---- Set-up ----------------------------------------------------------------------------------------

void spawnWavesLevelStart() {
    const LevelDescriptor* d = desc();
    const i32 na = d && d->callbackRows ? d->callbackCount : 0;
    const i32 nr = d && d->rows30 ? d->rows30Count : 0;
    // The count stays 0 if the allocation failed, so the loops over the waves never touch a null
    // array.
    s_alarmCount = allocWaves(s_alarm, s_alarmCapacity, na) && na > 0 ? na : 0;
    s_reinfCount = allocWaves(s_reinf, s_reinfCapacity, nr) && nr > 0 ? nr : 0;
    for (i32 i = 0; i < s_alarmCount; ++i) alarmWaveSetup(&s_alarm[i], &d->callbackRows[i]);
    const ReinforcementDef* rows = static_cast<const ReinforcementDef*>(d ? d->rows30.get() : nullptr);
    for (i32 i = 0; i < s_reinfCount; ++i) reinforcementWaveSetup(&s_reinf[i], &rows[i]);
}

// Nothing is freed here, as the arrays are level memory. The capacities must be cleared along with
// the pointers so that allocWaves makes new arrays instead of relying on old ones.
void spawnWavesForget() {
    s_alarm = nullptr;
    s_reinf = nullptr;
    s_alarmCount = s_alarmCapacity = s_reinfCount = s_reinfCapacity = 0;
}

void alarmWaveSetup(AlarmWave* w, const AlarmWaveDef* def) {
    if (!w || !def) return;
    std::memset(w, 0, sizeof *w);
    // Set after the memset, which would wipe it; spawnMember and the removal code reach the alarm
    // wave through this pointer.
    w->head.record = w;
    const i32 zone = def->i(AW_ZONE);
    spawnWaveCollect(&w->head, WAVE_ALARM, callbackOf(def->w[AW_CALLBACK]), zone, &def->w[AW_PADS],
                     COLLECT_ALARM | COLLECT_ZONE);
    // Collects the kind bits of every body the members can appear as. A pad group is then kept as
    // a patrol if it belongs to the wave's zone and shares at least one of those bits.
    u32 kinds = 0;
    for (i32 k = 0; k < w->head.memberCount; ++k) {
        const ChrSpawnDef* m = memberDef(&w->head, k);
        if (!m) continue;
        i32 body = 0, type = 0;
        lvGetSpawnCharType(m->i(GEN_TYPE), &body, &type);
        if (const ChrBodyRow* row = chrBodyRow(body)) kinds |= row->kindBits;
    }
    const LevelDescriptor* d = desc();
    const i32 groups = d && d->padGroups ? d->padGroupCount : 0;
    for (i32 g = 0; g < groups && w->patrolCount < ALARM_WAVE_PATROLS; ++g)
        if (d->padGroups[g].i(2) == zone && (d->padGroups[g].w[1] & kinds)) w->patrols[w->patrolCount++] = g;
    // Must come before the next two calls: alarmOf finds no zone without def, and alarmWaveReset
    // returns at once.
    w->def = def;
    if (AlarmZone* alarm = alarmOf(w)) alarm->wave = w;
    alarmWaveReset(w, 1);
}

// A partial reset stops production but keeps the progress of a wave with a spawn cap: at 10 of 10
// it stays used up when the alarm rises again. A full reset, or a maximum of -1, starts the count,
// steps and wave index over.
void alarmWaveReset(AlarmWave* w, i32 full) {
    if (!w || !w->def) return;
    w->state = 0;
    w->lastSpawnTick = NEVER_SPAWNED;
    if (full || w->def->i(AW_MAX_SPAWNS) == -1) {
        w->spawnedCount = 0;
        w->nextStep = stepSize(w, 0);
        // The callback hears of a reset only when the wave index really changes.
        if (w->head.waveIndex != 0) {
            w->head.waveIndex = 0;
            callbackEvent(&w->head, WAVE_EVENT_RESET, nullptr);
        }
    }
    if (full) w->flags = 0;
}

void reinforcementWaveSetup(ReinforcementWave* w, const ReinforcementDef* def) {
    if (!w || !def) return;
    std::memset(w, 0, sizeof *w);
    w->head.record = w;
    // COLLECT_ZONE is left out, so members without an alarm zone keep -1 instead of taking the
    // area id as one.
    spawnWaveCollect(&w->head, WAVE_REINFORCEMENT, nullptr, def->i(RW_AREA), &def->w[RW_PADS], COLLECT_ALARM);
    w->def = def;
    w->first = w->second = 0;
    w->state = 0;
    w->lastSpawnTick = NEVER_SPAWNED;
    w->awayTime = 0.0f;
    w->radioDeadline = -1;
    for (i32 k = 0; k < w->head.memberCount; ++k) {
        ChrSpawnDef* m = memberDef(&w->head, k);
        if (!m) continue;
        // Marks the member definitions in the level data and gives them the wave's link, so it has
        // to happen before any of them spawns.
        m->w[GEN_FLAGS_A] |= GEN_A_REINFORCEMENT;
        m->w[GEN_LINK] = def->w[RW_LINK];
    }
}

// ---- Update ----------------------------------------------------------------------------------------

i32 spawnWavesUpdate() {
    // Returns as soon as one wave has spawned, so a call produces at most one character. The waves
    // after it are not updated in that call, and alarm waves come before reinforcements.
    for (i32 i = 0; i < s_alarmCount; ++i)
        if (alarmWaveUpdate(&s_alarm[i])) return 1;
    for (i32 i = 0; i < s_reinfCount; ++i)
        if (reinforcementWaveUpdate(&s_reinf[i])) return 1;
    return 0;
}

// States: 0 idle, 1 counting down to a patrol check, 2 producing, 3 full, 4 pausing after having
// been full. Levels 1 and 2 drive states 2 to 4; any other level leads back to 0 and 1. Returns 1
// only when a character was spawned.
i32 alarmWaveUpdate(AlarmWave* w) {
    if (!w || !w->def) return 0;
    const AlarmWaveDef* def = w->def;
    AlarmZone* alarm = alarmOf(w);
    const i32 level = alarmGetLevel(alarm);
    // Tested generators have their spawns reserved in the budget, so one of them spawning moves 1
    // from budget to alive and leaves the sum alone: 4 + 2 becomes 3 + 3. Only the wave's own
    // spawns raise it.
    const i32 outstanding = w->head.budget + w->head.aliveCount;
    if (w->flags & ALARM_WAVE_OFF) {
        if (w->state != 0) alarmWaveReset(w, 0);
        return 0;
    }
    const i32 maxSpawns = def->i(AW_MAX_SPAWNS);
    if (level == 1 || level == 2) {
        // Rechecked on every update, so a wave in any state turns to 3 while it is full. A
        // negative maximum means no cap on the total.
        if (outstanding >= sizeLimit(w, level) || (maxSpawns >= 0 && w->spawnedCount >= maxSpawns)) {
            w->state = 3;
            return 0;
        }
        i32 spawned = 0;
        switch (w->state) {
        // Only changes the state; the first spawn comes on a later update.
        case 0:
        case 1: w->state = 2; break;
        case 2: {
            if (static_cast<f32>(now() - w->lastSpawnTick) > def->f(AW_GAP) * TICKS_PER_SECOND)
                spawned = spawnWaveSpawnOne(&w->head);
            if (w->nextStep != WAVE_NO_STEP) {
                // nextStep is a running total. With steps 4 and 3, the wave advances at 4 spawns
                // and next at 4 + 3 = 7; with skill 1 the first threshold is 3.
                const i32 threshold = roundToInt(static_cast<f32>(w->nextStep) * waveStepFactor());
                if (w->spawnedCount >= threshold && spawnWaveAdvance(&w->head))
                    w->nextStep = w->head.waveIndex >= w->head.waveCount ? WAVE_NO_STEP
                                                                         : w->nextStep + stepSize(w, w->head.waveIndex);
            }
            break;
        }
        // Room has opened up again, but production resumes only after the pause: 2 seconds set the
        // deadline 120 ticks ahead.
        case 3:
            w->state = 4;
            w->deadline = now() + static_cast<i32>(def->f(AW_PAUSE) * TICKS_PER_SECOND);
            break;
        case 4:
            if (now() >= w->deadline) w->state = 2;
            break;
        default: break;
        }
        return spawned;
    }
    switch (w->state) {
    case 0:
        // A patrol check is prepared only when nobody is left or still reserved, the wave has
        // patrols, its total is not used up and a calm delay is set.
        if (outstanding == 0 && w->patrolCount > 0 && (maxSpawns < 0 || w->spawnedCount < maxSpawns) &&
            def->f(AW_CALM_DELAY) > 0.0f && !(w->flags & ALARM_WAVE_NO_PATROL_CHECK)) {
            w->state = 1;
            w->deadline = now() + static_cast<i32>(def->f(AW_CALM_DELAY) * TICKS_PER_SECOND);
        }
        break;
    case 1:
        if ((w->flags & ALARM_WAVE_NO_PATROL_CHECK) || outstanding > 0) {
            // Goes back to idle if members appear or checks are forbidden, so the delay starts
            // over the next time the conditions hold.
            w->state = 0;
        } else if (now() > w->deadline && !alarmIsCheckingPatrols(alarm)) {
            alarmStartCheckPatrols(alarm);
        }
        break;
    // States 2 to 4 are left over from an alarm that has just ended. The partial reset brings them
    // to 0, and the calm delay can begin on the next update.
    default: alarmWaveReset(w, 0); break;
    }
    return 0;
}

// waveCount is itself a valid index: with 2 the wave passes through 0, 1 and 2, and then this
// returns 0.
i32 spawnWaveAdvance(SpawnWave* w) {
    if (!w || w->waveIndex >= w->waveCount) return 0;
    ++w->waveIndex;
    callbackEvent(w, WAVE_EVENT_ADVANCED, nullptr);
    return 1;
}

i32 spawnWaveSpawnOne(SpawnWave* w) {
    if (!w) return 0;
    i32 free[SPAWN_WAVE_PADS];
    i32 nFree = 0;
    for (i32 k = 0; k < w->padCount && k < SPAWN_WAVE_PADS; ++k)
        if (!spawnPadIsExposed(w->pads[k])) free[nFree++] = w->pads[k];
    i32 freePad = nFree ? free[randomIndex(nFree)] : -1;
    // Chosen before the draw below, because whether such a member exists decides if the draw is
    // made at all.
    const i32 own = pickMember(w, true, true);
    // The callback is asked only when every pad of the wave is exposed or there is none. Its pad
    // is used without an exposure test of its own.
    if (freePad == -1) {
        i32 padId = -1;
        if (callbackEvent(w, WAVE_EVENT_NO_PAD, &padId) == -1) freePad = padFindIndexById(padId);
    }
    // Half the time a member with its own pad goes first. If that spawn fails there is no second
    // attempt on a shared pad; since the spawn tick is unchanged, the caller can try again on the
    // next update.
    if (own >= 0 && randomUnit() > 0.5f) {
        const ChrSpawnDef* def = memberDef(w, own);
        return spawnMember(w, own, padFindIndexById(lvResolveSpawnPad(def->i(GEN_PAD)))) ? 1 : 0;
    }
    if (freePad < 0) return 0;
    const i32 k = pickMember(w, false, false);
    return k >= 0 && spawnMember(w, k, freePad) ? 1 : 0;
}

// States: 0 looking for the two tagged characters, 1 watching them, 2 sending the burst, 3 waiting
// until the burst is gone. Returns 1 only on a spawn.
i32 reinforcementWaveUpdate(ReinforcementWave* w) {
    if (!w || !w->def) return 0;
    const ReinforcementDef* def = w->def;
    PropRecord* first = resolve(&w->first);
    PropRecord* second = resolve(&w->second);
    // Losing either character drops any state back to the search, even in the middle of a burst.
    if (w->state != 0 && (!first || !second)) w->state = 0;
    switch (w->state) {
    case 0:
        if (!first)
            if ((first = chrFindByTag(def->w[RW_FIRST_TAG]))) w->first = first->handle;
        if (!second)
            if ((second = chrFindByTag(def->w[RW_SECOND_TAG]))) w->second = second->handle;
        if (first && second) w->state = 1;
        return 0;
    case 1: {
        const i32 zf = zoneOfChr(first), zs = zoneOfChr(second);
        bool away = false;
        if (zf >= 0 && zs >= 0 && padGroupContains(zf, def->i(RW_AREA))) {
            // With no post groups listed, the second character's post is the watched area itself;
            // otherwise being in any one listed group counts as being at the post.
            if (def->i(RW_POST) == POST_LIST_END) {
                away = !padGroupContains(zs, def->i(RW_AREA));
            } else {
                away = true;
                for (i32 k = 0; k < RW_POST_GROUPS && def->i(RW_POST + k) != POST_LIST_END; ++k)
                    if (padGroupContains(zs, def->i(RW_POST + k))) away = false;
            }
        }
        if (away) {
            // Adds seconds: one tick adds 1/60. The time must build up without a break, since any
            // update at the post sets it back to zero.
            w->awayTime += gameTicksF / TICKS_PER_SECOND;
            if (w->awayTime > def->f(RW_AWAY)) {
                w->burstLeft = def->i(RW_BURST);
                w->state = 2;
            }
        } else {
            w->awayTime = 0.0f;
            // The radio exchange is rewound as well, so that it starts with the call again.
            w->radioState = 0;
            w->radioDeadline = -1;
            w->radioTick = now();
        }
        return 0;
    }
    case 2:
        // The gap is tested first, so no spawn is tried within 180 ticks of the last one. Only
        // successful spawns count against the burst.
        if (now() - w->lastSpawnTick > REINFORCEMENT_GAP_TICKS && spawnWaveSpawnOne(&w->head)) {
            if (--w->burstLeft <= 0) w->state = 3;
            return 1;
        }
        return 0;
    case 3:
        // Watching resumes only when no member is left alive, which keeps bursts from overlapping.
        if (w->head.aliveCount == 0) w->state = 1;
        return 0;
    default: return 0;
    }
}

// ---- The radio exchange of a reinforcement wave --------------------------------------------------
namespace {
// Comes straight after the waiting states 2 to 5, so the increment from 5 ends the exchange.
constexpr i32 RADIO_FINISHED = 6;
constexpr i32 RADIO_LINE_GAP_TICKS = 900;
constexpr f32 RADIO_RANGE = 50.0f;
constexpr u32 RADIO_PRIORITY = 4;
constexpr f32 RADIO_REPLY_DELAY = 2.5f;
constexpr u32 RADIO_CALL_PRIORITY = 10;
constexpr u32 RADIO_FLAG_CALL_WHEN_SEEN = 0x1;
// The order matches the sound arrays below, and RADIO_LINES gives their size.
enum RadioLine { RADIO_CALL, RADIO_LINE1, RADIO_LINE2, RADIO_LINE3, RADIO_LINE4, RADIO_REPLY, RADIO_LINES };
constexpr i32 RADIO_SOUNDS_72[RADIO_LINES] = {4121, 4128, 4129, 4130, 4131, 4132};
constexpr i32 RADIO_SOUNDS_75[RADIO_LINES] = {4624, 4575, 4576, 4577, 4578, 4619};

// The exchange's lines are those of levels 72 and 75; elsewhere each is sound 0.
i32 radioSound(RadioLine line) {
    switch (g_gameSetupCurrent.level) {
    case 72: return RADIO_SOUNDS_72[line];
    case 75: return RADIO_SOUNDS_75[line];
    default: return 0;
    }
}

// The call's stages: from its end on, the player answers.
void radioReply(ChrSpeechBlock*, i32 code, u32) {
    if (code < CHR_SPEECH_FINISHED) return;
    playerSay(radioSound(RADIO_REPLY), RADIO_REPLY_DELAY, 0, 0);
}

void radioCall(ReinforcementWave* w, const PropRecord* first) {
    const ChrRecord* fc = chrRecordOf(first);
    // The speech block is kept so that later states can wait for it. The speaker's body goes out
    // as its bitwise complement, so body 5 is passed as -6; without a character record it is -1.
    w->speech = alarmSpeak(radioSound(RADIO_CALL), RADIO_CALL_PRIORITY, 0.0f, radioReply, 0,
                           fc ? ~static_cast<i32>(fc->body) : -1);
}

// Remembers the speaker's speech block, which the next state polls before it lets the other side
// talk.
void radioSay(ReinforcementWave* w, PropRecord* speaker, RadioLine line) {
    chrSay(-1, speaker, static_cast<u32>(radioSound(line)), RADIO_RANGE, RADIO_PRIORITY, 0.0f, nullptr, 0, 0, nullptr,
           -1, -1.0f);
    w->speech = chrSpeechBlockOf(speaker);
}

bool inSomeView(const PropRecord* p) { return (p->viewMask & 0xffff) != 0; }
}  // namespace

// Steps the exchange between the wave's first character and this object. Returns 1 when it is over
// or cannot run, 0 while it continues.
i32 reinforcementRadioUpdate(ReinforcementWave* w, PropRecord* object) {
    const ChrRecord* chr = chrRecordOf(object);
    if (!w || !w->def || !chr) return 1;
    PropRecord* first = resolve(&w->first);
    if (!first) return 1;
    // The exchange lasts only while the object targets the first character; a change of target
    // ends it in this same call.
    if (chr->target.get() != first) w->radioState = RADIO_FINISHED;
    switch (w->radioState) {
    case 0:
        radioCall(w, first);
        // If the first character is already in view, the call is the whole exchange, unless the
        // flag asks for the rest to follow anyway.
        w->radioState = inSomeView(first) && !(w->def->w[RW_RADIO_FLAGS] & RADIO_FLAG_CALL_WHEN_SEEN) ? RADIO_FINISHED : 1;
        w->radioDeadline = -1;
        w->radioTick = now();
        return 0;
    case 1:
        // The object answers when the first character comes into view or the wait runs out,
        // whichever is sooner.
        if (inSomeView(first) ||
            static_cast<f32>(now() - w->radioTick) > w->def->f(RW_RADIO_WAIT) * TICKS_PER_SECOND) {
            radioSay(w, object, RADIO_LINE1);
            w->radioState = 2;
            w->radioDeadline = -1;
        } else if (w->radioDeadline < 0) {
            // Until then the call is repeated at random intervals of 10 to 17 seconds, that is 600
            // to 1020 ticks. A deadline of -1 means none is set.
            w->radioDeadline = now() + static_cast<i32>((10.0f + 7.0f * randomUnit()) * TICKS_PER_SECOND);
        } else if (now() >= w->radioDeadline) {
            radioCall(w, first);
            w->radioDeadline = -1;
        }
        return 0;
    case 2:
    case 3:
    case 4:
    case 5:
        if (w->speech && chrSpeechIsBusy(w->speech)) return 0;
        // The 15 second gap is counted from the end of the speech, since this point is not reached
        // while the line is still playing.
        if (w->radioDeadline < 0) {
            w->radioDeadline = now() + RADIO_LINE_GAP_TICKS;
            return 0;
        }
        if (now() < w->radioDeadline) return 0;
        w->radioDeadline = -1;
        // The two characters alternate. State 5 has no line of its own; it only waits for the last
        // one and its gap.
        switch (w->radioState) {
        case 2: radioSay(w, first, RADIO_LINE2); break;
        case 3: radioSay(w, object, RADIO_LINE3); break;
        case 4: radioSay(w, first, RADIO_LINE4); break;
        default: break;
        }
        ++w->radioState;
        return 0;
    case RADIO_FINISHED: return 1;
    default:
        w->radioState = 0;
        return 0;
    }
}

// Follows the character's definition to its generator row and on to the wave. Returns -1 while the
// exchange is running and 0 otherwise, including for characters that belong to no reinforcement
// wave.
i32 reinforcementRadioFor(PropRecord* object) {
    const ChrRecord* chr = chrRecordOf(object);
    if (!chr || !chr->target) return 0;
    const SpawnGeneratorState* row = spawnGeneratorRowOfDef(static_cast<const ChrSpawnDef*>(chr->def.get()));
    SpawnWave* wave = row ? row->wave.get() : nullptr;
    if (!wave || wave->kind != WAVE_REINFORCEMENT) return 0;
    return reinforcementRadioUpdate(static_cast<ReinforcementWave*>(wave->record.get()), object) == 0 ? -1 : 0;
}

// Starts a burst without waiting for the away time. Only a wave in state 1 accepts it, and just
// the first match for the area is started.
i32 reinforcementWaveTrigger(i32 areaId) {
    for (i32 i = 0; i < s_reinfCount; ++i) {
        ReinforcementWave& w = s_reinf[i];
        if (!w.def || w.def->i(RW_AREA) != areaId || w.state != 1) continue;
        w.burstLeft = w.def->i(RW_BURST);
        w.state = 2;
        return 1;
    }
    return 0;
}

// ---- Members ---------------------------------------------------------------------------------------

void spawnWaveAddMember(SpawnWave* wave, PropRecord* object) {
    // With a full list the character is not recorded, and the budget is not charged either.
    if (!wave || !object || wave->aliveCount >= SPAWN_WAVE_ALIVE) return;
    wave->alive[wave->aliveCount++] = object;
    const ChrRecord* c = chrRecordOf(object);
    const ChrSpawnDef* def = c ? static_cast<const ChrSpawnDef*>(c->def.get()) : nullptr;
    // Must use the same conditions as the budget sum in spawnWaveCollect, or budget and alive
    // count would no longer balance.
    if (def && spawnTestOfDef(def) && !(def->w[GEN_FLAGS_B] & GEN_B_OUTSIDE_BUDGET)) --wave->budget;
}

void spawnWaveRemoveMember(SpawnWave* wave, PropRecord* object) {
    if (!wave || !object) return;
    for (i32 i = 0; i < wave->aliveCount && i < SPAWN_WAVE_ALIVE; ++i) {
        if (wave->alive[i].get() != object) continue;
        // The last entry fills the hole, so the order is not kept: removing A from A, B, C leaves
        // C, B.
        wave->alive[i] = wave->alive[--wave->aliveCount];
        wave->alive[wave->aliveCount] = nullptr;
        return;
    }
}

void spawnWaveRemoveAll(SpawnWave* wave, i32 refund) {
    if (!wave) return;
    // Each removal takes the character off the list, so the list is walked from its end.
    for (i32 guard = 0; wave->aliveCount > 0 && guard < SPAWN_WAVE_ALIVE; ++guard) {
        PropRecord* p = wave->alive[wave->aliveCount - 1].get();
        if (!p || !chrRecordOf(p)) {
            // spawnWaveRemoveMember ignores null, so for an empty entry the count is lowered by
            // hand; otherwise the loop would keep meeting the same entry.
            spawnWaveRemoveMember(wave, p);
            if (!p) --wave->aliveCount;
            continue;
        }
        if (refund) chrDespawnRefund(p);
        else chrRemove(p);
        spawnWaveRemoveMember(wave, p);  // a character outside its generator's row stays listed otherwise
    }
    // The partial reset keeps the spawn count of a capped alarm wave. A reinforcement wave goes
    // back to looking for its two characters.
    if (wave->kind == WAVE_ALARM) alarmWaveReset(static_cast<AlarmWave*>(wave->record.get()), 0);
    else if (wave->kind == WAVE_REINFORCEMENT) static_cast<ReinforcementWave*>(wave->record.get())->state = 0;
}

// Affects alarm waves only. Setting the flags does not change the state here; the next
// alarmWaveUpdate sees the wave is off and resets it.
void spawnWaveSetStopped(SpawnWave* wave, i32 stopped) {
    if (!wave || wave->kind != WAVE_ALARM) return;
    AlarmWave* a = static_cast<AlarmWave*>(wave->record.get());
    if (stopped) a->flags |= ALARM_WAVE_NO_PATROL_CHECK | ALARM_WAVE_OFF;
    else a->flags &= ~(ALARM_WAVE_NO_PATROL_CHECK | ALARM_WAVE_OFF);
}

// ---- Queries ---------------------------------------------------------------------------------------

i32 spawnWaveIsActive(const SpawnWave* wave) {
    if (!wave) return 0;
    if (wave->kind == WAVE_ALARM) {
        const i32 s = static_cast<const AlarmWave*>(wave->record.get())->state;
        // A paused wave (4) still counts as active, a full one (3) does not.
        return s == 2 || s == 4 ? 1 : 0;
    }
    if (wave->kind == WAVE_REINFORCEMENT) return static_cast<const ReinforcementWave*>(wave->record.get())->state == 2 ? 1 : 0;
    return 0;
}

AlarmWave* alarmWaveFindByAlarm(const AlarmZone* alarm) {
    // Needed because alarmOf returns null for a wave without a zone, which would compare equal to
    // a null alarm.
    if (!alarm) return nullptr;
    for (i32 i = 0; i < s_alarmCount; ++i)
        if (alarmOf(&s_alarm[i]) == alarm) return &s_alarm[i];
    return nullptr;
}

i32 spawnWaveAlarmCount() { return s_alarmCount; }
AlarmWave* spawnWaveAlarm(i32 index) { return index >= 0 && index < s_alarmCount ? &s_alarm[index] : nullptr; }
i32 spawnWaveReinforcementCount() { return s_reinfCount; }
ReinforcementWave* spawnWaveReinforcement(i32 index) { return index >= 0 && index < s_reinfCount ? &s_reinf[index] : nullptr; }

SpawnWaveCallbackFn spawnWaveCallback(i32 index) {
    switch (index) {
    case 1: return &answerNone;
    case 2: return &answerPad1056;
    default: return nullptr;
    }
}

// Picks the wave pad farthest from the active player, preferring unexposed pads over exposed ones
// however far those are. If no pad qualifies it falls back to currentPad, and if that is no pad
// either, the outputs stay untouched.
void spawnWaveChooseRetreatPad(SpawnWave* wave, i32 currentPad, i32* outPad, f32* outPosition, f32* outAngle) {
    if (!wave) return;
    const PlayerRecord* p = playerGetActive();
    const PropRecord* me = p ? p->chrProp.get() : nullptr;
    const f32 px = me ? me->position[0] : 0.0f, pz = me ? me->position[2] : 0.0f;
    const PadRecord* from = currentPad >= 0 ? padGetByNumber(currentPad) : nullptr;
    i32 best[2] = {-1, -1};  // [exposed, unexposed]
    // Starts below zero so that a pad at distance 0 can still be chosen.
    f32 bestD[2] = {-1.0f, -1.0f};
    for (i32 k = 0; k < wave->padCount && k < SPAWN_WAVE_PADS; ++k) {
        const PadRecord* pad = padGetByNumber(wave->pads[k]);
        if (!pad) continue;
        if (currentPad != -1) {
            if (!from) continue;
            const f32 a[3] = {from->x, from->y, from->z}, b[3] = {pad->x, pad->y, pad->z};
            // A result of the largest float means no route, so pads that cannot be reached from
            // the current one are skipped. With currentPad at -1 no route is required.
            if (padRouteDistancePads(currentPad, a, wave->pads[k], b, 3.4028235e38f, 0) >= 3.4028235e38f) continue;
        }
        // Height is ignored, and the squared distance is enough because it is only compared.
        const f32 dx = pad->x - px, dz = pad->z - pz, d = dx * dx + dz * dz;
        const i32 side = spawnPadIsExposed(wave->pads[k]) ? 0 : 1;
        if (d > bestD[side]) bestD[side] = d, best[side] = wave->pads[k];
    }
    const i32 chosen = best[1] >= 0 ? best[1] : best[0] >= 0 ? best[0] : currentPad;
    const PadRecord* pad = chosen >= 0 ? padGetByNumber(chosen) : nullptr;
    if (!pad) return;
    // A pad of the second array stands for the main pad it refers to.
    const PadRecord* main = chosen >= 8000 ? padFindById(pad->zone) : pad;
    // The number returned is the main pad's, while position and angle below come from the chosen
    // pad itself.
    if (outPad) *outPad = padGetNumber(main ? main : pad);
    if (outPosition) outPosition[0] = pad->x, outPosition[1] = pad->y, outPosition[2] = pad->z;
    if (outAngle) *outAngle = pad->angle;
}

// ---- Checkpoint ------------------------------------------------------------------------------------

void spawnWavesSync(SaveContext* ctx) {
    // Each saveSync moves the cursor on, so the order and sizes of these blocks must be the same
    // for saving and loading.
    for (i32 i = 0; i < s_alarmCount; ++i) {
        AlarmWave& w = s_alarm[i];
        syncHead(ctx, &w.head);
        i32 words[3] = {static_cast<i32>(w.flags), w.spawnedCount, w.nextStep};
        ctx->cursor = saveSync(ctx, words, sizeof words, words, sizeof words);
        if (ctx->mode == 0) {
            w.flags = static_cast<u32>(words[0]), w.spawnedCount = words[1], w.nextStep = words[2];
            // Neither the state nor the last spawn tick is stored, so the wave restarts from idle.
            // Capped waves keep the loaded count and step; with a maximum of -1 the reset starts
            // them over.
            alarmWaveReset(&w, 0);
        }
    }
    for (i32 i = 0; i < s_reinfCount; ++i) syncHead(ctx, &s_reinf[i].head);
}
