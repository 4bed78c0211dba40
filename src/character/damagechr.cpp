// Character damage: skill multipliers, blocked hits, hit zones, shields, cries and the death.
#include "character/chrrayhit.h"
#include "character/chrspeech.h"
#include "character/chrplayerstandin.h"
#include "character/chrrecord.h"
#include "character/damageint.h"

#include "anim/animgroup.h"
#include "camera/camera.h"
#include "core/maths.h"
#include "core/rand.h"
#include "core/time.h"
#include "enemy/aichr.h"
#include "enemy/aidamage.h"
#include "enemy/aihitreaction.h"
#include "enemy/squadhooks.h"
#include "fx/fxchrdamage.h"
#include "fx/fxobj.h"
#include "game/game.h"
#include "game/stats.h"
#include "hud/hud.h"
#include "player/player.h"
#include "player/playerdamage.h"
#include "props/nullmod.h"
#include "props/prop.h"
#include "sound/sound.h"
#include "vm/vm.h"
#include "weapon/shot.h"
#include "weapon/shotexplode.h"

#include <cstring>

// Returns a row of HANDICAP for the given player slot. While it is null, row 3 is used, whose
// factor is 1.0.
i32 (*g_damageHandicapHook)(i32 player);

namespace {

// Indexed by the character's slot. Each entry also holds the handle of its current holder, which
// damageChrState compares before handing the entry out.
DamageChrState s_state[CHR_RECORDS];
DamageCryFn s_cryRecorder;

constexpr i32 STAT_DEAD_HIT = 9;
constexpr i32 STAT_PUNCHES_LANDED = 11;
constexpr i32 STAT_HITS_TAKEN = 21;
constexpr i32 STAT_PUNCHES_TAKEN = 23;
constexpr i32 STAT_HIT_BY_GUARD = 24;
constexpr u32 KIND_STAT_ATTACKERS = 0x492FC8A8;


constexpr i32 AIMSG_HIT_QUERY = 1;        // -1: the hit does not land
constexpr i32 AIMSG_HIT = 2;              // non-zero: the character spent the hit itself
constexpr i32 AIMSG_DEATH_CRY = 2018;     // -1: no death cry

constexpr u32 GAMEFLAG_ONE_HIT_KILLS = 1u << 2;
constexpr u32 GAMEFLAG_CHEST_IS_HEAD = 1u << 14;
constexpr u32 GAMEFLAG_HANDICAP = 1u << 24;
constexpr i32 CAMERA_MODE_NO_DAMAGE = 27;
constexpr u32 BEHAVIOUR_SILENT_DEATH = 1u << 7;
constexpr u32 SPAWNDEF_NO_PSYCHIC_REACTION = 1u << 26;
constexpr u32 CHR_FLAG_QUAD_DAMAGE = 0x800;   // first flag word: deals four times the damage

constexpr i32 PAIN_SOUNDS = 18;
constexpr i32 DEATH_SOUNDS = 6;
constexpr i32 CRY_GAP_TICKS = 30;
constexpr i32 SPEECH_PAIN = 2;
constexpr i32 SPEECH_DEATH = 82;
constexpr f32 PAIN_RANGE = 15.0f;
constexpr f32 DEATH_RANGE = 25.0f;
constexpr i32 PUNCH_ANIM_GROUP = 6;
constexpr i32 SOUND_PUNCH_GROUP[2] = {2943, 2944};
constexpr i32 SOUND_PUNCH_FIRST = 2938;        // 2938..2941
constexpr i32 FX_PRESET_PUNCH = 122;
constexpr i32 FX_PRESET_BLOW = 123;
constexpr i32 LEVEL_HURT_HOOK = 67;

// 1.2 to the powers -10, -5, -1, 0, 1, 5, 10 as stored single-precision values.
constexpr f32 HANDICAP[7] = {0.16150552f, 0.40187749f, 0.83333331f, 1.0f, 1.2f, 2.4883206f, 6.1917391f};

// Null and props of other types both give null, so callers can pass an unchecked attacker or
// victim and test just the result.
ChrRecord* chrOf(const PropRecord* p) { return p && p->type == PROP_TYPE_CHR ? chrRecordOf(p) : nullptr; }
bool isDead(const ChrRecord* c) { return (c->moveMode & CHR_MOVE_DYING) != 0; }
// Word 1 forms the high half. damageDie compares the joined value as a whole, so a silent death
// needs bit 7 to be the sole bit set in both words.
u64 behaviourOf(const ChrRecord* c) { return static_cast<u64>(c->behaviour[1]) << 32 | c->behaviour[0]; }
// A character without a spawn definition reads as having no flags set.
u32 spawnFlags(const ChrRecord* c, i32 word) {
    const u32* def = static_cast<const u32*>(c->def.get());
    return def ? def[word] : 0;
}

void cry(const PropRecord* speaker, i32 sound, i32 kind, f32 range) {
    if (s_cryRecorder) s_cryRecorder(speaker, sound, kind, range);
}

bool fireType(i32 projType) { return (shotTypeFlags(projType) & SHOT_FLAG_FIRE) != 0; }

// The hits that never land: a projected spirit, an invulnerable player, a character that
// refuses it, a player during a script cutscene.
bool blocked(DamageRecord* rec, PropRecord* victim, const ChrRecord* vc) {
    if (chrIsPlayer(vc)) {
        const PlayerRecord* p = victim->ownerPlayer.get();
        if (p && (p->flags2 & PLAYER_FLAG2_SPIRIT)) return true;
        // With the override set the hit goes on, and damagePlayerHurt then zeroes its amount: the
        // player gets the flash and the kick but loses no health.
        if (g_damageInvulnerable && !g_damageInvulnerableOverride) return true;
        return vmIsCutsceneRunning() != 0;
    }
    return aiSendMessage(victim, AIMSG_HIT_QUERY, rec, 0) == -1;
}

// The shield absorbs up to its own value and the rest stays in the record: 0.5 against a shield of
// 0.3 leaves a shield of 0 and an amount of 0.2.
void spendShield(DamageRecord* rec, DamageChrState* s) {
    const f32 a = rec->amount < s->shield ? rec->amount : s->shield;
    s->shield -= a;
    rec->amount -= a;
}

void loseHealth(PropRecord* victim, f32 amount) {
    victim->health -= amount;
    // Stopping at 0 keeps excess damage out of the stored health; damageChr reads 0 as death.
    if (victim->health < 0.0f) victim->health = 0.0f;
}

}  // namespace

f32 damageRandom() { return static_cast<f32>(randNext() * (1.0 / 4294967296.0)); }

// A slot's state belongs to the character that holds it: a new character starts afresh.
DamageChrState* damageChrState(const PropRecord* chrProp) {
    const ChrRecord* c = chrOf(chrProp);
    // damageChrStory, damageChrDefault, damageCry, damageDie and damageChr all return at once on
    // this null.
    if (!c || c->slot < 0 || c->slot >= CHR_RECORDS) return nullptr;
    DamageChrState* s = &s_state[c->slot];
    if (s->handle != chrProp->handle) {
        // Drops the shield, hit clock and cry clock of the slot's former holder. A pointer fetched
        // earlier for that holder now refers to the new one's state.
        std::memset(s, 0, sizeof *s);
        s->handle = chrProp->handle;
    }
    return s;
}
// The time since the last hit is kept as the clock of that hit, so it grows with the level
// clock (and stands still while the game is paused) without a per-frame count.
f32 damageChrSecondsSinceHit(const DamageChrState* s) {
    if (!s) return 0.0f;
    // A clock that went back (a restart) leaves the last hit long past.
    if (gameLevelTicks < s->hitTick) return 1e9f;
    // 60 ticks make a second, so 300 ticks read as 5.0. The test above keeps the difference from
    // going below zero.
    return static_cast<f32>(gameLevelTicks - s->hitTick) / 60.0f;
}
// Shields, toughness and state98 are cleared too, so values meant for a new level have to be set
// after this call.
void damageChrStateReset() { std::memset(s_state, 0, sizeof s_state); }

i32 damageZoneOfLastHit(const PropRecord* victim) {
    // No hit on the victim, or a part outside the zone codes, reads as the body.
    const i32 zone = chrLastHitZone(victim);
    return zone >= 0 && zone < DAMAGE_TYPES ? zone : 2;
}

void damageSetCryRecorderForTests(DamageCryFn fn) { s_cryRecorder = fn; }

void damageHitEffect(DamageRecord* rec) {
    if (!rec || !rec->hitPos) return;
    // Projectile types other than the punch and the blow give -1 and spawn nothing here.
    const i32 preset = rec->projType == DAMAGE_PROJ_PUNCH ? FX_PRESET_PUNCH
                       : rec->projType == DAMAGE_PROJ_BLOW ? FX_PRESET_BLOW
                                                           : -1;
    if (preset >= 0) fxObjCreateType25(nullptr, preset, 0, rec->hitPos.get(), rec->push.get());
}

// Settles the zone code first, then lets it drive the poke, the hit class and the statistics.
// Projectile types of -1 and below return early and leave hitClass as it was.
void damageClassifyHit(DamageRecord* rec) {
    if (rec->projType <= -1) return;
    PropRecord* victim = rec->victim.get();
    PropRecord* attacker = rec->attacker.get();
    i32 code = rec->hitZone;
    // -1 means the caller named no zone. An explosion then draws a random code from 0 to
    // DAMAGE_TYPES - 1, while other types take the part found by the last ray test.
    if (code == -1)
        code = rec->projType == DAMAGE_PROJ_EXPLOSION ? static_cast<i32>(randNext() % DAMAGE_TYPES)
                                                      : damageZoneOfLastHit(victim);
    const ChrRecord* ac = chrOf(attacker);
    // Under this option a player attacker whose weapon is 0 has these codes turned into 3. Because
    // it happens before the tests below, the poke, the class and the statistics all follow the new
    // code.
    if ((g_gameSetupCurrent.flags & GAMEFLAG_CHEST_IS_HEAD) && ac && chrIsPlayer(ac) && ac->weapon == 0 &&
        (code == 2 || code == 5 || code == 6 || code == 9 || code == 10))
        code = 3;
    if (code == 3 || code == 4 || code == 21 || code == 22) {
        static Vector3 s_zero;
        // The record keeps this pointer after the function returns, so the vector has to be
        // static. Records without a push share it, and it is zeroed again at each use in case a
        // holder wrote to it.
        if (!rec->push) {
            s_zero = {0, 0, 0};
            rec->push = &s_zero;
        }
        if (attacker) {
            // The hat or helmet the victim wears takes the hit too.
            if (PropRecord* head = chrOf(victim) ? chrOf(victim)->attachment.get() : nullptr)
                head->frameFlags |= DAMAGE_FRAME_HIT;
            nullmodPoke(victim, rec->push.get(), rec->centreDistance, 0);
        }
    } else if (attacker && damageIsStory() && code >= 5 && code <= 12) {
        nullmodPoke(victim, rec->push.get(), rec->centreDistance, code <= 8 ? 2 : 1);
    }
    // Needed before the class lookup and the statistics, which both take the code: a hitZone of
    // -5, for example, ends as 2.
    if (code < 0 || code >= DAMAGE_TYPES) code = 2;
    rec->hitClass = damageHitLocationClass(code);
    if (ac && rec->projType != DAMAGE_PROJ_PUNCH)
        statsRecordHit(const_cast<ChrRecord*>(ac), chrOf(victim), static_cast<u32>(code));
}

void damagePlayerFlash(DamageRecord* rec) {
    PropRecord* victim = rec->victim.get();
    PlayerRecord* p = victim ? victim->ownerPlayer.get() : nullptr;
    f32 strength = 0.0f, fade = 0.0f;
    switch (rec->projType) {
    case DAMAGE_PROJ_NONE:
        // An amount of 0.1 gives strength 0.4; from 0.25 upwards the strength stays at 1.0. The
        // gas and explosion cases below set no such ceiling.
        strength = rec->amount < 0.25f ? rec->amount * 4.0f : 1.0f;
        fade = 0.7f;
        break;
    case DAMAGE_PROJ_GAS:
        strength = rec->amount * 4.0f;
        fade = 0.5f;
        break;
    case DAMAGE_PROJ_EXPLOSION:
        strength = rec->amount * 5.0f;
        fade = 0.95f;
        break;
    default:
        // The shot type supplies both values, and a false result means this type gives no flash.
        if (!shotTypeHurtFlash(rec->projType, &strength, &fade)) return;
    }
    playerSetHurtFlash(p, strength, fade);
}

// Both damage paths call this before the shield is spent, so the health bar, flash, kick and shake
// show the hit before absorption.
void damagePlayerHurt(DamageRecord* rec) {
    PropRecord* victim = rec->victim.get();
    const ChrRecord* vc = chrOf(victim);
    PlayerRecord* p = victim ? victim->ownerPlayer.get() : nullptr;
    if (!vc) return;
    hudShowHealthBar(vc->slot, rec->amount);
    damagePlayerFlash(rec);
    // damageType indexes the table below, hence the range test. The kick also needs a push vector
    // and a player in the normal move mode.
    if (p && rec->damageType >= 0 && rec->damageType < DAMAGE_TYPES && rec->push &&
        p->moveMode == PLAYER_MOVE_NORMAL && !(p->flags & 1u)) {
        const f32 col = g_damageTable.row[rec->damageType][DAMAGE_COL_PUSH];
        const Vector3 kick = damageScale(*rec->push, col * 1.4f);
        playerSetKick(p, &kick);
        // The low random bit gives the shake to about half of these hits.
        if (!(randNext() & 1u)) playerShakeCamera(p, 0.7f, col * rec->amount * 0.45f, col * rec->amount * 0.45f);
    }
    // Has to stay last: the steps above read the amount, and zeroing it here is what keeps the
    // shield and health untouched in the caller.
    if (g_damageInvulnerable) rec->amount = 0.0f;
}

// The amount is scaled first, then shown to the player, reduced by the shield and taken from
// health. lastHitKind is written at the end because the hit count needs the kind of the previous
// hit.
void damageChrStory(DamageRecord* rec) {
    PropRecord* victim = rec->victim.get();
    ChrRecord* vc = chrOf(victim);
    DamageChrState* s = damageChrState(victim);
    if (!vc || !s) return;
    const ChrRecord* ac = chrOf(rec->attacker.get());
    if (ac && ac->squad && chrRelationTo(ac, vc)) rec->amount *= squadGetDamageFactor(ac->squad.get());
    if (rec->projType == DAMAGE_PROJ_PSI_48 || rec->projType == DAMAGE_PROJ_PSI_50) {
        // The reaction runs while the record still holds its amount. The hit then continues with
        // 0, so it still updates the hit clock and count but costs no health.
        if (!(spawnFlags(vc, 1) & SPAWNDEF_NO_PSYCHIC_REACTION)) aiPsychicReaction(victim, rec);
        rec->amount = 0.0f;
    }
    if (chrIsPlayer(vc)) damagePlayerHurt(rec);
    if (s->state98 == 1 && damageIsPlayerChr(rec->source.get())) rec->amount *= 0.25f;
    spendShield(rec, s);
    // A non-zero origin resets the count. Otherwise, if the previous hit also had origin 0, a hit
    // within 5 seconds adds one and a later one restarts at 1: 240 ticks after the last hit is 4
    // seconds and adds, 360 ticks is 6 seconds and restarts.
    if (rec->originType != 0) s->hitCount = 0;
    else if (s->lastHitKind == 0) s->hitCount = damageChrSecondsSinceHit(s) <= 5.0f ? s->hitCount + 1 : 1;
    // Must follow the count above, which measures from the previous hit. Gas leaves the clock
    // alone and so does not extend the five seconds.
    if (rec->projType != DAMAGE_PROJ_GAS) s->hitTick = gameLevelTicks;
    // Holds what got past the shield, before health is limited to 0.
    s->lastDamage = rec->amount;
    loseHealth(victim, rec->amount);
    if (!chrIsPlayer(vc)) aiHealthNotice(victim, victim->health);
    s->lastHitKind = rec->originType;
}

// Reached outside story mode, directly or through a filter. The factors multiply into rec->amount
// one after another, so an immunity that sets 0 also cancels the factors after it.
void damageChrDefault(DamageRecord* rec) {
    PropRecord* victim = rec->victim.get();
    ChrRecord* vc = chrOf(victim);
    DamageChrState* s = damageChrState(victim);
    if (!vc || !s) return;
    const bool player = chrIsPlayer(vc);
    const ChrRecord* ac = chrOf(rec->attacker.get());
    const u32 typeFlags = shotTypeFlags(rec->projType);
    if (player && (g_gameSetupCurrent.flags & GAMEFLAG_HANDICAP) && !shotTypeMultiImpact(rec->projType)) {
        // The profile's row is outside input: clamped to the table.
        i32 i = g_damageHandicapHook ? g_damageHandicapHook(vc->slot) : 3;
        // Row 0 leaves about 16% of the damage and row 6 raises it to about 6.2 times; a hook
        // result of 9 ends at row 6.
        i = i < 0 ? 0 : (i > 6 ? 6 : i);
        rec->amount *= HANDICAP[i];
    }
    // The immunity bits are tested first and so win over the other bits. For fire, the quadruple
    // bit in turn wins over the half bit.
    if (const u32 bf = chrBodyGetFlags(vc->body)) {
        if (typeFlags & SHOT_FLAG_FIRE) {
            if (bf & 0x2) rec->amount = 0.0f;
            else if (bf & 0x8) rec->amount *= 4.0f;
            else if (bf & 0x4) rec->amount *= 0.5f;
        } else if (rec->projType == DAMAGE_PROJ_26) {
            if (bf & 0x10) rec->amount = 0.0f;
            else if (bf & 0x20) rec->amount *= 4.0f;
        }
    }
    if (ac && (ac->flags1 & CHR_FLAG_QUAD_DAMAGE)) rec->amount *= 4.0f;
    if (rec->projType == DAMAGE_PROJ_38) fxChrEffectRaise(vc->fxBlock, 0.8f, rec->attacker.get());
    if (player) damagePlayerHurt(rec);
    // A higher toughness value means more damage taken: 0 gives a factor of 0.2, 8 gives 1.0 and
    // 10 gives 1.2. It needs a character as attacker and leaves player victims out.
    if (ac && !player) rec->amount *= static_cast<f32>(s->toughness) * 0.1f + 0.2f;
    // The amount test keeps hits already reduced to 0 from killing. The shield is emptied first,
    // as spendShield would otherwise take its part from the lethal amount.
    if (rec->amount > 0.0f && ac && (g_gameSetupCurrent.flags & GAMEFLAG_ONE_HIT_KILLS)) {
        s->shield = 0.0f;
        rec->amount = victim->health;
    }
    spendShield(rec, s);
    s->hitTick = gameLevelTicks;
    s->lastDamage = rec->amount;
    loseHealth(victim, rec->amount);
}

// Plays the punch sound for living and dying victims alike, then takes either the death branch or
// the pain branch.
void damageCry(DamageRecord* rec, i32 dead) {
    PropRecord* victim = rec->victim.get();
    ChrRecord* vc = chrOf(victim);
    DamageChrState* s = damageChrState(victim);
    if (!vc || !s) return;
    if (rec->projType == DAMAGE_PROJ_PUNCH && rec->hitPos) {
        PropRecord* src = rec->source.get();
        // The sound depends on whether the source is playing the punch animation group: one of two
        // sounds if so, one of four if not or if there is no source.
        const i32 sound = src && animIsPlayingGroup(src, PUNCH_ANIM_GROUP)
                              ? SOUND_PUNCH_GROUP[randNext() & 1u]
                              : SOUND_PUNCH_FIRST + static_cast<i32>(randNext() % 4);
        soundPlayAt(sound, rec->hitPos.get());
        cry(victim, sound, 0, 0.0f);
    }
    const ChrBodyRow* body = chrBodyRow(vc->body);
    const ChrSpeechSet* set = body ? body->speechSet.get() : nullptr;
    const i32 now = static_cast<i32>(gameLevelTicks);
    if (dead) {
        // The record has to ask for a cry and the victim's script can still refuse it with -1.
        if (!rec->cry || aiSendMessage(victim, AIMSG_DEATH_CRY, rec, 0) == -1) return;
        s->lastCryTick = now;
        // The list ends at its first entry that is not positive, so n counts the usable sounds and
        // serves as the modulus below.
        i32 n = 0;
        while (set && n < DEATH_SOUNDS && set->sounds2[n] > 0) ++n;
        // A body without death sounds stays silent.
        if (n == 0) return;
        const i32 sound = set->sounds2[randNext() % static_cast<u32>(n)];
        chrSpeechQueue(victim, SPEECH_DEATH, 0, sound, DEATH_RANGE, 3, 0.0f, nullptr, 0, nullptr, nullptr, -1, -1.0f);
        cry(victim, sound, SPEECH_DEATH, DEATH_RANGE);
        return;
    }
    // For a victim that is not a player this sends the hit query again, after the one in
    // damageChr, so a script can get it twice for one hit.
    if (blocked(rec, victim, vc) || !chrSpeechIsInterruptible(chrSpeechBlockOf(victim))) return;
    // Comes before the gap test, so a hit cuts off interruptible speech even when no new cry
    // follows.
    chrSpeechStop(victim);
    // After a cry at tick 100 the next pain cry can come at tick 131. The death branch above does
    // not test this gap.
    if (now - s->lastCryTick <= CRY_GAP_TICKS) return;
    s->lastCryTick = now;
    i32 n = 0;
    while (set && n < PAIN_SOUNDS && set->sounds[n] > 0) ++n;
    if (n == 0) return;
    const i32 sound = set->sounds[randNext() % static_cast<u32>(n)];
    chrSpeechQueue(victim, SPEECH_PAIN, 0, sound, PAIN_RANGE, 3, 0.0f, nullptr, 0, nullptr, nullptr, -1, -1.0f);
    cry(victim, sound, SPEECH_PAIN, PAIN_RANGE);
}

// Takes a null record and a victim already dying without effect. The dying flag is not set in this
// function itself, but it is what stops a second death.
void damageDie(DamageRecord* rec, u32 withCry) {
    PropRecord* victim = rec ? rec->victim.get() : nullptr;
    ChrRecord* vc = chrOf(victim);
    DamageChrState* s = damageChrState(victim);
    if (!vc || !s || isDead(vc)) return;
    if (DamageRecordFn f = damageRecorder()) f(rec, 1);
    if (withCry && behaviourOf(vc) != BEHAVIOUR_SILENT_DEATH) damageCry(rec, 1);
    // damageKill arrives here without having applied damage, so health and shield may still be
    // above 0.
    s->shield = 0.0f;
    victim->health = 0.0f;
    PropRecord* attacker = rec->attacker.get();
    if (attacker && attacker != victim && attacker->type == PROP_TYPE_CHR) {
        const f32 dx = attacker->position[0] - victim->position[0], dy = attacker->position[1] - victim->position[1],
                  dz = attacker->position[2] - victim->position[2];
        // Compares squared distances: 25 stands for 5 units, and a killer nearer than that passes
        // 8 instead of 0.
        squadChatter(0, attacker, victim, dx * dx + dy * dy + dz * dz < 25.0f ? 8 : 0);
    }
    if (chrIsPlayer(vc)) playerOnKilled(rec);
    else aiKill(rec);
    ++victim->killCount;
}

// Kills without passing through damageChr, so invulnerability, cutscenes and a script's refusal do
// not stop it. The record lives on the stack and is valid just for this call.
void damageKill(PropRecord* object, u32 withCry) {
    ChrRecord* c = chrOf(object);
    if (!c) return;
    c->engaged = 0;
    DamageRecord rec;
    damageInit(&rec);
    rec.victim = object;
    rec.hitClass = 0;
    damageDie(&rec, withCry);
}

// The way in for a hit: checks, statistics, zone, scaling, damage, cry, then death or reaction.
// Each stage works on the same record, so changes to its amount carry forward.
void damageChr(DamageRecord* rec) {
    PropRecord* victim = rec->victim.get();
    ChrRecord* vc = chrOf(victim);
    DamageChrState* s = damageChrState(victim);
    if (!vc || !s) return;
    if (g_gameState == GAME_STATE_ENDED) return;
    if (camGetCount() > 0 && camGetArray()[0].mode == CAMERA_MODE_NO_DAMAGE) return;
    PropRecord* attacker = rec->attacker.get();
    ChrRecord* ac = chrOf(attacker);
    // Counted before the block test, so refused hits appear in the hit and punch statistics as
    // well.
    statsAdd(STAT_HITS_TAKEN, static_cast<u32>(vc->slot), 1.0f);
    if (ac && rec->projType != DAMAGE_PROJ_EXPLOSION) {
        if (rec->projType == DAMAGE_PROJ_PUNCH) {
            statsAdd(STAT_PUNCHES_LANDED, static_cast<u32>(ac->slot), 1.0f);
            statsAdd(STAT_PUNCHES_TAKEN, static_cast<u32>(vc->slot), 1.0f);
        }
        if (ac->kind & KIND_STAT_ATTACKERS) statsAdd(STAT_HIT_BY_GUARD, static_cast<u32>(vc->slot), 1.0f);
    }
    if (rec->effectA > 0.0f && rec->effectB > 0.0f) fxChrEffectSetPair(vc->fxBlock, rec->effectA, rec->effectB);
    if (blocked(rec, victim, vc)) return;
    // Reached by hits that were not blocked; one without an attacker clears the value to 0.
    vc->engaged = attacker ? attacker->handle : 0;
    damageClassifyHit(rec);
    // A dying victim takes no more damage unless state98 is 1. The zone has been classified by
    // now, so the hit class and statistics cover dead bodies too.
    if (isDead(vc) && s->state98 != 1) {
        if (rec->projType > 0 && ac) statsAdd(STAT_DEAD_HIT, static_cast<u32>(ac->slot), 1.0f);
        return;
    }
    const bool player = chrIsPlayer(vc);
    bool handled = false;
    if (damageIsStory()) {
        // The dealt factor is for players hitting others, with four projectile types exempt. A
        // player victim gets the taken factor instead, whoever the attacker is.
        if (ac && chrIsPlayer(ac) && !player) {
            const i32 t = rec->projType;
            if (t != DAMAGE_PROJ_PUNCH && t != DAMAGE_PROJ_PSI_48 && t != DAMAGE_PROJ_GAS && t != DAMAGE_PROJ_PSI_50)
                rec->amount *= g_skillTuning.factor[DAMAGE_SKILL_DEALT];
        } else if (player) {
            rec->amount *= g_skillTuning.factor[DAMAGE_SKILL_TAKEN];
        }
        // Between two characters that are not players a hit of 1.0 counts as 0.3, unless its type
        // is DAMAGE_PROJ_AI_FULL.
        if (ac && !chrIsPlayer(ac) && !player && rec->projType != DAMAGE_PROJ_AI_FULL) rec->amount *= 0.3f;
        if (g_damageMode == 2) rec->amount *= 1000.0f;
        // Sent after the scaling, so the script sees the scaled amount. A non-zero answer skips
        // the effect and the damage, but the health test, cry and reaction below still run.
        handled = !player && aiSendMessage(victim, AIMSG_HIT, rec, 0) != 0;
        if (!handled) {
            damageHitEffect(rec);
            // A handler replaces the default damage entirely; the filters further down return to
            // it through runDefault.
            if (victim->damageHandler) victim->damageHandler(rec);
            else damageChrStory(rec);
        }
    } else if (victim->damageHandler) {
        victim->damageHandler(rec);
    } else {
        damageChrDefault(rec);
    }
    // Read back from the prop because the script or handler may have changed health in its own
    // way.
    const bool dead = victim->health <= 0.0f;
    if (rec->projType != DAMAGE_PROJ_GAS) damageCry(rec, dead);
    if (dead) {
        // The cry has been given above.
        damageDie(rec, 0);
        return;
    }
    if (!player) aiHitReaction(victim, rec->hitClass, rec);
    else if (attacker) playerReactToDamage(rec);
}

// Tests the hit point against the box of the victim's attachment. Without an attachment or a hit
// position the answer is false.
bool damageInBox(const DamageRecord* rec) {
    const ChrRecord* vc = rec ? chrOf(rec->victim.get()) : nullptr;
    const PropRecord* head = vc ? vc->attachment.get() : nullptr;
    if (!head || !rec->hitPos) return false;
    // Walks x, y and z as an array, in step with the prop's own arrays; this relies on the three
    // floats lying next to each other.
    const f32* p = &rec->hitPos->x;
    for (i32 k = 0; k < 3; ++k) {
        const f32 c = head->position[k] + head->centreOffset[k];
        // The faces count as inside: a centre of 10 with a half extent of 2 accepts 8 to 12.
        if (p[k] < c - head->halfExtents[k] || p[k] > c + head->halfExtents[k]) return false;
    }
    return true;
}

// ---- Filters --------------------------------------------------------------------------------
namespace {
// Calls the damage functions directly. Going back through damageChr would call the victim's
// handler again and never end.
void runDefault(DamageRecord* rec) {
    if (damageIsStory()) damageChrStory(rec);
    else damageChrDefault(rec);
}
void raiseEffect(DamageRecord* rec) {
    if (ChrRecord* c = chrOf(rec->victim.get())) fxChrEffectRaise(c->fxBlock, 1.0f, rec->source.get());
}
}  // namespace

// A zeroed hit still runs the default path, so the hit clock and the player's feedback are updated
// although no health is lost. The other filters that set 0 work the same way.
void damageFilterExplosiveOnly(void* r) {
    DamageRecord* rec = static_cast<DamageRecord*>(r);
    if (rec->projType != DAMAGE_PROJ_EXPLOSION) rec->amount = 0.0f;
    runDefault(rec);
}
// Fire keeps its full amount and also raises the effect, explosions pass unchanged, and other
// types drop to 0.
void damageFilterExplosiveOrFlagged(void* r) {
    DamageRecord* rec = static_cast<DamageRecord*>(r);
    if (fireType(rec->projType)) raiseEffect(rec);
    else if (rec->projType != DAMAGE_PROJ_EXPLOSION) rec->amount = 0.0f;
    runDefault(rec);
}
// Like the filter above, except that other types keep 1%: 0.5 becomes 0.005.
void damageFilterResistant(void* r) {
    DamageRecord* rec = static_cast<DamageRecord*>(r);
    if (fireType(rec->projType)) raiseEffect(rec);
    else if (rec->projType != DAMAGE_PROJ_EXPLOSION) rec->amount *= 0.01f;
    runDefault(rec);
}
void damageFilterFlaggedImmune(void* r) {
    DamageRecord* rec = static_cast<DamageRecord*>(r);
    if (fireType(rec->projType)) rec->amount = 0.0f;
    runDefault(rec);
}
void damageFilterFlaggedResistant(void* r) {
    DamageRecord* rec = static_cast<DamageRecord*>(r);
    if (fireType(rec->projType)) rec->amount *= 0.05f;
    runDefault(rec);
}
void damageFilterImmune(void* r) {
    DamageRecord* rec = static_cast<DamageRecord*>(r);
    rec->amount = 0.0f;
    runDefault(rec);
}
// Replaces the incoming amount, but the default path still scales it: with toughness 0 and a
// character attacker, 10.0 becomes 2.0 before the shield.
void damageFilterFixed(void* r) {
    DamageRecord* rec = static_cast<DamageRecord*>(r);
    rec->amount = 10.0f;
    runDefault(rec);
}

// ---- Skill values ---------------------------------------------------------------------------------
// The set-up modes' own base health is not part of this system: the base is 1.0 everywhere.
f32 damagePlayerMaxHealth() { return damageIsStory() ? 1.0f : 2.0f; }

// Anything that is not a character gets 1.0. In story mode the body alone decides, and skill plays
// no part.
f32 damageChrMaxHealth(const PropRecord* chrProp) {
    const ChrRecord* c = chrOf(chrProp);
    if (!c) return 1.0f;
    if (damageIsStory()) return chrBodyGetHealth(c->body);
    const i32 skill = g_gameSetupCurrent.skill;
    if (chrIsPlayer(c)) return skill == 0 ? 3.0f : 2.0f;
    const DamageChrState* s = damageChrState(chrProp);
    // From skill 2 up the bonus shrinks as toughness grows: 0 gives +0.5 and 15 gives nothing.
    const f32 extra = skill == 0 ? -0.5f : skill == 1 ? 0.0f : (15.0f - static_cast<f32>(s->toughness)) / 15.0f * 0.5f;
    // A rating of 8 adds nothing and a rating of 0 adds 2.0. With rating 4, skill 2 and toughness
    // 0 the result is 1.0 + 1.0 + 0.5 = 2.5.
    return (8.0f - chrBodyGetRating(c->body)) * 0.125f * 2.0f + 1.0f + extra;
}

// In story mode the value falls as skill rises, and negative skills count as 0.
f32 damagePlayerSkillValue() {
    if (!damageIsStory()) return 1.6f;
    const i32 s = g_gameSetupCurrent.skill;
    return s <= 0 ? 20.0f : (s == 1 ? 11.0f : 8.0f);
}
f32 damageChrSkillValue() { return damageIsStory() ? 0.0f : 1.6f; }
