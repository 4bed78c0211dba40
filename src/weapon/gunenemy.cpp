// The guns of the other characters: which fire modes are ready, the third-person gun model
// and magazines, reloads, and a fire order turned into pellets by the accuracy model (each
// pellet a hit along the shooter's line or a miss just beside the target). Out of every
// view, pellets are tested against the target's box and hurt at once.
#include "weapon/gun.h"

#include "character/chrgun.h"
#include "character/chrrecord.h"
#include "character/damage.h"
#include "core/gamesetup.h"
#include "core/geom.h"
#include "core/rand.h"
#include "core/time.h"
#include "lv/lvdesc.h"
#include "enemy/aichr.h"
#include "enemy/aigun.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "props/prop.h"
#include "sound/sound.h"
#include "weapon/gunint.h"
#include "weapon/shot.h"
#include "weapon/shotlight.h"
#include "anim/anim.h"
#include "anim/overlay.h"

#include <cmath>

namespace {

constexpr i32 GAME_MODE_STORY = 2;
constexpr u32 CHR_STATE_FAST_FIRE = 0x1000;
constexpr u32 CHR_STATE_NO_RELOAD_ANIM = 0x100;
constexpr u32 CHR_FLAG1_FIRE_ANYWAY = 0x10;
constexpr u32 SHOT_FLAGS_LOB = 0xE00, SHOT_FLAG_LOB_ARC = 0x200;
constexpr u32 ANIM_FLAG_RELOADING = 0x400;
// The cosine of about 15 degrees: gunEnemyFire turns a shot onto the target when the gun's forward
// axis lies within this angle of it.
constexpr f32 CONE_COS = 0.965f;
// The square of 2.5 units. Nearer than this the cone test is skipped, since a small sideways
// offset already makes a large angle there.
constexpr f32 CONE_MIN_DIST_SQ = 6.25f;
constexpr i32 AI_MSG_SHOT_FIRED = 2035;
constexpr i32 BONE_FIRST_HAND = 8, BONE_SECOND_HAND = 12;
// AIM_ROLLED is a mask of four bits, and having one of them set is enough to choose the hit roll
// in gunEnemyShotSpread. Bits 0x1, 0x2 and 0x800 also hold back the chance of the early shots. The
// other constants are tested one by one, in the order of the branches there.
constexpr u32 AIM_ROLLED = 0xA03, AIM_HIT = 0x400, AIM_MISS = 8;
constexpr u32 AIM_BODY = 0x80, AIM_BODY_EXACT = 0x100, AIM_EXACT = 0x40, AIM_NEAR = 0x20, AIM_SPRAY = 4,
              AIM_MISS_HARMLESS = 0x10;
constexpr f32 MIN_TARGET_DIST = 0.01f;
// The square of about 0.1 units, compared with squared distances so that no root is needed.
constexpr f32 LEAD_MATCH_SQ = 0.010000001f;
constexpr i32 SHOT_PELLETS_MAX = 16;

// Interval factors by skill band and the carried integer words, by gun.
const GunAiTuning AI_TUNING[GUN_DEF_COUNT] = {
    {2, 1, 4, {3, 4, 5}, {3, 4, 5}},          {2, 15, 15, {2, 2.5f, 3}, {6, 8, 10}},
    {1, 1, 1, {2, 3, 4}, {2, 3, 4}},          {0, 1, 1, {3, 4, 5}, {5, 6, 7}},
    {0, 1, 1, {3, 4, 5}, {5, 6, 7}},          {0, 1, 2, {1, 1, 1}, {3, 3, 3}},
    {2, 1, 2, {1, 1, 1}, {3, 3, 3}},          {2, 1, 2, {1, 1, 1}, {3, 3, 3}},
    {2, 1, 2, {1, 1, 1}, {3, 3, 3}},          {2, 1, 2, {1, 1, 1}, {3, 3, 3}},
    {0, 1, 9, {1, 1, 1}, {0, 0, 0}},          {0, 1, 9, {2, 2.5f, 4}, {2, 3, 4}},
    {2, 1, 9, {1, 1, 1}, {3, 3, 3}},          {2, 1, 2, {1, 1, 1}, {3, 3, 3}},
    {2, 1, 2, {1, 1, 1}, {3, 3, 3}},          {2, 1, 2, {1, 1, 1}, {3, 3, 3}},
    {2, 1, 2, {1, 1, 1}, {3, 3, 3}},          {2, 1, 2, {1, 1, 1}, {3, 3, 3}},
    {2, 1, 2, {1, 1, 1}, {3, 3, 3}},          {1, 1, 1, {2.5f, 3.5f, 5}, {2, 3, 4}},
    {0, 0, 0, {0, 0, 0}, {0, 0, 0}},          {0, 0, 0, {0, 0, 0}, {0, 0, 0}},
};

// The factor is about 1 / 2^32, which maps a 32-bit random word onto 0..1. Rounding to f32 can
// give exactly 1.0 for the highest words.
f32 rand01() { return static_cast<f32>(randNext() * 2.3283064e-10); }
const Vector3* asVec(const f32* p) { return reinterpret_cast<const Vector3*>(p); }
Vector3 sub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
f32 dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A unit vector; a zero vector leaves `keep` as the answer.
Vector3 unitOr(const Vector3& v, const Vector3& keep) {
    const f32 l = std::sqrt(dot(v, v));
    return l > 0.0f ? Vector3{v.x / l, v.y / l, v.z / l} : keep;
}

i32 reserve(const ChrRecord* chr, i32 type) {
    // Type 0 means no ammunition and has no reserve, so it reads as 0 rounds, like a type outside
    // the table.
    return type > 0 && type < AMMO_TYPES ? static_cast<i32>(chr->ammo[type]) : 0;
}

const ChrGunHand* handOf(const ChrRecord* chr, i32 h) { return h == 0 ? &chr->handA : &chr->handB; }

bool isCharacter(const PropRecord* p) { return p && chrRecordOf(p) != nullptr; }

// The point a shot at a character aims at: its box centre.
Vector3 aimPointOf(const PropRecord* t) {
    return {t->position[0] + t->centreOffset[0], t->position[1] + t->centreOffset[1], t->position[2] + t->centreOffset[2]};
}

bool drawnLastFrame(const PropRecord* p) {
    // The low four bits of the mask count as views. A prop flagged as not drawn is reported as
    // unseen whatever its mask says.
    return p && (p->prevViewMask & 0xfu) && !(p->flags & PROP_FLAG_NOT_DRAWN);
}

bool isPlayerProp(const PropRecord* p) {
    const ChrRecord* c = chrRecordOf(p);
    return c && chrIsPlayer(c);
}

// The skill factor applies to shots at players; characters shooting at each other get a neutral
// 1.0. It multiplies the spread, so a larger value means fewer hits.
f32 skillAccuracyAgainst(const PropRecord* t) { return isPlayerProp(t) ? gunSkillEnemyAccuracy() : 1.0f; }

}  // namespace

const GunAiTuning* gunAiTuning(i32 gun) { return gun >= 0 && gun < GUN_DEF_COUNT ? &AI_TUNING[gun] : nullptr; }

// ---- Readiness ----------------------------------------------------------------------------------

void gunEnemyFireOptions(u32 flags, const ChrRecord* chr, GunFireOptions* out) {
    if (!out) return;
    *out = GunFireOptions{};
    out->always1 = 1;
    if (!chr) return;
    // Indexed by hand, then fire mode. Entries stay false for a hand that is skipped or has no
    // gun, so the choice at the end needs no special case for them.
    bool available[2][2] = {}, press[2][2] = {}, held[2][2] = {}, reserveOk[2] = {};
    // Bit 0 of the flags leaves hand 0 out, and the answers then rest on hand 1 alone.
    for (i32 h = (flags & 1) ? 1 : 0; h < 2; ++h) {
        const ChrGunHand* hand = handOf(chr, h);
        const GunDef* g = gunDef(hand->gun);
        if (!g) continue;
        for (i32 m = 0; m < 2; ++m) {
            // Mode 1 draws on the second ammunition only if the gun has one that differs from the
            // first; otherwise both modes share the first type and its magazine. gunEnemyFire
            // repeats this test when it spends the rounds, and the two must agree.
            const bool second = m == 1 && g->ammoType2 != 0 && g->ammoType2 != g->ammoType;
            const i32 type = second ? g->ammoType2 : g->ammoType;
            const i32 mag = second ? g->magazine2 : g->magazine;
            // A magazine size of 0 means the gun feeds straight from the reserve, so the reserve
            // is what counts as loaded.
            const i32 have = mag != 0 ? (type >= 0 && type < AMMO_TYPES ? hand->loaded[type] : 0) : reserve(chr, type);
            const GunFireMode& fm = g->modes[m];
            const i32 need = fm.roundsPress;
            available[h][m] = need >= 1 && need <= have;
            // Recorded before the skip below, so that an empty gun with rounds in reserve counts
            // as needing a reload and not as out of ammunition.
            if (need >= 1 && reserve(chr, type) >= need) reserveOk[m] = true;
            if (!available[h][m]) continue;
            f32 factor;
            const i32 level = aiGunCombatLevel(chr);
            if (g_gameSetupCurrent.gameMode == GAME_MODE_STORY) {
                // Levels 1 to 5 give band 0, 6 to 10 band 1 and 11 to 15 band 2: level 7 gives 6 /
                // 5 = 1.
                i32 band = (level - 1) / 5;
                band = band < 0 ? 0 : band > 2 ? 2 : band;  // levels above 15 stay in the last band
                // The factor comes from the gun in hand 1 for both hands. Without a tuning row it
                // is 1.0, the gun's own rate.
                const GunAiTuning* t = gunAiTuning(chr->handB.gun);
                factor = t ? t->intervalFactor[band] : 1.0f;
                if (chr->handB.gun == 2) factor *= gunSkillSniperRate();
            } else {
                // Outside the story mode the factor grows evenly with the level, from 2.0 at level
                // 0 to 2.7 at level 15. The fast-fire state shortens the interval by a fifth.
                factor = static_cast<f32>(level) * 0.06666667f * 0.7f + 2.0f;
                if (chr->flags1 & CHR_STATE_FAST_FIRE) factor *= 0.8f;
            }
            // The interval is cut to whole ticks before it is scaled, and the trigger delay is
            // added unscaled. With 0.5 s, a factor of 2.5 and a delay of 6 ticks: 30 * 2.5 + 6 =
            // 81 ticks.
            const i32 pressTicks = static_cast<i32>(static_cast<f32>(static_cast<i32>(fm.pressSeconds * 60.0f)) * factor +
                                                    static_cast<f32>(fm.delayTicks));
            const i32 heldTicks = static_cast<i32>(static_cast<f32>(static_cast<i32>(fm.heldSeconds * 60.0f)) * factor +
                                                   static_cast<f32>(fm.delayTicks));
            // A mode without a projectile type is not ready to fire, yet it still counts as
            // available for noHand below.
            press[h][m] = hand->ticksSinceShot >= pressTicks && need <= have && fm.shotType != -1;
            // A held shot checks its own round count, but the loop gets here only if the gun could
            // also pay for a separate press.
            held[h][m] = hand->ticksSinceShot >= heldTicks && fm.roundsHeld <= have && fm.shotType != -1;
        }
    }
    const bool compare = !(flags & 1);
    for (i32 m = 0; m < 2; ++m) {
        const auto pick = [&](bool (&ready)[2][2]) {
            // With hand 0 not ready the answer is hand 1, even if that is not ready either, so a
            // caller must look at pressReady or heldReady before using the hand.
            if (!ready[0][m]) return 1;
            // With both hands ready, the one that has rested longer fires, which makes two guns
            // alternate: 40 ticks for hand 0 against 25 for hand 1 picks hand 0. A tie goes to
            // hand 1.
            const bool recent = compare && chr->handB.ticksSinceShot < chr->handA.ticksSinceShot;
            return ready[1][m] && !recent ? 1 : 0;
        };
        out->pressHand[m] = pick(press);
        out->heldHand[m] = pick(held);
        out->pressReady[m] = press[0][m] ? 1 : press[1][m] ? 1 : 0;
        out->heldReady[m] = held[0][m] ? 1 : held[1][m] ? 1 : 0;
        out->noHand[m] = !available[0][m] && !available[1][m] ? 1 : 0;
    }
    // Set when neither mode can be fired from a hand and the reserve cannot pay for a shot of
    // either mode, so a reload would not help.
    out->outOfAmmo = out->noHand[0] && out->noHand[1] && !reserveOk[0] && !reserveOk[1] ? 1 : 0;
}

// ---- Firing -------------------------------------------------------------------------------------

namespace {

// The shot of the current fire order, as gunEnemyFire hands it to the pellet spread.
struct EnemyShot {
    Vector3 aim;        // the chosen direction
    Vector3 target;     // the target point
};
// Shared state between the two firing functions: gunEnemyFire fills it just before it calls
// gunEnemyShotSpread. A call by another route would use the direction and point of the previous
// order.
EnemyShot s_shot;

}  // namespace

void gunEnemyFire(PropRecord* shooter, i32 handIndex, i32 mode, i32 held) {
    ChrRecord* chr = chrRecordOf(shooter);
    ChrGunHand* hand = gunChrHand(chr, handIndex);
    const GunDef* g = hand ? gunDef(hand->gun) : nullptr;
    if (!g || mode < 0 || mode > 1) return;
    const GunFireMode& m = g->modes[mode];
    const i32 targetWord = aiGunTargetWord(chr);
    // With no target set the order is dropped, unless the target word is negative: that asks for a
    // shot along the gun's own direction.
    if (chr->targetKind == 0 && targetWord >= 0) return;
    PropRecord* target = chr->target.get();
    // A person is shot at his body where he is: the remembered point is where he stood (and
    // where the guard's moves lead him), which from a hand-held gun lies outside the aiming cone
    // at close range.
    const Vector3 targetPoint =
        isCharacter(target) || (chr->targetKind != 1 && target) ? aimPointOf(target) : *asVec(chr->targetPos);
    // Leaves before any state changes, so an order on a paused tick or outside the rooms costs
    // neither time nor ammunition.
    if (shooter->room < 0 || gameTicks < 1) return;
    // The timers restart before the cone test below, so an order refused there also begins a new
    // interval.
    hand->ticksSinceShot = hand->ticksSinceShotMode1 = 0;
    // Firing time builds up here by the length of the frame; gunChrHandUpdate lets it fall again
    // once no shots are queued.
    hand->heldSeconds += gameTicksF / 60.0f;
    Vector3 aim;
    bool modelMuzzle = false;
    PropRecord* gun = hand->gunProp.get();
    if (gun && gunModelPosed(gun)) {
        gunMuzzlePoint(hand, mode);
        // The gun's forward axis, turned from its holder's frame by the gun's yaw.
        const f32* bone = gun->model->boneMatrices.get();
        // Yaw is in degrees and turns about the vertical axis. A bone axis of (0, 0, 1) at yaw 90
        // becomes (1, 0, 0), the same convention as the sine and cosine fallback in the other
        // branch.
        const f32 s = std::sin(gun->yaw * 0.017453292f), c = std::cos(gun->yaw * 0.017453292f);
        aim = {bone[8] * c + bone[10] * s, bone[9], -bone[8] * s + bone[10] * c};
        if (dot(aim, aim) > 0.0000001f) aim = unitOr(aim, aim);
        modelMuzzle = true;
    } else {
        // Without a posed model the shot starts at the character's position, but its direction is
        // measured from 80 percent of the body height: half extents of 0.9 give 1.44 units above
        // the position. If that point coincides with the target, the facing direction is used.
        const f32 height = shooter->halfExtents[1] * 2.0f;
        for (i32 k = 0; k < 3; ++k) hand->muzzle[k] = shooter->position[k];
        const Vector3 from = {shooter->position[0], shooter->position[1] + 0.8f * height, shooter->position[2]};
        aim = unitOr(sub(targetPoint, from), Vector3{std::sin(shooter->yaw * 0.017453292f), 0.0f,
                                                      std::cos(shooter->yaw * 0.017453292f)});
    }
    const Vector3 muzzle = *asVec(hand->muzzle);
    const Vector3 toTarget = sub(targetPoint, muzzle);
    const Vector3 toUnit = unitOr(toTarget, aim);
    const u32 typeFlags = shotTypeFlags(m.shotType);
    // Outside the cone and at least 2.5 units away, or with a negative target word, the shot keeps
    // the gun's own direction. It is then fired only for a lobbed type, for a character flagged to
    // fire anyway, or for the negative word. In the remaining cases it is turned straight at the
    // target.
    if ((dot(aim, toUnit) <= CONE_COS && dot(toTarget, toTarget) >= CONE_MIN_DIST_SQ) || targetWord < 0) {
        if (!(typeFlags & SHOT_FLAGS_LOB) && !(chr->flags1 & CHR_FLAG1_FIRE_ANYWAY) && targetWord >= 0) return;
    } else {
        aim = toUnit;
    }
    // Passed on before the lob elevation goes in, so the character's aim does not follow the
    // raised arc.
    aiGunSetAimDirection(chr, &aim);
    // The elevation replaces the vertical part, so the vector is no longer of unit length;
    // gunEnemyShotSpread normalises each pellet it spawns.
    if ((typeFlags & SHOT_FLAGS_LOB) && target) aim.y = gunLobElevation(shooter, target, m.shotType);
    s_shot.aim = aim;
    s_shot.target = targetPoint;
    const bool second = mode == 1 && g->ammoType2 != 0 && g->ammoType2 != g->ammoType;
    // Rounds are paid once per order, not per pellet, and before the spread decides whether
    // anything hits.
    gunSpendShot(chr, hand, nullptr, second ? g->ammoType2 : g->ammoType, held ? m.roundsHeld : m.roundsPress);
    // Shot type 5 leaves as two pellets whatever the row of the gun says.
    const i32 pellets = m.shotType == 5 ? 2 : m.pellets;
    const ChrRecord* tc = chrRecordOf(target);
    // The shortcut without projectiles needs two characters that are not players, neither of them
    // drawn last frame. A player on either side gets real projectiles.
    const bool offscreen = tc && !chrIsPlayer(chr) && !chrIsPlayer(tc) && !drawnLastFrame(shooter) &&
                           !drawnLastFrame(target);
    gunEnemyShotSpread(shooter, hand, mode, pellets, offscreen ? 1 : 0);
    aiSendMessage(shooter, AI_MSG_SHOT_FIRED, nullptr, 0);
    gunPlayFireSound(hand, mode, asVec(shooter->position), held);
    // Smoke needs a real muzzle, so the fallback start point at the character's position makes
    // none.
    if (modelMuzzle && g->muzzleKind != -1)
        shotGunSmoke(0xffffu, &muzzle, &aim, g->muzzleSize, g->muzzleKind, (g->flags & 0x1000u) ? 1 : 0);
    const ChrSpawnDef* def = static_cast<const ChrSpawnDef*>(chr->def.get());
    if (def && (def->w[15] & 0x80u) && !(g->flags & GUN_FLAG_SINGLE_ACTION)) chrPostNoise(shooter, 1, g->noiseRadius);
    const HeldWeapon* row = heldWeapon(chr->weapon);
    if (const i32 anim = gunRecoilAnim(row, chr); anim > 0)
        gunPlayRecoil(shooter, anim, row->recoilBlend < 0.0001f ? 0.08f : row->recoilBlend);
}

void gunEnemyShotSpread(PropRecord* shooter, ChrGunHand* hand, i32 mode, i32 pellets, i32 offscreen) {
    ChrRecord* chr = chrRecordOf(shooter);
    const GunDef* g = hand ? gunDef(hand->gun) : nullptr;
    if (!chr || !g || mode < 0 || mode > 1) return;
    const GunFireMode& m = g->modes[mode];
    // The limit holds for the whole order, before the pellets are divided into hits and misses.
    if (pellets > SHOT_PELLETS_MAX) pellets = SHOT_PELLETS_MAX;
    PropRecord* t = chr->target.get();
    // Starts as a plain spray with no parameter, which stands if chrGetAimRecord writes nothing.
    u32 kind = AIM_SPRAY;
    f32 param = 0.0f;
    AiShotRecord* record = chrGetAimRecord(shooter, &kind, &param);
    const Vector3 muzzle = *asVec(hand->muzzle);
    Vector3 targetDir = s_shot.aim;
    f32 d = 1.0f, sizeH = 0.0f, sizeV = 0.0f;
    // Aimed fire needs a character as target, target kind 1 and a target word that is not
    // negative; otherwise the pellets spray along the direction from gunEnemyFire.
    bool spray = !isCharacter(t) || chr->targetKind != 1 || aiGunTargetWord(chr) < 0;
    Vector3 lead = {0, 0, 0};
    if (!spray) {
        const Vector3 tp = *asVec(t->position);
        const Vector3 sp = *asVec(shooter->position);
        d = std::sqrt(dot(sub(tp, sp), sub(tp, sp)));
        // Keeps the divisions by the distance below finite when the two stand on the same spot.
        if (d < MIN_TARGET_DIST) d = MIN_TARGET_DIST;
        const f32 radius = t->halfExtents[0] > t->halfExtents[2] ? t->halfExtents[0] : t->halfExtents[2];
        // Sizes are divided by the distance, giving tangents that can be added to a unit
        // direction: a radius of 0.4 at 10 units gives 0.4 * 1.3 / 10 = 0.052. They become the
        // smallest offsets of the miss group.
        sizeH = radius * 1.3f / d;
        sizeV = t->halfExtents[1] / d;
        const f32 speed = m.speed * 60.0f;
        // Zero for a shot that is resolved at once, and for a speed of 0, which would otherwise
        // divide by zero.
        const f32 flight = offscreen || speed == 0.0f ? 0.0f : d / speed;
        // Leads the target by its movement per tick. At 2 units per tick and a distance of 12 the
        // flight takes 0.1 s, or 6 ticks; a target moving 0.05 per tick is led by 0.3 units.
        for (i32 k = 0; k < 3; ++k) (&lead.x)[k] = flight * 60.0f * t->moveVelocity[k];
        const Vector3 remembered = *asVec(chr->targetPos);
        const Vector3 now = sub(remembered, tp), before = sub(remembered, *asVec(t->prevPosition));
        // The remembered point must lie within about 0.1 units of where the target is now or was
        // before its last move. If it matches neither, the shooter no longer knows where the
        // target is, and he sprays.
        if (dot(now, now) > LEAD_MATCH_SQ && dot(before, before) > LEAD_MATCH_SQ) spray = true;
        const Vector3 aimAt = aimPointOf(t);
        targetDir = unitOr(Vector3{aimAt.x + lead.x - muzzle.x, aimAt.y + lead.y - muzzle.y, aimAt.z + lead.z - muzzle.z},
                           s_shot.aim);
    }
    if (spray) {
        // Nothing is simulated for an unseen spray, though gunEnemyFire has already spent its
        // rounds.
        if (offscreen) return;
        kind = AIM_SPRAY;
    }
    // A group of pellets sharing a direction and an offset range from min to min + width. The hit
    // roll can make two groups, hits and misses; the other kinds make one.
    struct Entry {
        i32 pellets;
        u32 kind;
        f32 min[2], width[2];
        Vector3 dir;
        bool harmless;
    } entries[2];
    i32 count = 0;
    const f32 skill = skillAccuracyAgainst(t);
    if (kind & AIM_ROLLED) {
        // The width of the spread at the target's distance. Accuracy 1, pattern spread 0.05,
        // distance 10 and skill 1 give 1.5 units; a radius of 0.4 then makes q = 0.292 / 1.5,
        // about 0.19.
        const f32 s = chrGetAccuracy(shooter) * m.patternSpread * d * 3.0f * skill;
        const f32 radius = t ? (t->halfExtents[0] > t->halfExtents[2] ? t->halfExtents[0] : t->halfExtents[2]) : 0.0f;
        const f32 q = s > 0.0f ? radius * 0.73f / s : 1.0f;
        const f32 quality = aiGunAimQuality(chr);
        // Aim quality up to 0.25 gives no chance, and the rest is stretched so that quality 1
        // gives the full q. The result may pass 1, and then the roll below hits for practically
        // every pellet.
        f32 p = quality >= 0.25f ? (quality - 0.25f) * q * 1.3333334f : 0.0f;
        const i32 shots = record ? record->shots : 0;
        // The chance grows with the seconds since the first recorded shot: with a parameter of 2,
        // half a second leaves a quarter of it. Before a first shot is recorded the time is 0, so
        // the opening order misses.
        if ((kind & 1) && param > 0.0f) {
            const f32 since = record && record->firstShotTick >= 0
                                  ? static_cast<f32>(gameLevelTicks - static_cast<u32>(record->firstShotTick)) / 60.0f
                                  : 0.0f;
            if (since <= param) p *= since / param;
        }
        // The same ramp, counted in pellets already recorded instead of seconds.
        if ((kind & 2) && param > 0.0f && static_cast<f32>(shots) <= param) p *= static_cast<f32>(shots) / param;
        i32 hits = 0;
        for (i32 i = 0; i < pellets; ++i) {
            f32 pi = p;
            // The first pellets up to the parameter miss outright. Adding i lets the limit fall in
            // the middle of one order.
            if ((kind & 0x800) && static_cast<f32>(shots + i) < param) pi = 0.0f;
            if (rand01() < pi) ++hits;
        }
        // Hits follow the direction from gunEnemyFire, with offsets of up to 0.3 units at the
        // target's distance.
        if (hits > 0) entries[count++] = {hits, AIM_HIT, {0, 0}, {0.3f / d, 0.3f / d}, s_shot.aim, false};
        if (pellets - hits > 0)
            entries[count++] = {pellets - hits, AIM_MISS, {sizeH, sizeV}, {m.patternSpread, m.patternSpread}, targetDir,
                                offscreen != 0};
    } else {
        Entry e = {pellets, kind, {0, 0}, {0, 0}, targetDir, false};
        if (kind & (AIM_BODY | AIM_BODY_EXACT)) {
            // Both body kinds aim at the box centre plus the lead, or at the point from
            // gunEnemyFire without a target. The exact one has no spread, so its pellets share one
            // line.
            const Vector3 at = t ? aimPointOf(t) : s_shot.target;
            e.dir = unitOr(Vector3{at.x + lead.x - muzzle.x, at.y + lead.y - muzzle.y, at.z + lead.z - muzzle.z}, targetDir);
            const f32 w = (kind & AIM_BODY_EXACT) ? 0.0f : m.patternSpread;
            e.width[0] = e.width[1] = w;
        } else if (kind & AIM_HIT) {
            e.dir = s_shot.aim, e.width[0] = e.width[1] = 0.3f / d;
        } else if (kind & AIM_EXACT) {
        } else if (kind & AIM_NEAR) {
            // Up to 0.3 units of offset about the led direction. The exact kind in the branch
            // before leaves the offsets at zero.
            e.width[0] = e.width[1] = 0.3f / d;
        } else if (kind & (AIM_MISS | AIM_MISS_HARMLESS)) {
            e.min[0] = sizeH, e.min[1] = sizeV, e.width[0] = e.width[1] = m.patternSpread;
            e.harmless = (kind & AIM_MISS_HARMLESS) || offscreen;
        } else {  // spray
            // The distance is not part of this width, so a spray opens at a fixed angle, with the
            // second offset half as wide as the first.
            const f32 w = chrGetAccuracy(shooter) * m.patternSpread * 3.0f * skill;
            e.dir = s_shot.aim, e.width[0] = w, e.width[1] = w * 0.5f;
        }
        entries[count++] = e;
    }
    for (i32 n = 0; n < count; ++n) {
        const Entry& e = entries[n];
        // A level axis at right angles to the direction. A vertical direction has none, so the X
        // axis stands in; the cross product below then completes the pair.
        const Vector3 horiz = unitOr(Vector3{-e.dir.z, 0.0f, e.dir.x}, Vector3{1, 0, 0});
        const Vector3 second = {horiz.y * e.dir.z - horiz.z * e.dir.y, horiz.z * e.dir.x - horiz.x * e.dir.z,
                                horiz.x * e.dir.y - horiz.y * e.dir.x};
        for (i32 i = 0; i < e.pellets; ++i) {
            f32 angle = rand01() * 60.0f + 80.0f;
            if (randNext() & 1) angle = -angle;
            const f32 rad = angle * 0.017453292f;
            const f32 o1 = e.min[0] + rand01() * e.width[0];
            const f32 o2 = e.min[1] + rand01() * e.width[1];
            const f32 sn = sineTableSin(rad), cs = sineTableSin(rad + 1.5707964f);
            Vector3 dir = {e.dir.x + o1 * sn * second.x + o2 * cs * horiz.x, e.dir.y + o1 * sn * second.y + o2 * cs * horiz.y,
                           e.dir.z + o1 * sn * second.z + o2 * cs * horiz.z};
            if (!offscreen) {
                dir = unitOr(dir, e.dir);
                // The pellet index goes along with each spawn. The result may be null, so it is
                // tested before its flags are touched.
                ProjectileRecord* r = gunSpawnShot(shooter, hand, nullptr, mode, &dir, 2, chr, i);
                if (r && e.harmless) r->flags |= SHOT_FLAG_PASS_CHRS;
            } else if (!e.harmless && t) {
                // Out of view the pellet is tested against this one box and nothing else, and a
                // harmless pellet skips even that.
                const Vector3 centre = aimPointOf(t);
                const Vector3 mn = {centre.x - t->halfExtents[0], centre.y - t->halfExtents[1], centre.z - t->halfExtents[2]};
                const Vector3 mx = {centre.x + t->halfExtents[0], centre.y + t->halfExtents[1], centre.z + t->halfExtents[2]};
                Vector3 hit, normal;
                if (geomRayAabbEntry(&muzzle, &dir, &mn, &mx, &hit, &normal)) {
                    DamageRecord rec;
                    damageInit(&rec);
                    rec.victim = t;
                    rec.attacker = shooter;
                    rec.source = shooter;
                    rec.originType = rec.projType = m.shotType;
                    rec.damageType = m.damageType;
                    // Points at the target's own position, not at the entry point found on the
                    // box.
                    rec.hitPos = reinterpret_cast<Vector3*>(t->position);
                    rec.hitClass = 2;
                    damageApplyWithFalloff(&rec);
                }
            }
            // Counted for each pellet, hit or miss, after the chance was worked out, so the ramps
            // above see these shots from the next order on. The first tick is set once, while it
            // still holds -1.
            if (record) {
                if (record->firstShotTick == -1) record->firstShotTick = static_cast<i32>(gameLevelTicks);
                ++record->shots;
            }
        }
    }
}

f32 gunLobElevation(PropRecord* from, PropRecord* to, i32 shotType) {
    if (!from || !to) return 0.0f;
    const Vector3 d = sub(*asVec(to->position), *asVec(from->position));
    const f32 dist = std::sqrt(dot(d, d));
    // The elevation rises evenly with the distance between 6.8 and 35 units: at 20 units, (36 -
    // 6.8) * 0.0581 - 0.1 is about 1.6. Outside that range, or without the arc flag, it is 0 and
    // the caller's shot leaves level.
    if ((shotTypeFlags(shotType) & SHOT_FLAG_LOB_ARC) && dist > 6.8f && dist < 35.0f)
        return (dist * 1.8f - 6.8f) * 0.058139533f - 0.1f;
    return 0.0f;
}

// ---- Upkeep and reloads -------------------------------------------------------------------------

void gunChrHandUpdate(PropRecord* chrProp, i32 handIndex) {
    ChrRecord* chr = chrRecordOf(chrProp);
    ChrGunHand* hand = gunChrHand(chr, handIndex);
    if (!hand) return;
    hand->owner = chr;
    if (aiGunShotsQueued(chr) == 0 && hand->heldSeconds > 0.0f) {
        if (hand->ticksSinceShot < 6) {
            hand->heldSeconds = 0.0f;
        } else {
            // Each second without queued shots takes off 0.1, and the result is held within 0..1.
            hand->heldSeconds -= static_cast<f32>(gameTicks) / 600.0f;
            hand->heldSeconds = hand->heldSeconds < 0.0f ? 0.0f : hand->heldSeconds > 1.0f ? 1.0f : hand->heldSeconds;
        }
    }
    gunHandTick(hand);
    const i32 want = heldWeaponGun(chr->weapon, handIndex);
    // The hand follows the selected weapon here: whatever changed chr->weapon, the next update
    // swaps gun, model and rounds together.
    if (want != hand->gun) {
        if (PropRecord* old = hand->gunProp.get()) propFree(old);
        hand->gunProp = nullptr;
        // Must come before the new gun is assigned, while hand->gun still names the one being put
        // away.
        gunUnload(chr, hand);
        hand->gun = want;
        chr->weapon2 = chr->weapon;
        const GunDef* g = gunDef(want);
        if (g && g->tpModel >= 0) {
            PropRecord* model = propCreate(g->tpModel, chrProp->position, nullptr, 0, 0);
            // A full pool leaves the hand with its gun and no model: the muzzle falls back to
            // the character's reference point.
            if (model) {
                model->heldWeapon = want;
                if (chrProp->model) propAttach(model, chrProp->model, handIndex == 0 ? BONE_FIRST_HAND : BONE_SECOND_HAND,
                                                handIndex == 0 ? 2u : 1u);
                for (i32 k = 0; k < 3; ++k) model->position[k] = chrProp->position[k];
                hand->gunProp = model;
            }
        }
        // Loads the new gun from the reserve even if it has no model, since firing depends on the
        // rounds and not on the prop.
        if (g) gunReloadTransfer(hand, chr);
    }
    if (PropRecord* model = hand->gunProp.get()) model->flags |= 1u;
}

u32 gunChrReload(ChrRecord* chr, i32 playAnim) {
    if (!chr || chr->weapon == 0) return 0;
    if (g_gameSetupCurrent.gameMode == GAME_MODE_STORY) {
        // In the story mode the rounds of the hand-1 gun are granted before the transfer, so a
        // character whose reserve is empty can still reload.
        if (const GunDef* g = gunDef(heldWeaponGun(chr->weapon, 1))) {
            gunAddAmmo(chr, g->ammoType, g->giveRounds);
            gunAddAmmo(chr, g->ammoType2, g->giveRounds2);
        }
    }
    i32 moved = 0;
    for (ChrGunHand* hand : {&chr->handA, &chr->handB})
        if (hand->gun >= 0) moved += gunReloadTransfer(hand, chr);
    // The result tells whether a round moved in either hand; full magazines or an empty reserve
    // give 0 and start no animation.
    if (moved <= 0) return 0;
    PropRecord* o = chr->obj.get();
    // A reload animation that is already running is left alone instead of being started again.
    if (playAnim && !(o && animAnyTrackHasFlags(o, ANIM_FLAG_RELOADING, 0))) gunChrReloadAnim(chr);
    return 1;
}

i32 gunChrReloadAnim(ChrRecord* chr) {
    if (!chr || (chr->flags1 & CHR_STATE_NO_RELOAD_ANIM)) return -1;
    const i32 gun = heldWeaponGun(chr->weapon, 1);
    const GunDef* g = gunDef(gun);
    PropRecord* o = chr->obj.get();
    if (!g || !o) return -1;
    // The sound comes before the animation checks, so a gun without a reload animation is still
    // heard. Its time is turned from seconds into ticks: 0.5 becomes 30.
    if (g->reloadSound >= 0)
        gunSoundAt(g->reloadSound, asVec(o->position), static_cast<i32>(g->reloadSoundAt * 60.0f), 0.0f, 1.0f);
    const i32 anim = g->reloadAnim;
    if (anim < 0) return -1;
    if (anim > 0 && o->model) {
        f32 speed = gunReloadAnimSpeed(gun);
        // Others than players reload at a random 0.7 to 1.0 of the speed, so a group does not move
        // in step.
        if (!chrIsPlayer(chr)) speed *= 0.7f + 0.3f * rand01();
        animPlayOverlayMasked(o->model, anim, 0.4f, 0.2f * speed);
        animOverlaySetSpeed(o->model, speed);
    }
    return anim;
}

void gunLateTick() {
    ChrRecord* records = chrRecords();
    if (!records) return;
    const i32 n = chrRecordCount();
    // Starts after the player count, which relies on the players holding the first records.
    // Records without an object are passed over.
    for (i32 i = playerGetCount(); i < n; ++i)
        if (records[i].obj) aiWeaponUpdate(&records[i]);
}
