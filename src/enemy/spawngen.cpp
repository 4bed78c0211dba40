// Spawn generators: the rows that count what each definition made, the tick that makes the
// next character of each due generator, the hand-over to the AI's slot allocator, the queries
// of scripts and level code, and the counts kept when characters leave.
#include "enemy/spawngen.h"

#include "character/chr.h"
#include "character/chrrecord.h"
#include "core/mem.h"
#include "core/time.h"
#include "enemy/ai.h"
#include "enemy/aipopulation.h"
#include "enemy/aizonecount.h"
#include "enemy/squad.h"
#include "game/game.h"
#include "game/save.h"
#include "hud/hudchr.h"
#include "lv/lvplace.h"
#include "props/prop.h"
#include "vm/vm.h"
#include "world/pad.h"

#include <cstring>

namespace {

constexpr u32 SETUP_GENERATORS_OFF = 1u << 30;
constexpr u32 PAD_NEVER_EXPOSED = 0x40000;
constexpr f32 EXPOSED_RADIUS = 1.5f;
// Seconds.
constexpr f32 HIDDEN_PAD_RETRY = 1.0f;
constexpr u32 FIRST_TICKS_ALL_DUE = 10;  // every due generator spawns in the level's first ticks
constexpr u32 FIRST_TICKS_NO_CULL = 60;

// The rows lie in level memory, so spawnGeneratorsForget has to drop the pointer before a new
// level allocates its own.
SpawnGeneratorState* s_rows;
i32 s_rowCount;
i32 s_rowCapacity;
i32 s_characters;  // characters the generators made that are still in play

const LevelDescriptor* desc() { return lvGetDescriptor(g_gameSetupCurrent.level); }

i32 defCount(const LevelDescriptor* d) { return d && d->spawnDefs ? d->spawnDefCount : 0; }

// The byte is read as signed, so 0xFF gives -1. Byte 114 lies inside word 28, which is why it is
// not read through the word index.
i32 variantOf(const ChrSpawnDef* def) {
    return static_cast<i8>(reinterpret_cast<const u8*>(def->w)[GEN_VARIANT_BYTE]);
}

bool tagged(const ChrRecord* c, u32 tag) {
    const ChrSpawnDef* def = static_cast<const ChrSpawnDef*>(c->def.get());
    return def && def->w[GEN_TAG] == tag;
}

// A generator's pass over one definition; dt is the time the turn takes off its timer. Answers
// whether a spawn was attempted.
bool generatorTurn(i32 i, const ChrSpawnDef* d, SpawnGeneratorState* r, f32 dt) {
    if (!lvEntryEnabled(d->w[GEN_PLACEMENT])) return false;
    if ((d->w[GEN_FLAGS_A] & GEN_A_SETUP_OFF) && (g_gameSetupCurrent.flags & SETUP_GENERATORS_OFF)) return false;
    bool asked = false;
    // A script's request passes over the global flag, the unique check and the activation test,
    // but not the maxima, the timer or the pad. The state is stored, so a definition without a
    // test stays active after the request.
    if ((d->w[GEN_FLAGS_B] & GEN_B_SCRIPT_ASKS) && vmSpawnRequested(d->w[GEN_TAG])) {
        r->state = GEN_ACTIVE;
        asked = true;
    }
    if (!asked) {
        const i32 bit = d->i(GEN_GLOBAL_FLAG);
        if (bit != -1 && !aiGlobalFlagTest(static_cast<u32>(bit))) return false;
        if ((d->w[GEN_FLAGS_B] & GEN_B_UNIQUE) && chrFindByTag(d->w[GEN_TAG])) return false;
        // A held or latched row is not tested again, so the test cannot overwrite either state.
        if (r->state != GEN_HELD && r->state != GEN_LATCHED)
            if (SpawnTestFn test = spawnTestOfDef(d)) test(i);
    }
    if (r->state != GEN_ACTIVE && r->state != GEN_LATCHED) return false;
    // The maxima are checked before the timer runs, so the pause stands still while the generator
    // is full. With a respawn of 5 seconds and 2 allowed alive, the 5 seconds set at the second
    // spawn start to run when one of the two is gone.
    if (r->spawned >= d->i(GEN_MAX_SPAWNS) || r->alive >= d->i(GEN_MAX_ALIVE)) return false;
    r->timer -= dt;
    if (r->timer > 0.0f) return false;
    const i32 padId = lvResolveSpawnPad(d->i(GEN_PAD));
    const PadRecord* pad = padId != 0 ? padFindById(padId) : nullptr;
    if (!pad) return false;
    // An exposed pad does not count as an attempt, so the pass goes on to the next generator while
    // this one waits.
    if ((d->w[GEN_FLAGS_A] & GEN_A_HIDDEN_PAD) && spawnPadIsExposed(padGetNumber(pad))) {
        r->timer = HIDDEN_PAD_RETRY;
        return false;
    }
    i32 typeA = 0, typeB = 0;
    lvGetSpawnCharType(d->i(GEN_TYPE), &typeA, &typeB);
    const i32 slot = aiAllocSlot(d, padId, static_cast<u32>(typeA), static_cast<u32>(typeB), 0xFFFFFFFFu,
                                 variantOf(d), 0);
    // Without a slot the counts and the timer stay as they are and the generator is due again on
    // its next turn. The attempt is still reported, which ends a normal pass.
    if (slot >= 0) {
        ChrRecord* c = &chrRecords()[slot];
        ++r->spawned;
        ++r->alive;
        ++s_characters;
        // The definition and the row have to be set before the registration, which reads the squad
        // from the one and the wave from the other.
        c->def = d;
        c->genRow = r;
        spawnGeneratorRegister(c->obj.get());
        r->timer = d->f(GEN_RESPAWN);
    }
    return true;
}

// Every generator in array order; past the level's first ticks and outside script cutscenes
// the pass ends at the first spawn attempt.
void generatorPass(f32 dt, bool allDue) {
    const LevelDescriptor* d = desc();
    // The row count can be below the definition count, as when the allocation failed and it is 0.
    const i32 n = defCount(d) < s_rowCount ? defCount(d) : s_rowCount;
    // Earlier definitions go first. When an attempt ends the pass, the generators behind it have
    // no time taken off their timers in that tick.
    for (i32 i = 0; i < n; ++i)
        if (generatorTurn(i, &d->spawnDefs[i], &s_rows[i], dt) && !allDue) return;
}

}  // namespace

// ---- Life of the rows --------------------------------------------------------------------------

void spawnGeneratorsForget() {
    s_rows = nullptr;
    s_rowCount = s_rowCapacity = 0;
    spawnWavesForget();
}

void spawnGeneratorsLevelStart() {
    const LevelDescriptor* d = desc();
    const i32 n = defCount(d);
    s_rowCount = 0;
    s_characters = 0;
    if (n <= 0) return;
    // A block that is large enough is used again, as on a restart of the same level without
    // spawnGeneratorsForget.
    if (!s_rows || s_rowCapacity < n) {
        s_rows = static_cast<SpawnGeneratorState*>(memAlloc(static_cast<u32>(n) * sizeof(SpawnGeneratorState), MEM_LEVEL));
        s_rowCapacity = s_rows ? n : 0;
        if (!s_rows) return;
    }
    s_rowCount = n;
    // Zeroed rows are inactive and their timers are due, so a generator spawns as soon as it
    // becomes active, unless its first spawn has to wait.
    std::memset(s_rows, 0, static_cast<size_t>(n) * sizeof(SpawnGeneratorState));
    for (i32 i = 0; i < n; ++i)
        if (d->spawnDefs[i].w[GEN_FLAGS_A] & GEN_A_FIRST_WAITS) s_rows[i].timer = d->spawnDefs[i].f(GEN_RESPAWN);
    // The waves come after the memset, which would otherwise wipe the wave pointers in the rows.
    spawnWavesLevelStart();
}

i32 spawnGeneratorsActive() {
    if (g_gameState != GAME_STATE_PLAYING) return 0;
    return !vmIsCutsceneRunning() || vmCutsceneAllowsSpawning() ? 1 : 0;
}

void spawnGeneratorTick() {
    if (!spawnGeneratorsActive()) return;
    // A spawn by a wave uses up the tick: neither the generators nor the cull below get their
    // turn.
    if (spawnWavesUpdate()) return;
    const bool cutscene = vmIsCutsceneRunning() != 0;
    // The division turns ticks into seconds, at 60 ticks a second.
    generatorPass(gameTicksF / 60.0f, gameLevelTicks <= FIRST_TICKS_ALL_DUE || cutscene);
    if (gameLevelTicks <= FIRST_TICKS_NO_CULL) return;
    // Players are on the active list too but do not count against the cap.
    i32 ai = 0;
    for (i32 i = 0; i < aiActiveCount(); ++i)
        if (const ChrRecord* c = aiActiveAt(i); c && !chrIsPlayer(c)) ++ai;
    if (ai > aiActiveCap()) aiCullActive();
}

void spawnGeneratorsPlace() {
    if (saveHasCheckpoint()) return;  // the checkpoint brings back the characters it saw
    // No time passes here, so a generator whose first spawn waits a respawn interval above 0 makes
    // nothing yet, while timers at 0 are due.
    generatorPass(0.0f, true);
}

// ---- Spawning ------------------------------------------------------------------------------------

ChrRecord* spawnGeneratorSpawnAt(i32 padNumber, const ChrSpawnDef* def, SpawnGeneratorState* row, i32 variant,
                                 u32 extra) {
    // Neither the maxima nor the timer are checked or changed here; that is left to the caller. A
    // pad number that finds no pad still goes to the allocator, with id -1.
    if (!def || !chrRecords()) return nullptr;
    const PadRecord* pad = padNumber >= 0 ? padGetByNumber(padNumber) : nullptr;
    const i32 padId = pad ? pad->id : -1;
    i32 typeA = 0, typeB = 0;
    lvGetSpawnCharType(def->i(GEN_TYPE), &typeA, &typeB);
    const i32 slot = aiAllocSlot(def, padId, static_cast<u32>(typeA), static_cast<u32>(typeB), 0xFFFFFFFFu, variant, extra);
    if (slot < 0) return nullptr;
    ChrRecord* c = &chrRecords()[slot];
    // Without a row the character is not counted, and spawnGeneratorRelease later skips it for the
    // same reason.
    if (row) {
        ++row->spawned;
        ++row->alive;
        ++s_characters;
    }
    c->def = def;
    c->genRow = row;
    spawnGeneratorRegister(c->obj.get());
    return c;
}

void spawnGeneratorRegister(PropRecord* object) {
    ChrRecord* c = chrRecordOf(object);
    if (!c || saveHasCheckpoint()) return;
    const SpawnGeneratorState* r = static_cast<const SpawnGeneratorState*>(c->genRow.get());
    if (r && r->wave) spawnWaveAddMember(r->wave.get(), object);
    const ChrSpawnDef* def = static_cast<const ChrSpawnDef*>(c->def.get());
    const u32 squad = def ? def->w[GEN_SQUAD] : 0;
    if (squad)
        if (SquadRecord* s = squadFindById(squad)) squadAddMember(object, s, 0);
}

i32 spawnPadIsExposed(i32 padNumber) {
    const PadRecord* pad = padGetByNumber(padNumber);
    // A missing pad counts as hidden, and so does one with the flag, whatever the camera sees.
    if (!pad || (pad->flags & PAD_NEVER_EXPOSED)) return 0;
    if (padIsSeenByCamera(pad, EXPOSED_RADIUS)) return 1;
    const f32 at[3] = {pad->x, pad->y, pad->z};
    return hudPointNearPlayer(at) ? 1 : 0;
}

// ---- Queries -------------------------------------------------------------------------------------

i32 spawnGeneratorCount() { return s_rowCount; }
i32 spawnGeneratorCharacterCount() { return s_characters; }
void spawnGeneratorCharacterLeaves() { --s_characters; }

SpawnGeneratorState* spawnGeneratorRow(i32 index) {
    return s_rows && index >= 0 && index < s_rowCount ? &s_rows[index] : nullptr;
}

i32 spawnGeneratorIndexOfDef(const ChrSpawnDef* def) {
    const LevelDescriptor* d = desc();
    if (!def || !defCount(d)) return -1;
    const ChrSpawnDef* first = d->spawnDefs.get();
    // The index comes from the address, so the definition has to be the level's own array element;
    // a copy gives -1.
    if (def < first || def >= first + defCount(d)) return -1;
    return static_cast<i32>(def - first);
}

SpawnGeneratorState* spawnGeneratorRowOfDef(const ChrSpawnDef* def) {
    return spawnGeneratorRow(spawnGeneratorIndexOfDef(def));
}

const ChrSpawnDef* spawnGeneratorDef(i32 index) {
    const LevelDescriptor* d = desc();
    return index >= 0 && index < defCount(d) ? &d->spawnDefs[index] : nullptr;
}

const ChrSpawnDef* spawnGeneratorFindDef(u32 tag) {
    const LevelDescriptor* d = desc();
    // If several definitions share a tag, the first in the array answers for all of them.
    for (i32 i = 0; i < defCount(d); ++i)
        if (d->spawnDefs[i].w[GEN_TAG] == tag) return &d->spawnDefs[i];
    return nullptr;
}

void spawnGeneratorGetCounts(u32 tag, i32* outAlive, i32* outSpawned, i32* outMaxAlive, i32* outMaxSpawns) {
    i32 v[4] = {0, 0, 0, 0};
    if (const ChrSpawnDef* def = spawnGeneratorFindDef(tag)) {
        if (const SpawnGeneratorState* r = spawnGeneratorRowOfDef(def)) v[0] = r->alive, v[1] = r->spawned;
        v[2] = def->i(GEN_MAX_ALIVE);
        v[3] = def->i(GEN_MAX_SPAWNS);
    }
    if (outAlive) *outAlive = v[0];
    if (outSpawned) *outSpawned = v[1];
    if (outMaxAlive) *outMaxAlive = v[2];
    if (outMaxSpawns) *outMaxSpawns = v[3];
}

void genGetStats(u32 tag, i32* alive, i32* spawned, i32* maxAlive, i32* maxSpawns) {
    spawnGeneratorGetCounts(tag, alive, spawned, maxAlive, maxSpawns);
}

i32 spawnGeneratorNotStarted(u32 tag) {
    const ChrSpawnDef* def = spawnGeneratorFindDef(tag);
    if (!def) return 3;
    const SpawnGeneratorState* r = spawnGeneratorRowOfDef(def);
    // A missing row counts as not started. Since chrDespawnRefund lowers the count, a generator
    // that had made one character can answer 1 again.
    return r && r->spawned > 0 ? 0 : 1;
}

i32 spawnGeneratorNotStartedByLink(i32 linkId) {
    const LevelDescriptor* d = desc();
    for (i32 i = 0; i < defCount(d); ++i) {
        // The first definition with the link word decides, even if a later one with the same link
        // has already spawned.
        if (d->spawnDefs[i].i(GEN_LINK) != linkId) continue;
        const SpawnGeneratorState* r = spawnGeneratorRow(i);
        return r && r->spawned > 0 ? 0 : 1;
    }
    return 2;
}

PropRecord* aiFindByTag(u32 tag) {
    for (i32 i = 0; i < aiActiveCount(); ++i) {
        const ChrRecord* c = aiActiveAt(i);
        if (!c || chrIsPlayer(c) || !c->obj || (c->moveMode & CHR_MOVE_DYING)) continue;
        if (tagged(c, tag)) return c->obj.get();
    }
    return nullptr;
}

i32 aiCountByDefTag(u32 tag) {
    i32 n = 0;
    for (i32 i = 0; i < aiActiveCount(); ++i)
        if (const ChrRecord* c = aiActiveAt(i); c && !chrIsPlayer(c) && tagged(c, tag)) ++n;
    return n;
}

namespace {

constexpr u32 ALERTED_LO = 0x6a1c0103, ALERTED_HI = 0x400;

// Each AI character of the active list whose current pad's zone lies in the group.
template <class F> i32 countInGroup(i32 group, F&& also) {
    i32 n = 0;
    for (i32 i = 0; i < aiActiveCount(); ++i) {
        const ChrRecord* c = aiActiveAt(i);
        if (!c || chrIsPlayer(c) || !c->obj) continue;
        // The record is taken first and the pad number is the fallback; a character with neither
        // is not counted.
        const PadRecord* pad = static_cast<const PadRecord*>(c->curPadRec.get());
        if (!pad && c->curPad >= 0) pad = padGetByNumber(c->curPad);
        if (!pad || !padGroupContains(padGetZone(pad), group)) continue;
        if (also(c)) ++n;
    }
    return n;
}

}  // namespace

i32 aiCountActiveInZone(i32 group) {
    return countInGroup(group, [](const ChrRecord* c) {
        // Current and pending behaviours are joined before the test, so a character about to
        // change into one of these states counts already.
        return ((c->behaviour[0] | c->pendingBehaviour[0]) & ALERTED_LO) ||
               ((c->behaviour[1] | c->pendingBehaviour[1]) & ALERTED_HI);
    });
}

i32 aiCountInZoneGroup(i32 group) {
    return countInGroup(group, [](const ChrRecord*) { return true; });
}

// ---- Leaving -------------------------------------------------------------------------------------

void spawnGeneratorRelease(ChrRecord* chr) {
    SpawnGeneratorState* r = static_cast<SpawnGeneratorState*>(chr->genRow.get());
    // The row pointer is cleared at the end, so a second call for the same character changes no
    // counts.
    if (!r) return;
    if (r->wave) spawnWaveRemoveMember(r->wave.get(), chr->obj.get());
    --s_characters;
    --r->alive;
    ++r->removed;
    chr->genRow = nullptr;
}

void chrDespawn(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    for (ChrGunHand* hand : {&chr->handA, &chr->handB}) {
        // The guns are props of their own and are freed before the character is removed; clearing
        // the pointers keeps the record from naming freed props.
        if (PropRecord* gun = hand->gunProp.get()) propFree(gun);
        hand->gunProp = nullptr;
    }
    chrResetInventory(chr);
    chrRemove(object);
}

void chrDespawnRefund(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    // The refund comes first, while the record still has its definition. With 5 of 5 spawned the
    // row goes back to 4, so the generator may make one more; the alive count falls later, when
    // chrRemove releases the row.
    const ChrSpawnDef* def = static_cast<const ChrSpawnDef*>(chr->def.get());
    if (def) {
        if (SpawnGeneratorState* r = spawnGeneratorRowOfDef(def)) {
            --r->spawned;
            // The budget is given back under the conditions it is counted by: the definition has a
            // test and is not marked as outside the budget.
            if (spawnTestOfDef(def) && r->wave && !(def->w[GEN_FLAGS_B] & GEN_B_OUTSIDE_BUDGET)) ++r->wave->budget;
        }
    }
    chrDespawn(object);
}

// ---- Checkpoint ----------------------------------------------------------------------------------

void spawnGeneratorsSync(SaveContext* ctx) {
    // The loop runs over the definitions, not the rows, so the data keeps its size of 16 bytes
    // each even when rows are missing: 7 definitions take 112 bytes.
    const i32 n = defCount(desc());
    for (i32 i = 0; i < n; ++i) {
        SpawnGeneratorState* r = spawnGeneratorRow(i);
        SpawnGeneratorState scratch{};  // a row the level did not allocate is read to its end
        SpawnGeneratorState* row = r ? r : &scratch;
        // The order of these words is the checkpoint's layout and has to match the assignments
        // below. The timer and the wave pointer are not part of it, so they keep what the level
        // start gave them.
        i32 words[4] = {row->spawned, row->alive, row->removed, row->state};
        ctx->cursor = saveSync(ctx, words, sizeof words, words, sizeof words);
        row->spawned = words[0], row->alive = words[1], row->removed = words[2], row->state = words[3];
    }
    spawnWavesSync(ctx);
}
