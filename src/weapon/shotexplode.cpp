// Explosions: the kind table, the blast (sound, flash, bursts by kind, shake and rumble of the
// players near it, the AI alert) and the lasting record whose update spreads the damage in
// waves; and the helpers that make thrown devices and grenades explode.
#include "weapon/shot.h"

#include <cmath>

#include "camera/camera.h"
#include "character/chrrecord.h"
#include "character/damage.h"
#include "core/gamesetup.h"
#include "core/rand.h"
#include "enemy/aicore.h"
#include "fx/chrfx.h"
#include "fx/decal.h"
#include "fx/fxemitter.h"
#include "fx/fxgen.h"
#include "fx/fxobj.h"
#include "lv/lv.h"
#include "player/player.h"
#include "props/prop.h"
#include "props/propdebris.h"
#include "sound/sound.h"
#include "weapon/shotexplode.h"
#include "weapon/shotlight.h"
#include "world/floor.h"

// Indexed by the kind passed to shotExplode. The fireball rows matter only to kinds that fall to
// the default case in burst; a kind with a case of its own ignores them. EXPLOSION_INSTANT kinds
// leave no record behind, so they spread no damage through shotUpdateExplosion.
const ExplosionKind explosionKinds[EXPLOSION_KINDS] = {
    /* 0 */ {1, -1, 3.3f, 5.4f, 5.5f, 0},
    /* 1 */ {3, 8, 2.5f, 3.5f, 2, 0},
    /* 2 */ {1, 10, 4, 3.75f, 4, 0},
    /* 3 */ {12, 13, 1.5f, 4.7f, 5, 0},
    /* 4 */ {1, 8, 10, 10, 10, 0},
    /* 5 */ {14, 15, 1.2f, 2.2f, 2, 0},
    /* 6 */ {3, 8, 10, 6, 6, 0},
    /* 7 */ {3, 8, 3, 3, 3, 0},
    /* 8 */ {16, -1, 10, 6, 6, 0},
    /* 9 */ {17, 18, 2, 2.5f, 1.5f, 0},
    /* 10 */ {-1, -1, 10, 6, 25, 0},
    /* 11 */ {-1, -1, 0, 0, 0, EXPLOSION_INSTANT},
    /* 12 */ {-1, -1, 0, 0, 0, EXPLOSION_INSTANT},
    /* 13 */ {-1, -1, 0, 0, 0, EXPLOSION_INSTANT},
    /* 14 */ {-1, -1, 10, 6, 25, 0},
    /* 15 */ {-1, -1, 10, 6, 25, 0},
    /* 16 */ {1, -1, 40, 10, 10, 0},
    /* 17 */ {1, -1, 40, 10, 10, 0},
    /* 18 */ {1, -1, 40, 10, 10, 0},
    /* 19 */ {-1, -1, 0, 0, 0, EXPLOSION_INSTANT},
    /* 20 */ {-1, -1, 10, 6, 5, 0},
    /* 21 */ {-1, -1, 0, 0, 0, EXPLOSION_INSTANT},
    /* 22 */ {-1, -1, 10, 6, 6, 0},
    /* 23 */ {-1, 8, 0.5f, 1, 1, 0},
    /* 24 */ {-1, -1, 0, 0, 0, EXPLOSION_INSTANT},
    /* 25 */ {-1, -1, 0, 0, 100, EXPLOSION_INSTANT},
};

namespace {

constexpr f32 EXPLOSION_LIFE = 2.1f;
constexpr i32 SOUND_BLAST_FIRST = 2800;
constexpr i32 SPARK_SPRITE = 237;
// Close to the lowest float, so a floor test against it is not met by effects inside the level.
constexpr f32 NO_FLOOR = -3.4e38f;
constexpr u32 EMITTER_ALWAYS_VISIBLE = 0x1000;

i32 s_explodeCalls;

Vector3 add(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 scale(const Vector3& a, f32 k) { return {a.x * k, a.y * k, a.z * k}; }
f32 dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Scales a 32-bit random value by 2 to the power -32: 0x80000000 becomes 0.5. The largest values
// round up to exactly 1.
f32 rand01() { return static_cast<f32>(randNext()) * (1.0f / 4294967296.0f); }
f32 randSigned() { return rand01() * 2.0f - 1.0f; }

Vector3 normalised(Vector3 v) {
    const f32 l2 = dot(v, v);
    // A vector too short to give a reliable direction comes back unchanged, so the result is not
    // sure to have unit length.
    return l2 > 1e-7f ? scale(v, 1.0f / std::sqrt(l2)) : v;
}

u32 burstFlags() { return lvGetNumPlayers() != 1 ? FXF_ROOMS : 0; }

Vector3 viewDirection() {
    // Prefers the current player's view and falls back to the current camera, then to +Z when
    // there is neither.
    const CameraRecord* cam = currentPlayer && currentPlayer->view ? currentPlayer->view.get() : currentCamera;
    return cam ? cam->lookDirection : Vector3{0, 0, 1};
}

void sparkBurst(const Vector3& v, const Vector3& at, u32 flags, f32 floor, i32 count, u32 colour) {
    fxObjCreateType9(nullptr, 96, SPARK_SPRITE, flags, 0, &v, &at, 0.03f, floor, count, 3.0f, colour);
}

f32 blastShake(f32 q);

void playerShakes(const Vector3& at, f32 radius) {
    const f32 r2 = radius * radius;
    for (i32 i = 0; i < playerGetCount(); ++i) {
        PlayerRecord* p = playerGet(i);
        if (!p || !p->view || (p->moveMode & PLAYER_MOVE_REMOTE)) continue;
        const Vector3 d = add(p->view->position, scale(at, -1.0f));
        const f32 d2 = dot(d, d);
        // The strict test also drops everyone when the radius is 0, so the division below never
        // sees a zero r2.
        if (!(d2 < r2)) continue;
        // A fraction of squared distance: at half the radius q is 0.25, and the shake arguments
        // become 0.95, 0.6 and 0.075.
        const f32 q = d2 / r2;
        playerShakeCamera(p, blastShake(q), 0.8f - 0.8f * q, 0.1f - 0.1f * q);
        p->rumble = 2.75f;
        // The cap of 0.9 holds up to q of 0.3; beyond it the value falls, to 0.7 at q of 0.5.
        p->rumbleDecay = std::fmin(0.9f, 1.2f - q);
    }
}

void spawnWith(i32 n, const Vector3& at, const Vector3& along) { shotSpawnEmitter(n, &at, &along); }

void setRange(f32 a, f32 b) { fxEmitterSetRange(a, b); }

// Spawns the visible part of kind k at r->pos along U. It runs before shotExplode decides whether
// to keep the record, so instant kinds get their burst too. X may be null, and the cases that use
// it check for that.
void burst(i32 k, ProjectileRecord* r, const Vector3& U, PropRecord* X) {
    const Vector3& pos = r->pos;
    const Vector3 up = {0, 1, 0};
    // A setting goes to the emitter just spawned; a spawn that made nothing takes none.
    auto spawned = [](i32 n, const Vector3& at, const Vector3& along) {
        return shotSpawnEmitter(n, &at, &along) != 0 && fxEmitterCurrent() != nullptr;
    };
    switch (k) {
    case 6:
        if (spawned(30, pos, U)) { setRange(0.5f, 0.25f); fxEmitterSetScale(2.0f); }
        if (spawned(29, pos, U)) { setRange(0.5f, 0.25f); fxEmitterSetScale(2.0f); }
        break;
    case 10:
    case 11:
        spawnWith(1, pos, U);
        spawnWith(3, pos, U);
        if (spawned(2, pos, U)) fxEmitterSetValueB(0.3f);
        break;
    case 12:
        spawnWith(6, pos, up);
        spawnWith(4, pos, U);
        spawnWith(5, pos, U);
        break;
    case 13:
        spawnWith(11, pos, U);
        if (spawned(13, pos, U)) fxEmitterSetValueB(0.1f);
        break;
    case 14: {
        const Vector3 V = viewDirection();
        for (i32 i = 0; i < 5; ++i) {
            Vector3 q = {randSigned(), randSigned(), randSigned()};
            // Takes away nine tenths of the part along the view direction, so the streaks spread
            // across the screen rather than at the viewer; the next line tilts them upwards.
            q = add(q, scale(V, -0.9f * dot(q, V)));
            q.y += 0.5f;
            q = normalised(q);
            // About four in five are template 23, the rest 22.
            spawnWith(rand01() <= 0.8f ? 23 : 22, pos, q);
        }
        spawnWith(20, pos, U);
        spawnWith(21, pos, U);
        break;
    }
    case 15: {
        // Tilts the direction slightly upwards: (1, 0, 0) becomes about (0.98, 0, 0) plus 0.196 in
        // y.
        const Vector3 U2 = normalised(add(U, {0, 0.2f, 0}));
        spawnWith(28, {pos.x, pos.y - 0.3f, pos.z}, U2);
        spawnWith(28, {pos.x, pos.y + 0.3f, pos.z}, U2);
        spawnWith(27, pos, U2);
        spawnWith(26, pos, U2);
        ChrRecord* chrs = chrRecords();
        for (i32 i = 0; chrs && i < chrRecordCount(); ++i) {
            ChrRecord& c = chrs[i];
            PropRecord* o = c.obj.get();
            if (!o || !c.def) continue;
            const Vector3 d = {o->position[0] - pos.x, o->position[1] - pos.y, o->position[2] - pos.z};
            // Compares squared distance, so characters within about 5.5 units catch fire. Slots
            // without an object or a definition were skipped above.
            if (dot(d, d) < 30.0f) fxChrIgniteFull(c.fxBlock, nullptr);
        }
        shotExplosionSparks(&U2, &pos);
        break;
    }
    case 16:
        spawnWith(31, pos, U);
        spawnWith(30, pos, U);
        spawnWith(29, pos, U);
        sparkBurst(scale(U, 0.375f), pos, 0, NO_FLOOR, 32, 0x7f7f7f7f);
        break;
    case 17:
        for (i32 n : {31, 30, 29})
            if (spawned(n, pos, U) && X) fxEmitterSetRoom(X->room, nullptr);
        sparkBurst(scale(U, 0.125f), pos, 0, NO_FLOOR, 32, 0x7f7f7f7f);
        // Makes shotUpdateExplosion return before damageArea, so the record lives out its time
        // without hurting anyone.
        r->flags |= SHOT_FLAG_HARMLESS;
        break;
    case 18:
        spawnWith(32, pos, U);
        spawnWith(34, pos, U);
        spawnWith(33, pos, U);
        sparkBurst(scale(U, 12.5f), pos, FXF_FLOOR, NO_FLOOR, 32, 0x7f7f7f7f);
        break;
    case 19:
        spawnWith(35, pos, U);
        break;
    case 20: {
        const Vector3 V = viewDirection();
        for (i32 i = 0; i < 10; ++i) {
            Vector3 q = {randSigned(), randSigned(), randSigned()};
            // The opposite of kind 14: the part along the view direction is added again, which
            // doubles it and stretches the spread along the line of sight.
            q = normalised(add(add(q, scale(V, dot(q, V))), {0, 0.3f, 0}));
            spawnWith(24, pos, q);
        }
        spawnWith(25, pos, U);
        break;
    }
    case 21:
        spawnWith(9, pos, up);
        spawnWith(7, pos, U);
        spawnWith(8, pos, U);
        break;
    case 22:
        shotSpawnEmitter(30, &pos, &U, EMITTER_ALWAYS_VISIBLE);
        shotSpawnEmitter(29, &pos, &U, EMITTER_ALWAYS_VISIBLE);
        sparkBurst(U, pos, FXF_FLOOR, X ? X->position[1] : NO_FLOOR, 70, 0x7f1d2632);
        break;
    case 24:
        // The exact comparison picks 37 for a normal pointing straight up and for the default (0,
        // 1, 0) used without a normal; other directions get 38.
        spawnWith(U.y == 1.0f ? 37 : 38, pos, U);
        break;
    case 25:
        if (spawned(31, pos, U)) setRange(2.0f, 4.0f);
        if (spawned(30, pos, U)) setRange(4.0f, 4.0f);
        if (spawned(29, pos, U)) setRange(4.0f, 4.0f);
        break;
    default: {
        const ExplosionKind& e = explosionKinds[k];
        // A negative row means no fireball in that slot. The row's cloud field picks which of the
        // two effect objects is created.
        for (i32 row : {e.fireballA, e.fireballB}) {
            if (row < 0 || row >= FX_BLAST_ROWS) continue;
            if (fxBlastRows[row].cloud) fxObjCreateType27(nullptr, row, &pos);
            else fxObjCreateType26(nullptr, row, &pos);
        }
        break;
    }
    }
}

f32 blastShake(f32 q) { return 1.2f - q; }

}  // namespace

i32 shotExplodeCallsForTests() { return s_explodeCalls; }

ProjectileRecord* shotExplode(i32 k, i32 causeType, const Vector3* P, const Vector3* N, PropRecord* O, PropRecord* X) {
    // Counted before the checks, so rejected calls are included.
    ++s_explodeCalls;
    // A kind outside the table makes nothing.
    if (k < 0 || k >= EXPLOSION_KINDS || !P || !shotPool) return nullptr;
    ProjectileRecord* r = shotAlloc(SHOT_TYPE_EXPLOSION);
    r->kind = k;
    r->causeType = causeType;
    // Picks one of six neighbouring sounds, 2800 to 2805.
    const i32 sound = SOUND_BLAST_FIRST + static_cast<i32>(randNext() % 6);
    shotNoteSound(sound);
    soundPlayAt(sound, P);
    f32 light[3];
    shotTypeLightColour(SHOT_TYPE_EXPLOSION, light);
    u32 colour = 0x80u << 24;
    // Channel 0 goes into the lowest byte and 1.0 maps to 0x80: light (1, 0.5, 0.25) gives
    // 0x80204080 with the alpha byte. The mask keeps a channel from spilling into the next one.
    for (i32 c = 0; c < 3; ++c) colour |= (static_cast<u32>(static_cast<i32>(light[c] * 128.0f)) & 0xff) << (8 * c);
    shotAddFlash(P, colour);
    Vector3 U = {0, 1, 0};
    if (N) {
        // Lifts the centre 0.1 off the surface along the normal, which then also becomes the burst
        // direction; without a normal both fall back to P and straight up.
        r->pos = add(*P, scale(*N, 0.1f));
        U = *N;
    } else {
        r->pos = *P;
    }
    r->hitObject = X;
    r->ownerChr = nullptr;
    r->ownerObj = r->sourceObj = O;
    if (O && O->type == PROP_TYPE_CHR) r->ownerChr = chrRecordOf(O);
    if (X && g_gameSetupCurrent.gameMode == 2) aiNoteShooter(X->handle);
    // Has to come before the instant check, because it reads the record's position and that check
    // frees the record.
    burst(k, r, U, X);
    playerShakes(r->pos, explosionKinds[k].shakeRadius);
    // A null result is therefore normal for these kinds and does not mean that the explosion
    // failed. They also skip the near-miss, prop and alert calls below.
    if (explosionKinds[k].flags & EXPLOSION_INSTANT) {
        shotFree(r);
        return nullptr;
    }
    shotNearMissHere(r);
    // The hook takes the radius squared, and the point as given rather than the lifted one.
    propExplosionHook(P, explosionKinds[k].radius * explosionKinds[k].radius);
    shotExplosionAlert(r);
    return r;
}

void shotUpdateExplosion(ProjectileRecord* r) {
    if (!r) return;
    if (r->age > EXPLOSION_LIFE) {
        shotFree(r);
        return;
    }
    // Such a record does nothing but wait for the age check above to free it. The kind test also
    // guards the table index.
    if ((r->flags & SHOT_FLAG_HARMLESS) || r->kind < 0 || r->kind >= EXPLOSION_KINDS) return;
    const ExplosionKind& e = explosionKinds[r->kind];
    DamageRecord d;
    damageInit(&d);
    d.victim = r->hitObject;
    d.attacker = r->sourceObj;
    // The damage is said to come from the object that was hit, or from the shooter's object when
    // there was none.
    d.source = r->hitObject ? r->hitObject : r->sourceObj;
    d.shooterRef = 0;
    d.shooterChr = r->ownerChr;
    d.originType = r->causeType;
    d.projType = SHOT_TYPE_EXPLOSION;
    d.hitPos = &r->pos;
    d.distance = e.radius;
    d.power = e.amount;
    d.amount = e.amount;
    if (r->kind == 5) {
        d.effectA = 0.85f;
        d.effectB = 4.0f;
    }
    // damageStep lives in the record and is passed by address, so progress through the waves
    // carries over from frame to frame along with the age.
    damageArea(&r->damageStep, &d, r->age);
}

void shotDetonateThrown(ProjectileRecord* r, const Vector3* position) {
    if (!r || !position) return;
    // Kind 6 is the default; type 19 uses kind 4, and type 15 uses kind 8 after its own device
    // burst.
    i32 kind = 6;
    if (r->type == 19) kind = 4;
    if (r->type == 15) {
        kind = 8;
        shotDeviceBurst(r, position);
    }
    shotExplode(kind, r->type, position, &r->stuckLocal[0], r->sourceObj.get(), nullptr);
    fxDecalAddImpact(r->type, 0, r->room, nullptr, position, nullptr);
    // The record is gone after this, so the caller must not touch r once the call returns. The
    // explosion lives on in a record of its own.
    shotFree(r);
}

// Unlike shotDetonateThrown, this leaves r allocated, so freeing it stays with the caller. Without
// a hit the point and normal are not used for the blast, which then points straight up.
void shotExplodeGrenade(ProjectileRecord* r, PropRecord* hit, const Vector3* point, const Vector3* normal) {
    if (!r) return;
    const Vector3 pos = r->pos;
    shotExplode(r->type == 13 ? 7 : 6, r->type, &pos, hit ? normal : nullptr, r->sourceObj.get(), nullptr);
    fxDecalAddImpact(r->type, 0, r->room, hit, hit && point ? point : &pos, normal);
    // Type 13 gets the smaller set of effects: kind 7 and no extras.
    if (r->type != 13) {
        const Vector3 d = hit && normal ? *normal : Vector3{0, 1, 0};
        // 0x1f switches on each of the extras that shotExplosionExtras tests for.
        shotExplosionExtras(r, &d, 0x1f);
    }
}

// The flag bits are independent: 0x4 and 0x1 create effect objects, 0x2 throws debris and 0x10
// starts a generator. They work from r->pos, so r must still be allocated.
void shotExplosionExtras(ProjectileRecord* r, const Vector3* dir, u32 flags) {
    if (!r || !dir) return;
    const Vector3 d = *dir;
    if (flags & 0x4) {
        const Vector3 bias = scale(d, 1.5f);
        fxObjCreateType16(nullptr, 114, burstFlags(), &r->pos, &bias, NO_FLOOR);
    }
    if (flags & 0x1) {
        FxObject* o = fxObjCreateType16(nullptr, 16, burstFlags(), &r->pos, nullptr, NO_FLOOR);
        // Creation can return null, so the delay is set only on an object that exists.
        if (o) fxObjSetStartDelay(o, 0.5f);
    }
    if (flags & 0x2) {
        const f32 floor = floorRoomHeight(r->room, &r->pos, 0.0f, nullptr, nullptr, 1);
        const Vector3 v = scale(d, 0.15f);
        // The low three random bits add 0 to 7, giving 4 to 11 pieces, which get the floor height
        // found under the blast.
        propSpawnDebris(13, &r->pos, &v, 4 + static_cast<i32>(randNext() & 7), floor);
    }
    if (flags & 0x10) {
        // The generator's direction: (d x + 2.8 r1, d y (2 r2 + 5), d z + 2.8 r3).
        const f32 v[3] = {r->pos.x, r->pos.y, r->pos.z};
        const f32 r1 = rand01(), r2 = rand01(), r3 = rand01();
        (void)r1; (void)r2; (void)r3;
        fxGenCreate(26, r->room, 0, v, 0, 0, 0, 0);
    }
}

void shotDeviceBurst(ProjectileRecord* r, const Vector3* P) {
    if (!r || !P) return;
    const Vector3 D = scale(r->dir, 0.5f);
    fxObjCreateType16(nullptr, 111, burstFlags(), P, &D, NO_FLOOR);
    const Vector3 at = add(*P, D);
    const f32 h = std::sqrt(r->dir.x * r->dir.x + r->dir.z * r->dir.z);
    // Turns the direction into pitch and yaw in degrees: (1, 0, 0) gives pitch 0 and yaw 90, and
    // (0, 1, 0) gives pitch 90 and yaw 0.
    const Vector3 rot = {std::atan2(r->dir.y, h) * 57.29578f, std::atan2(r->dir.x, r->dir.z) * 57.29578f, 0.0f};
    fxObjCreateType37(nullptr, 112, burstFlags(), &at, &rot, 0.4f, 1.5f, 1.0f, 0xffff);
    // 15 squared, compared with squared distances to spare a square root.
    const f32 q225 = 225.0f;
    for (i32 i = 0; i < playerGetCount(); ++i) {
        PlayerRecord* p = playerGet(i);
        if (!p || !p->view) continue;
        const Vector3 d = add(p->view->position, scale(*P, -1.0f));
        const f32 d2 = dot(d, d);
        if (!(d2 < q225)) continue;
        playerShakeCamera(p, 0.5f, 0.06f, 0.1f);
        p->rumble = 2.75f;
        // The factor is 1 / 225, so this is the fraction of the squared range: d2 of 112.5 gives
        // 0.5 and a decay of 0.7.
        p->rumbleDecay = std::fmin(0.9f, 1.2f - d2 * 0.0044444446f);
    }
}

void shotExplosionSparks(const Vector3* direction, const Vector3* position) {
    if (!direction || !position) return;
    Vector3 v = *direction;
    // Evens out the caller's length, so the sparks get a vector of length 12.5 whatever was
    // passed; a near-zero direction is left as it is.
    if (dot(v, v) > 1e-7f) v = scale(v, 1.0f / std::sqrt(dot(v, v)));
    sparkBurst(scale(v, 12.5f), *position, FXF_FLOOR, -13.0f, 32, 0x7f7f7f7f);
}
