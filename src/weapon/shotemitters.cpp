// The particle-emitter set the projectiles share: rebuilt at every restart through the
// emitter builder, 27 looks and 36 spawn templates numbered 1..38 (12 and 36 unused) for the
// explosion bursts, the impact emitter, gun smoke, character hits and wound sprays.
#include "weapon/shot.h"

#include "fx/fxemitter.h"

namespace {

// One look: the builder's descriptor words the set varies.
struct Look {
    i32 kind;                   // FXE_KIND_*
    u32 additive;
    f32 lifetime;
    i32 sprite;                 // UI sprite row
    u32 startColour, endColour; // 0xRRGGBB00
    f32 peak;
    // Used for sprite looks alone; shotEmittersBuild gives streak looks fixed sizes and ignores
    // these two.
    f32 sizeStart, sizeEnd;
    f32 drag, gravity;
};

constexpr i32 LOOKS = 27;
// A template names its look by position in this table, so a new row belongs at the end; inserting
// one earlier shifts the looks of the templates that point past it.
const Look LOOK_ROWS[LOOKS] = {
    /* 0 fireball core */ {FXE_KIND_SPRITES, 1, 0.7f, 183, 0xFFD08000u, 0x80200000u, 1.0f, 0.8f, 2.4f, 2.0f, -0.5f},
    /* 1 blast smoke */ {FXE_KIND_SPRITES, 0, 2.2f, 136, 0x50484000u, 0x20202000u, 0.7f, 0.8f, 3.0f, 1.2f, -0.3f},
    /* 2 blast flash */ {FXE_KIND_SPRITES, 1, 0.25f, 217, 0xFFF0D000u, 0xFF803000u, 1.0f, 2.0f, 4.0f, 0, 0},
    /* 3 small fire */ {FXE_KIND_SPRITES, 1, 0.5f, 183, 0xFFC07000u, 0x80200000u, 1.0f, 0.4f, 1.4f, 2.0f, -0.4f},
    /* 4 small smoke */ {FXE_KIND_SPRITES, 0, 1.6f, 136, 0x60585000u, 0x20202000u, 0.6f, 0.5f, 2.0f, 1.2f, -0.3f},
    /* 5 dust ring */ {FXE_KIND_SPRITES, 0, 1.0f, 197, 0x80786800u, 0x40382800u, 0.6f, 0.5f, 2.5f, 3.0f, 0.5f},
    /* 6 fire plume */ {FXE_KIND_SPRITES, 1, 0.8f, 183, 0xFFB06000u, 0x60200000u, 1.0f, 0.6f, 2.0f, 1.5f, -1.0f},
    /* 7 plume smoke */ {FXE_KIND_SPRITES, 0, 2.5f, 136, 0x48444000u, 0x18181800u, 0.7f, 0.7f, 3.5f, 1.0f, -0.6f},
    /* 8 ground ring */ {FXE_KIND_SPRITES, 0, 1.2f, 197, 0x70685800u, 0x30282000u, 0.6f, 0.6f, 3.0f, 3.0f, 0.5f},
    /* 9 impact puff */ {FXE_KIND_SPRITES, 0, 0.6f, 183, 0xA0988800u, 0x50484000u, 0.5f, 0.05f, 0.3f, 3.0f, 0.5f},
    /* 10 gas smoke */ {FXE_KIND_SPRITES, 0, 2.0f, 136, 0x60786000u, 0x20302000u, 0.6f, 0.6f, 2.5f, 1.0f, -0.2f},
    /* 11 gas flash */ {FXE_KIND_SPRITES, 1, 0.3f, 215, 0x80FF8000u, 0x20802000u, 1.0f, 1.0f, 2.5f, 0, 0},
    /* 12 gun smoke */ {FXE_KIND_SPRITES, 0, 0.8f, 198, 0x80808000u, 0x40404000u, 0.4f, 0.05f, 0.4f, 2.0f, -0.4f},
    /* 13 gun smoke 2 */ {FXE_KIND_SPRITES, 0, 1.2f, 136, 0x70707000u, 0x30303000u, 0.4f, 0.08f, 0.6f, 2.0f, -0.3f},
    /* 14 body hit */ {FXE_KIND_SPRITES, 0, 0.4f, 183, 0x90100800u, 0x40080400u, 0.8f, 0.05f, 0.25f, 2.0f, 4.0f},
    /* 15 wound spray */ {FXE_KIND_SPRITES, 0, 0.5f, 183, 0xA0100800u, 0x50080400u, 0.8f, 0.04f, 0.2f, 1.0f, 9.8f},
    /* 16 mist */ {FXE_KIND_SPRITES, 0, 0.6f, 182, 0x80100800u, 0x30080400u, 0.6f, 0.1f, 0.5f, 2.0f, 1.0f},
    /* 17 flare core */ {FXE_KIND_SPRITES, 1, 0.4f, 141, 0xFFFFE000u, 0xFF806000u, 1.0f, 1.0f, 3.0f, 0, 0},
    /* 18 flare ring */ {FXE_KIND_SPRITES, 1, 0.6f, 142, 0xFFE0A000u, 0x80402000u, 1.0f, 0.5f, 4.0f, 0, 0},
    /* 19 sparks */ {FXE_KIND_STREAKS, 1, 0.7f, 139, 0xFFE0A000u, 0xFF502000u, 1.0f, 1.0f, 1.0f, 0.3f, 9.8f},
    /* 20 hot sparks */ {FXE_KIND_STREAKS, 1, 0.9f, 139, 0xFFFFD000u, 0xFF603000u, 1.0f, 1.0f, 1.0f, 0.2f, 9.8f},
    /* 21 energy */ {FXE_KIND_SPRITES, 1, 0.6f, 148, 0x80C0FF00u, 0x2040A000u, 1.0f, 0.3f, 1.2f, 1.0f, 0},
    /* 22 energy core */ {FXE_KIND_SPRITES, 1, 0.4f, 153, 0xC0E0FF00u, 0x4060C000u, 1.0f, 1.0f, 2.5f, 0, 0},
    /* 23 fire ball */ {FXE_KIND_SPRITES, 1, 0.9f, 140, 0xFFC07000u, 0x60200000u, 1.0f, 1.0f, 3.0f, 1.5f, -0.8f},
    /* 24 fire smoke */ {FXE_KIND_SPRITES, 0, 2.4f, 144, 0x50484000u, 0x18181800u, 0.7f, 1.0f, 4.0f, 1.0f, -0.5f},
    /* 25 big fire ball */ {FXE_KIND_SPRITES, 1, 1.1f, 140, 0xFFB06000u, 0x60200000u, 1.0f, 1.5f, 4.5f, 1.2f, -0.8f},
    /* 26 big smoke */ {FXE_KIND_SPRITES, 0, 3.0f, 144, 0x48444000u, 0x18181800u, 0.7f, 1.5f, 6.0f, 0.8f, -0.5f},
};

// One spawn template: its look, shape, spread and burst size.
struct Template {
    // The key that callers pass to shotSpawnEmitter. It must be unique and below
    // SHOT_EMITTER_TEMPLATES, because the build uses it as an index without a check and a later
    // duplicate would replace the earlier entry.
    i32 number;
    // Index into LOOK_ROWS, 0 to LOOKS - 1; several templates may share one look, as 18 and 19
    // share look 16.
    i32 look;
    i32 shape;
    f32 speed, speedRandom, cone;
    f32 count;                  // particles of the one-shot burst
    // Templates 3 and 11 have one, which fills the two entries of s_glows; a third would get no
    // glow unless that array and the limit in the build grow too.
    i32 glowSprite;             // the attachment's sprite row, -1 none
};

constexpr i32 TEMPLATES = 36;
// The row position is not the template number: number 12 is skipped, so 13 sits in the row with
// index 11. Lookups go through s_byNumber for that reason.
const Template TEMPLATE_ROWS[TEMPLATES] = {
    {1, 0, FXE_SHAPE_BALL, 2.0f, 1.0f, 1.0f, 16, -1},   {2, 1, FXE_SHAPE_BALL, 1.0f, 0.5f, 1.0f, 12, -1},
    {3, 2, FXE_SHAPE_POINT, 0, 0, 0, 2, 152},           {4, 3, FXE_SHAPE_BALL, 1.5f, 0.8f, 1.0f, 10, -1},
    {5, 4, FXE_SHAPE_BALL, 0.8f, 0.4f, 1.0f, 8, -1},    {6, 5, FXE_SHAPE_DISC, 3.0f, 1.0f, 0.1f, 12, -1},
    {7, 6, FXE_SHAPE_POINT, 3.0f, 1.0f, 0.3f, 14, -1},  {8, 7, FXE_SHAPE_POINT, 1.5f, 0.5f, 0.4f, 10, -1},
    {9, 8, FXE_SHAPE_DISC, 3.5f, 1.0f, 0.1f, 14, -1},   {10, 9, FXE_SHAPE_POINT, 1.2f, 0.6f, 0.5f, 6, -1},
    {11, 10, FXE_SHAPE_BALL, 0.8f, 0.4f, 1.0f, 12, 215}, {13, 11, FXE_SHAPE_POINT, 0, 0, 0, 2, -1},
    {14, 12, FXE_SHAPE_POINT, 0.8f, 0.3f, 0.2f, 4, -1}, {15, 13, FXE_SHAPE_POINT, 0.6f, 0.3f, 0.3f, 5, -1},
    {16, 14, FXE_SHAPE_POINT, 1.5f, 0.8f, 0.5f, 6, -1}, {17, 15, FXE_SHAPE_POINT, 3.0f, 1.5f, 0.3f, 10, -1},
    {18, 16, FXE_SHAPE_POINT, 2.0f, 1.0f, 0.4f, 8, -1}, {19, 16, FXE_SHAPE_POINT, 1.0f, 0.5f, 0.6f, 6, -1},
    {20, 17, FXE_SHAPE_POINT, 0, 0, 0, 2, -1},          {21, 18, FXE_SHAPE_POINT, 0, 0, 0, 2, -1},
    {22, 19, FXE_SHAPE_POINT, 8.0f, 3.0f, 0.3f, 12, -1}, {23, 20, FXE_SHAPE_POINT, 10.0f, 4.0f, 0.3f, 14, -1},
    {24, 21, FXE_SHAPE_POINT, 4.0f, 2.0f, 0.2f, 6, -1}, {25, 22, FXE_SHAPE_POINT, 0, 0, 0, 2, -1},
    {26, 23, FXE_SHAPE_BALL, 1.5f, 0.8f, 1.0f, 14, -1}, {27, 24, FXE_SHAPE_BALL, 1.0f, 0.5f, 1.0f, 12, -1},
    {28, 19, FXE_SHAPE_POINT, 9.0f, 3.0f, 0.4f, 14, -1}, {29, 23, FXE_SHAPE_BALL, 2.0f, 1.0f, 1.0f, 16, -1},
    {30, 24, FXE_SHAPE_BALL, 1.2f, 0.6f, 1.0f, 14, -1}, {31, 20, FXE_SHAPE_POINT, 12.0f, 4.0f, 1.0f, 24, -1},
    {32, 20, FXE_SHAPE_POINT, 14.0f, 5.0f, 1.0f, 30, -1}, {33, 25, FXE_SHAPE_BALL, 2.5f, 1.0f, 1.0f, 20, -1},
    {34, 26, FXE_SHAPE_BALL, 1.5f, 0.8f, 1.0f, 18, -1}, {35, 19, FXE_SHAPE_POINT, 6.0f, 2.0f, 0.4f, 10, -1},
    {37, 19, FXE_SHAPE_POINT, 7.0f, 2.5f, 0.5f, 12, -1}, {38, 19, FXE_SHAPE_POINT, 7.0f, 2.5f, 0.8f, 12, -1},
};

// Static storage, because the templates are built from the addresses of these looks and glows and
// are spawned from long after the build has returned.
FxEmitterDesc s_looks[LOOKS];
FxEmitterSetup s_templates[TEMPLATES];
FxGlowDesc s_glows[2];
// Maps a template number to its setup. Zero and the unused numbers stay null, which makes a spawn
// with them do nothing.
FxEmitterSetup* s_byNumber[SHOT_EMITTER_TEMPLATES];

// The log keeps the first 64 spawn requests since the last reset; later ones are counted but not
// stored.
constexpr i32 SPAWN_LOG = 64;
i32 s_spawnLog[SPAWN_LOG];
i32 s_spawnCount;

}  // namespace

// Looks are built before the templates that point at them. Each Begin call selects the record that
// the Set calls after it fill in, as those take no record of their own, so the order within a pass
// matters. Running it again rewrites the same static records.
void shotEmittersBuild() {
    for (i32 i = 0; i < LOOKS; ++i) {
        const Look& l = LOOK_ROWS[i];
        fxEmitterDescBegin(&s_looks[i], l.kind, l.additive, FXE_LOOK_SPRITE_ROW, l.lifetime, l.sprite, 0, 0);
        fxEmitterDescSetColour(l.startColour, l.endColour, 0x10101000u, l.peak, 0.0f, 0.05f, 0.5f);
        // Streaks take one fixed size and spin setting, while sprites grow from sizeStart to
        // sizeEnd.
        if (l.kind == FXE_KIND_STREAKS) {
            fxEmitterDescSetSize(1, 0, 1, 0, 0.03f, 0);
            fxEmitterDescSetSpin(0.03f, 0, 0, 0);
        } else {
            // The random part is 30 percent of each size: look 0 starts at 0.8 with 0.24 of
            // variation.
            fxEmitterDescSetSize(l.sizeStart, 0.3f * l.sizeStart, l.sizeEnd, 0.3f * l.sizeEnd, 1.0f, 0);
            fxEmitterDescSetSpin(0, 6.283f, 0.5f, 0.5f);
        }
        // The random part of gravity is a fifth of its magnitude, kept positive for looks with
        // negative gravity: -0.5 gives 0.1 and 9.8 gives 1.96.
        fxEmitterDescSetMotion(l.drag, 0.5f, l.gravity, 0.2f * (l.gravity < 0 ? -l.gravity : l.gravity));
    }
    // Cleared before the refill so that a number without a row reads as null.
    for (FxEmitterSetup*& s : s_byNumber) s = nullptr;
    i32 glow = 0;
    for (i32 i = 0; i < TEMPLATES; ++i) {
        const Template& t = TEMPLATE_ROWS[i];
        fxEmitterSetupBegin(&s_templates[i], &s_looks[t.look], t.shape, FXE_ONE_SHOT, t.speed, t.speedRandom, t.cone);
        // Ball and disc shapes need a radius to spawn within; a point has none.
        if (t.shape != FXE_SHAPE_POINT) {
            const Vector3 radii = {0.3f, 0.3f, 0.3f};
            fxEmitterSetupSetRadius(&radii);
        }
        fxEmitterSetupSetRate(0, 0, t.count, 0);
        // The limit of 2 is the size of s_glows and keeps the index inside it.
        if (t.glowSprite >= 0 && glow < 2) {
            fxGlowDescBegin(&s_glows[glow], nullptr, 0.4f, t.glowSprite, 0xFFE0B07Fu, 0xFF804000u, 120, 40, 1.0f, 1.0f);
            fxEmitterSetupSetGlow(&s_glows[glow++]);
        }
        s_byNumber[t.number] = &s_templates[i];
    }
}

FxEmitterSetup* shotEmitterTemplate(i32 n) {
    // Zero, negative and too large numbers give null, and so does a valid number before the first
    // build, as the static table starts out zeroed.
    return n > 0 && n < SHOT_EMITTER_TEMPLATES ? s_byNumber[n] : nullptr;
}

i32 shotSpawnEmitter(i32 n, const Vector3* position, const Vector3* direction, u32 flags) {
    // Logged before the checks, so a request for an unknown template or one with a null position
    // is recorded as well.
    if (s_spawnCount < SPAWN_LOG) s_spawnLog[s_spawnCount] = n;
    ++s_spawnCount;
    FxEmitterSetup* s = shotEmitterTemplate(n);
    if (!s || !position || !direction) return 0;
    // Zero means that nothing was spawned; burst in shotexplode.cpp relies on this before it
    // adjusts the new emitter.
    return fxEmitterSpawn(nullptr, s, flags, position, direction);
}

i32 shotEmitterSpawnsForTests(i32* out, i32 max, i32 reset) {
    // The result is the number of entries logged, at most 64, and can exceed max; no more than max
    // are copied, and a null out copies none.
    const i32 n = s_spawnCount < SPAWN_LOG ? s_spawnCount : SPAWN_LOG;
    for (i32 i = 0; out && i < n && i < max; ++i) out[i] = s_spawnLog[i];
    if (reset) s_spawnCount = 0;
    return n;
}
