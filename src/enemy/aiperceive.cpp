// Perception: the sense parameters of an observer, how conspicuous a target is (light on it,
// its movement, stealth and posture), the main, side and rear cones with the close radius, the
// noticing delay, and the helpers that sense the current target and choose the story target.
#include "enemy/aisense.h"

#include "bg/bglight.h"
#include "character/chrrecord.h"
#include "core/kdtree.h"
#include "core/time.h"
#include "enemy/aiint.h"
#include "game/game.h"
#include "model/obemitter.h"
#include "model/oblight.h"
#include "player/player.h"
#include "player/playersense.h"
#include "props/prop.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// Skill factors: the rear-cone and close-radius factors are 1.0 in both presets.
constexpr i32 SKILL_REAR_CONE = 2;
constexpr i32 SKILL_CLOSE_RADIUS = 3;
constexpr i32 SKILL_NOTICING_DELAY = 39;
constexpr u32 KIND_STAMPS_PLAYER_SEEN = 0xb84fc711;
constexpr u32 FLAGS3_SPOTTED_PLAYER = 0x20000000;
constexpr u32 KIND_NEVER_CHOOSES = 0x47a028ae;
constexpr i32 LEVEL_DOUBLE_DYNAMIC = 70;
// A speed of 15 adds 0.5 to the target's range scale; from 30 upwards the motion term is clamped
// to 1.0.
constexpr f32 MOTION_FULL_SPEED = 30.0f;
// Ticks without a sighting that cost one whole unit of awareness, so a value of 0.5 is gone after
// 360 ticks.
constexpr f32 AWARENESS_DECAY_TICKS = 720.0f;
constexpr i32 NEAREST_FRESH_TICKS = 60;
constexpr u32 LUMA_TABLE_POINTS = 11;
constexpr f32 LIGHT_TABLE[LUMA_TABLE_POINTS] = {0.01f, 0.01f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

// What one observer remembers about its target, indexed by the observer's slot. The accessors
// below hand out pointers into this array, so other code can change the values in place.
struct SenseState {
    i32 seenTick;
    f32 awareness;
    u32 lastTarget;  // handle of the target at the last target-change check
};
SenseState s_state[CHR_RECORDS];

// The light on a target as the observers see it. Every observer of a frame asks about the
// same few targets: a character's answer is kept for the rest of the level tick while it
// stands where it was asked about.
struct TargetLight {
    // A value of -1 marks an entry that holds no measurement yet.
    i32 tick;
    f32 at[3];
    // Compared only, to notice that the target has changed its model within the tick.
    const ModelInstance* model;
    f32 light;
};
TargetLight s_light[CHR_RECORDS];

i32 now() { return static_cast<i32>(gameLevelTicks); }
// The three weights add up to 1, so a grey of 0.4 keeps a brightness of 0.4.
f32 luma(f32 r, f32 g, f32 b) { return 0.212671f * r + 0.71516f * g + 0.072169f * b; }

// Null for a null record or an AI character. The player record linked to the object comes first;
// the slot number serves when there is no object or no link.
PlayerRecord* playerOf(const ChrRecord* chr) {
    if (!chr || !chrIsPlayer(chr)) return nullptr;
    PlayerRecord* p = chr->obj ? chr->obj->ownerPlayer.get() : nullptr;
    return p ? p : playerGet(chr->slot);
}
bool isPrimaryPlayerChr(const PropRecord* o) {
    const PlayerRecord* p = playerGetPrimary();
    return o && p && p->chrProp.get() == o;
}

f32 dist2(const PropRecord* a, const PropRecord* b) { return aiDistSq(a->position, b->position); }

// The scale shrinks or stretches the range, not the distance: range 10 at scale 0.5 reaches
// squared distances up to 25, the limit included. An unlimited range ignores the scale, even a
// scale of zero.
bool withinRange(f32 range, f32 scale, f32 d2) {
    if (range >= FLT_MAX) return true;
    const f32 r = range * scale;
    return r * r >= d2;
}

f32 tableLerp(const f32* table, u32 points, f32 x) {
    // Written as a negation so that a NaN also ends here instead of being turned into an index.
    if (!(x > 0.0f)) return table[0];
    // Keeps the read of table[i + 1] below inside the table.
    if (x >= 1.0f) return table[points - 1];
    const f32 at = x * static_cast<f32>(points - 1);
    const u32 i = static_cast<u32>(at);
    const f32 t = at - static_cast<f32>(i);
    return table[i] + (table[i + 1] - table[i]) * t;
}

}  // namespace

// Null when the record is null or its slot lies outside the state array, so callers test the
// pointer before using it.
i32* aiTargetSeenTick(ChrRecord* chr) {
    return chr && chr->slot >= 0 && chr->slot < CHR_RECORDS ? &s_state[chr->slot].seenTick : nullptr;
}
f32* aiAwareness(ChrRecord* chr) {
    return chr && chr->slot >= 0 && chr->slot < CHR_RECORDS ? &s_state[chr->slot].awareness : nullptr;
}
u32* aiLastTargetHandle(ChrRecord* chr) {
    return chr && chr->slot >= 0 && chr->slot < CHR_RECORDS ? &s_state[chr->slot].lastTarget : nullptr;
}
void aiSenseStateClear() {
    // A last sighting at tick -1000 is already old when the level starts at tick 0, so the grace
    // period in senseTarget does not begin with a false sighting.
    for (SenseState& s : s_state) s = {-1000, 0.0f, 0};
    for (TargetLight& l : s_light) l = {-1, {0, 0, 0}, nullptr, 0.0f};
}

i32 aiHasMoveTargetKind1(PropRecord* object) {
    const ChrRecord* chr = chrRecordOf(object);
    return chr && aiMoveTargetKind(chr) == 1 ? 1 : 0;
}

// ---- Parameters and conspicuity -------------------------------------------------------------------

void aiSenseParams(PropRecord* observer, PropRecord*, u32 options, AiSenseParams* out) {
    if (!out) return;
    const ChrRecord* chr = chrRecordOf(observer);
    // An observer without a character record gets no range and a cosine of 1, the narrowest
    // possible cone.
    const f32 range = chr ? chr->senseRange : 0.0f, cone = chr ? chr->viewCos : 1.0f;
    if ((options & AI_SENSE_UNLIMITED_CHASE) && chr && aiMoveTargetKind(chr) == 1) {
        out->mainRange = out->sideRange = FLT_MAX;
    } else {
        out->mainRange = range;
        // senseTarget uses the doubled range for a target that is inside the main cone but too far
        // for the main range, and answers AI_SENSE_SIDE for it.
        out->sideRange = 2.0f * range;
    }
    out->mainCone = cone;
    // A smaller cosine means a wider cone: with a factor of 1.0, a cosine of 0.5 (60 degrees off
    // the axis) becomes 0.05 (about 87 degrees).
    out->rearCone = cone * g_skillTuning.factor[SKILL_REAR_CONE] * 0.1f;
    out->closeRadius = g_skillTuning.factor[SKILL_CLOSE_RADIUS] * 1.1f;
    // A threshold of 1 switches off the cached visibility in senseTarget, which asks for a value
    // below 1. Only a caller that passes its own parameters can get AI_SENSE_NEW.
    out->pairThreshold = 1.0f;
}

void aiLightLevelAt(const Vector3* point, f32 rgbOut[3]) {
    // Cleared first, so that each early return leaves black in the output.
    rgbOut[0] = rgbOut[1] = rgbOut[2] = 0.0f;
    const KdTree* tree = bgLightKdTree();
    const EmitterLightTable* table = obEmitterLightTable();
    if (!point || !tree || !table) return;
    const u16* ids = nullptr;
    const i32 n = kdtreeFindLeaf(tree, point, &ids);
    f32 sum[3] = {0, 0, 0}, weights = 0.0f;
    for (i32 i = 0; i < n && ids; ++i) {
        // An id has to pass both the number of rows in use and the fixed size of the table before
        // it indexes a row.
        if (ids[i] >= table->count || ids[i] >= OB_EMITTER_ROWS) continue;
        const EmitterLightRow& row = table->rows[ids[i]];
        const ModelEmitter* e = row.emitter.get();
        if (!e) continue;
        const f32 off[3] = {point->x - row.position[0], point->y - row.position[1], point->z - row.position[2]};
        const f32 d2 = off[0] * off[0] + off[1] * off[1] + off[2] * off[2];
        // The squared test rejects distant lights before the square root is taken, and the radius
        // test protects the division in the falloff.
        if (!(d2 < row.radiusSq) || !(e->radius > 0.0f)) continue;
        const f32 d = std::sqrt(d2);
        if (row.flags & OB_EMROW_DIRECTIONAL) {
            // The dot product is compared with coneCos * d, which saves normalising the offset. A
            // point exactly at the emitter has no direction and gets nothing from a directional
            // light.
            const f32 dot = (off[0] * row.direction[0] + off[1] * row.direction[1] + off[2] * row.direction[2]) / 127.0f;
            if (!(d > 0.0f) || !(dot > e->coneCos * d)) continue;
        }
        // Linear falloff from 1 at the emitter to 0 at its radius: at distance 5 of radius 10 the
        // weight is 0.5.
        const f32 w = (e->radius - d) / e->radius;
        if (!(w > 0.0f)) continue;
        // The weight is squared here because the sum is later divided by the plain weights, which
        // leaves one factor of falloff. A single light with weight 0.5, intensity 128 and a
        // channel of 255 ends at about 0.5.
        const f32 k = w * w * static_cast<f32>(e->intensity) / 256.0f / 128.0f;
        // The channels come from bits 24, 16 and 8 of the colour; the lowest byte is not used.
        for (i32 c = 0; c < 3; ++c) sum[c] += k * static_cast<f32>((e->colour >> (24 - 8 * c)) & 0xff);
        weights += w;
    }
    // No light in reach: black, not a division by nothing.
    if (!(weights > 0.0f)) return;
    // This is a weighted average, not a sum: two equal lights at the same distance light the point
    // no more than one does.
    for (i32 c = 0; c < 3; ++c) rgbOut[c] = sum[c] / weights;
}

f32 aiLightVisibility(f32 ambient, f32 dynamic) {
    if (g_gameSetupCurrent.level == LEVEL_DOUBLE_DYNAMIC) dynamic *= 2.0f;
    // Ambient light counts 1.3 times. Ambient 0.1 with dynamic 0.02 gives 0.15 and so a visibility
    // of 0.255; sums of 1 and above read the last table entry.
    return tableLerp(LIGHT_TABLE, LUMA_TABLE_POINTS, ambient * 1.3f + dynamic);
}

namespace {

// The light on a target as the observers see it.
f32 measureLight(PropRecord* target) {
    AmbientColour amb;
    obGetObjectLighting(target->model.get(), &amb);
    f32 dyn[3];
    // Light is sampled at the object's centre, the same point that senseTarget tests against the
    // view cones.
    const Vector3 centre = {target->position[0] + target->centreOffset[0], target->position[1] + target->centreOffset[1],
                            target->position[2] + target->centreOffset[2]};
    aiLightLevelAt(&centre, dyn);
    return aiLightVisibility(luma(amb.red, amb.green, amb.blue), luma(dyn[0], dyn[1], dyn[2]));
}

}  // namespace

f32 aiTargetLight(PropRecord* target) {
    if (!target) return 0.0f;
    const ChrRecord* tc = chrRecordOf(target);
    // A target without a valid character slot has no cache entry, so it is measured on every call.
    if (!tc || tc->slot < 0 || tc->slot >= CHR_RECORDS) return measureLight(target);
    TargetLight& c = s_light[tc->slot];
    const i32 tick = static_cast<i32>(gameLevelTicks);
    // The positions are compared exactly: the smallest move within a tick causes a new
    // measurement.
    if (c.tick == tick && c.model == target->model.get() && c.at[0] == target->position[0] &&
        c.at[1] == target->position[1] && c.at[2] == target->position[2])
        return c.light;
    c = {tick, {target->position[0], target->position[1], target->position[2]}, target->model.get(), measureLight(target)};
    return c.light;
}

void aiTargetConspicuity(PropRecord* target, PropRecord* observer, u32 options, f32* rangeScale, f32* closeScale) {
    f32 range = 0.0f, close = 0.0f;
    if (!target) {
        if (rangeScale) *rangeScale = 0.0f;
        if (closeScale) *closeScale = 0.0f;
        return;
    }
    const ChrRecord* tc = chrRecordOf(target);
    // Without the light option the target counts as fully lit.
    const f32 light = (options & AI_SENSE_LIGHT) ? aiTargetLight(target) : 1.0f;
    f32 motion = 0.0f;
    if ((options & AI_SENSE_MOTION) && tc) {
        motion = tc->speedNow / MOTION_FULL_SPEED;
        if (motion > 1.0f) motion = 1.0f;
        if (motion < 0.0f) motion = 0.0f;
    }
    f32 stealth = 1.0f;
    // Only the primary player's character can be concealed; a concealment of 0.75 leaves a stealth
    // factor of 0.25.
    if ((options & AI_SENSE_STEALTH) && isPrimaryPlayerChr(target)) {
        const PlayerSenseWords* w = playerSenseWords(playerGetPrimary());
        if (w) stealth = 1.0f - w->concealment;
    }
    f32 posture = 1.0f, presence = 1.0f;
    const PlayerRecord* p = playerOf(tc);
    if (p) {
        if (options & AI_SENSE_POSTURE) {
            // Crouching is tested before crawling, and cover after both. The cover factor needs
            // the observer on the negative side of the line from a to b in x and z: for a line
            // from (0, 0) to (1, 0) that is an observer with positive z.
            f32 a[2], b[2];
            if (p->flags & PLAYER_FLAG_CROUCH) posture = 0.65f;
            else if (p->flags & PLAYER_FLAG_CRAWL) posture = 0.5f;
            else if ((p->flags & (PLAYER_FLAG_COVER_LEAN | PLAYER_FLAG_COVER_PEEK)) && !(p->flags & PLAYER_FLAG_AIM_POSTURE) &&
                     observer && playerCoverLine(p, a, b) &&
                     (b[1] - a[1]) * (observer->position[0] - a[0]) - (b[0] - a[0]) * (observer->position[2] - a[1]) < 0.0f)
                posture = 0.4f;
        }
        const PlayerSenseWords* w = playerSenseWords(p);
        const u32 state = w ? w->state : 0;
        // An exposed player gets full scales whatever the light, posture or stealth, unless the
        // hidden state is set too, which wins.
        if (!(state & PLAYER_SENSE_HIDDEN) && (state & PLAYER_SENSE_EXPOSED)) {
            if (rangeScale) *rangeScale = 1.0f;
            if (closeScale) *closeScale = 1.0f;
            return;
        }
        if (state & PLAYER_SENSE_HIDDEN) presence = 0.0f;
    }
    // Motion is added to the light instead of multiplying it, so a running target shows up in the
    // dark. Light 0.5, posture 0.65 and motion 0.2 give 0.525.
    range = (posture * light + motion) * presence * stealth;
    // Light and posture do not matter at close quarters. The factor runs from 1 standing still to
    // 2 at full speed, before presence and stealth reduce it.
    close = (motion + 1.0f) * presence * ((options & AI_SENSE_CLOSE_NO_STEALTH) ? 1.0f : stealth);
    if (rangeScale) *rangeScale = range;
    if (closeScale) *closeScale = close;
}

// ---- Sensing ------------------------------------------------------------------------------------

namespace {

// The sense of a character target, with the squared distance it was tested at (-1 when it
// was not).
i32 senseTarget(PropRecord* observer, PropRecord* target, u32 options, const AiSenseParams* senses, f32* outD2) {
    // Written before any return, so the caller can tell an untested target from one at distance
    // zero.
    if (outD2) *outD2 = -1.0f;
    ChrRecord* oc = chrRecordOf(observer);
    if (!oc || !target) return 0;
    AiSenseParams built;
    if (!senses) {
        aiSenseParams(observer, target, options, &built);
        senses = &built;
    }
    if (senses->mainRange >= FLT_MAX) options &= ~AI_SENSE_RANGE;
    ChrRecord* tc = chrRecordOf(target);
    const bool current = oc->target.get() == target;
    bool known = false;
    // The target is set here and the flags are 0, so aiCanSeeTarget does not choose a new one and
    // cannot come back into this function through aiChooseStoryTarget.
    if (current) known = aiCanSeeTarget(oc, 0) != 0;
    else if (tc) known = aiPairLineClear(oc, tc) != 0;
    const bool cached = !current && senses->pairThreshold < 1.0f && tc &&
                        aiPairVisibility(oc->slot, tc->slot) >= senses->pairThreshold;
    const bool moveTarget = aiMoveTargetKind(oc) == 1;
    PlayerRecord* tp = playerOf(tc);
    PlayerSenseWords* tw = playerSenseWords(tp);
    i32* seen = aiTargetSeenTick(oc);
    i32 answer = 0;
    // A target without a character record is not sensed here: it answers 0 and its distance stays
    // -1.
    if (tc && (known || cached)) {
        const f32 d2 = dist2(observer, target);
        if (outD2) *outD2 = d2;
        f32 rs = 0.0f, cs = 0.0f;
        aiTargetConspicuity(target, observer, options, &rs, &cs);
        const Vector3 centre = {target->position[0] + target->centreOffset[0], target->position[1] + target->centreOffset[1],
                                target->position[2] + target->centreOffset[2]};
        // A scale of zero, as for a hidden player, skips the cones but still leaves the grace
        // period and the close test below.
        if (rs > 0.0f) {
            const bool inCone = !(options & AI_SENSE_CONE) || aiPointInViewCone(observer, &centre, senses->mainCone);
            const bool inRange = !(options & AI_SENSE_RANGE) || withinRange(senses->mainRange, rs, d2);
            if (inCone && inRange) {
                answer = known ? AI_SENSE_KNOWN : AI_SENSE_NEW;
                if (!((options & AI_SENSE_NO_STAMP) && answer == AI_SENSE_NEW)) {
                    // Both stamps feed the grace test further down: one is shared through the
                    // player's record, the other belongs to this observer.
                    if (current && tw && (oc->kind & KIND_STAMPS_PLAYER_SEEN) && moveTarget) tw->seenTick = now();
                    if (current && seen) *seen = now();
                }
            } else if ((options & AI_SENSE_ALLOW_SIDE) && known &&
                       aiPointInViewCone(observer, &centre, senses->mainCone) && withinRange(senses->sideRange, rs, d2)) {
                answer = AI_SENSE_SIDE;
            } else if ((options & AI_SENSE_ALLOW_REAR) && known &&
                       aiPointInViewCone(observer, &centre, senses->rearCone) && withinRange(senses->mainRange, rs, d2)) {
                answer = AI_SENSE_REAR;
            }
        }
        // A target that slipped out of sight a moment ago is still followed.
        const f32 grace = (options & AI_SENSE_STEALTH) && tp && psiCharmTargetUnflagged(&tp->psi) ? 0.0f : 1.0f;
        // This also raises a side or rear answer to AI_SENSE_KNOWN. Both stamps must be less than
        // a second old, and a grace of 0 makes the two tests fail.
        if (answer != AI_SENSE_KNOWN && answer != AI_SENSE_NEW && current && tw && moveTarget && seen &&
            static_cast<f32>(now() - tw->seenTick) < grace * TIME_TICKS_PER_SECOND &&
            static_cast<f32>(now() - *seen) < grace * TIME_TICKS_PER_SECOND)
            answer = AI_SENSE_KNOWN;
        // The last resort has no cone test, so it also catches a target directly behind the
        // observer.
        if (answer == 0 && (options & AI_SENSE_ALLOW_CLOSE)) {
            const f32 r = cs * senses->closeRadius;
            if (d2 < r * r) answer = AI_SENSE_CLOSE;
        }
    }
    if (!(options & AI_SENSE_NO_SPOTTING) && isPrimaryPlayerChr(target) && (answer & 0xf)) {
        playerGetPrimary()->flags2 |= PLAYER_FLAG2_SPOTTED;
        chrSetFlags(oc, 3, FLAGS3_SPOTTED_PLAYER);
    }
    return answer;
}

}  // namespace

i32 aiSenseTarget(PropRecord* observer, PropRecord* target, u32 options, const AiSenseParams* senses) {
    return senseTarget(observer, target, options, senses, nullptr);
}

// Senses the current target but reports it only once awareness has grown past a threshold that
// rises with distance. Until then the answer is 0, as if nothing had been sensed.
i32 aiSenseWithDelay(PropRecord* observer, u32 options) {
    ChrRecord* oc = chrRecordOf(observer);
    if (!oc) return 0;
    i32* seen = aiTargetSeenTick(oc);
    f32* awareness = aiAwareness(oc);
    // Read before senseTarget, which may overwrite it with the present tick.
    const i32 remembered = seen ? *seen : 0;
    f32 d2 = -1.0f;
    PropRecord* target = oc->target.get();
    const i32 answer = senseTarget(observer, target, options, nullptr, &d2);
    if (answer == 0) {
        if (awareness && *awareness > 0.0f) {
            *awareness -= static_cast<f32>(gameTicks) / AWARENESS_DECAY_TICKS;
            if (*awareness < 0.0f) *awareness = 0.0f;
        }
        return 0;
    }
    // The delay is for players: another character in plain sight is reported at once, and so is
    // any target within the close radius.
    if (answer == AI_SENSE_KNOWN && !playerOf(chrRecordOf(target))) return answer;
    if (answer == AI_SENSE_CLOSE || !awareness) return answer;
    // The fallback of 1 keeps the division below defined for an observer without a range.
    const f32 range = oc->senseRange > 0.0f ? oc->senseRange : 1.0f;
    // The squared distance is divided by the range: 10 units away with a range of 20 gives 100 /
    // 20 * 0.4 + 0.2 = 2.2 before the skill factor, which is 2.2 seconds of plain sight.
    const f32 threshold = (d2 / range * 0.4f + 0.2f) * g_skillTuning.factor[SKILL_NOTICING_DELAY];
    // Awareness grows by one per second in plain sight and by 0.4 per second in the side or rear
    // case.
    f32 grow = static_cast<f32>(gameTicks) / static_cast<f32>(TIME_TICKS_PER_SECOND);
    if (answer == AI_SENSE_SIDE || answer == AI_SENSE_REAR) grow *= 0.4f;
    *awareness += grow;
    if (*awareness < threshold) {
        // The old stamp is put back because a target that is not yet noticed must not start the
        // grace period.
        if (seen) *seen = remembered;
        return 0;
    }
    return answer;
}

// Finds the closest active character, other than the object's current target, that has lately been
// able to see the object. Equal distances keep the earlier one in the active list.
PropRecord* aiGetNearestEnemySeen(PropRecord* object) {
    ChrRecord* oc = chrRecordOf(object);
    if (!oc) return nullptr;
    PropRecord* best = nullptr;
    f32 bestD2 = 0.0f;
    for (i32 i = 0; i < aiActiveCount(); ++i) {
        ChrRecord* c = aiActiveAt(i);
        if (!c || c == oc || !c->obj || c->obj.get() == oc->target.get()) continue;
        // Sides matter only in team games; otherwise a character of the same side qualifies too.
        if ((g_gameSetupCurrent.flags & GAMESETUP_FLAG_TEAMS) && c->side == oc->side) continue;
        if (aiBehaviourIs(c, 2)) continue;
        if (chrIsPlayer(c) && (c->moveMode & CHR_MOVE_DYING)) continue;
        // The pair is looked up from the candidate's side: what counts is whether it sees the
        // object, not the reverse.
        const AiPairRecord* r = aiPairRecord(c->slot, oc->slot);
        if (!r) continue;
        // The sign of the tick is dropped, as only its size gives the age of the test.
        const i32 t = r->testTick < 0 ? -r->testTick : r->testTick;
        if (now() - t >= NEAREST_FRESH_TICKS || !aiPairCanSee(c->slot, oc->slot)) continue;
        const f32 d2 = dist2(c->obj.get(), object);
        if (!best || d2 < bestD2) best = c->obj.get(), bestD2 = d2;
    }
    return best;
}

// ---- Helpers of the behaviours ------------------------------------------------------------------

i32 aiSenseCurrentTarget(PropRecord* object, u32 option) {
    const ChrRecord* chr = chrRecordOf(object);
    if (!chr) return 0;
    // The two option masks differ in bit 0 alone.
    return aiSenseTarget(object, chr->target.get(), option ? 0x7ff : 0x7fe, nullptr);
}

// Picks the character with the lowest score, which is the squared distance times a series of
// factors. Since the distance is squared, a factor of 0.25 works like halving the distance.
PropRecord* aiChooseStoryTarget(PropRecord* object, PropRecord* preferred, i32 senseFlags) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr || chrIsPlayer(chr) || (chr->kind & KIND_NEVER_CHOOSES)) return nullptr;
    const ChrRecord* current = chrRecordOf(chr->target.get());
    const bool currentSeen = current && aiPairLineClear(chr, current);
    PropRecord* best = nullptr;
    f32 bestScore = 0.0f;
    ChrRecord* records = chrRecords();
    for (i32 i = 0; records && i < chrRecordCount(); ++i) {
        ChrRecord* c = &records[i];
        PropRecord* o = c->obj.get();
        if (!o || c == chr || (c->moveMode & CHR_MOVE_DYING)) continue;
        const i32 relation = chrGetAttitude(chr, o);
        if (relation == 0) continue;
        // Ends the search at once: the first such record wins over closer characters and over the
        // preferred one.
        if (relation == 3) return o;
        f32 score = dist2(object, o) * (relation == 1 ? 3.0f : 1.0f);
        // Being sensed weighs as much as being a hundred times closer. Bits 0x8000 and 0x1 are
        // removed before the rest go on as sense options.
        if ((senseFlags & 0x8000) && aiSenseTarget(object, o, static_cast<u32>(senseFlags) & ~0x8001u, nullptr))
            score *= 0.0001f;
        if (o == preferred) score *= 0.001f;
        // Favours the present target, so that a rival with otherwise equal factors has to be
        // closer than about 0.71 of its distance.
        if (o == chr->target.get()) score *= 0.5f;
        if (c->target.get() == object || chrIsPlayer(c)) score *= 2.0f / 3.0f;
        // A clear line helps, and a line that has been blocked for more than a second hurts. A
        // missing record or a recent change leaves the score as it is.
        if (aiPairLineClear(chr, c)) score *= 2.0f / 3.0f;
        else if (const AiPairRecord* r = aiPairRecord(chr->slot, c->slot);
                 r && (now() - (r->changeTick)) > TIME_TICKS_PER_SECOND)
            score *= 3.0f;
        if (aiBehaviourIs(c, 24) && o != chr->target.get()) score *= 50.0f;
        (void)currentSeen;
        if (!best || score < bestScore) best = o, bestScore = score;
    }
    return best;
}

// Chooses a target first when there is none or when bit 0x1 asks for it, then answers whether the
// line to it is clear. Players and the blind option always get 0.
i32 aiCanSeeTarget(ChrRecord* chr, u32 flags) {
    if ((g_aiGameOptions & AI_OPTION_BLIND) || !chr || chrIsPlayer(chr)) return 0;
    PropRecord* object = chr->obj.get();
    if (!chr->target || (flags & 0x1)) {
        PropRecord* old = chr->target.get();
        PropRecord* chosen = aiChooseStoryTarget(object, nullptr, 0);
        // With bit 0x800 a new choice must also be sensed, or the old target stays. Bits 0x800 and
        // 0x1 are taken out before the flags serve as sense options.
        if ((flags & 0x800) && chosen != old && chosen && !aiSenseTarget(object, chosen, flags & ~0x801u, nullptr)) {
            chosen = old;
            aiCheckTargetChange(object);
        }
        chr->target = chosen;
    }
    PropRecord* t = chr->target.get();
    if (!t) return 0;
    const ChrRecord* tc = chrRecordOf(t);
    // Pair records exist between characters only, so any other target goes through its own
    // visibility test.
    if (!tc) return aiTargetVisible(chr);
    return aiPairLineClear(chr, tc);
}
