// The preset table (particle looks and motions by row number, which callers name) and the
// blast table of explosion fireballs.
#include "fx/fxobj.h"

namespace {

// Three axes each of velocity, spread and bias, kept together so that a row can take its whole
// motion as one argument; row() copies them into velocity, velocitySpread and spreadBias.
struct Motion {
    f32 v[3], spread[3], bias[3];
};

// One row from its look, its life and its motion; the growth, spin, gravity and floor words
// follow the motion.
constexpr FxPreset row(i32 texture, i32 blend, i32 count, u32 colour, f32 life, f32 fadeIn, f32 fadeOut, f32 size,
                       f32 growth, f32 spin, f32 gravity, Motion m, f32 friction = 0.0f, f32 restitution = 0.0f) {
    // The braces initialise the whole preset, so the fields row() takes no argument for (reach,
    // width, size2, growth2) have a set value unless withReach or withSize2 fills them.
    FxPreset p{};
    p.texture = texture;
    p.blend = blend;
    p.count = count;
    p.colour = colour;
    p.lifetime = life;
    p.fadeIn = fadeIn;
    p.fadeOut = fadeOut;
    p.size = size;
    p.growth = growth;
    p.spin = spin;
    // Signed: the falling looks pass negative values, such as -9.8 for drops, while smoke (0.5)
    // and embers (1.5) pass positive ones.
    p.gravity = gravity;
    for (i32 i = 0; i < 3; ++i) {
        p.velocity[i] = m.v[i];
        p.velocitySpread[i] = m.spread[i];
        p.spreadBias[i] = m.bias[i];
    }
    p.friction = friction;
    p.restitution = restitution;
    return p;
}

// Works on its own copy and returns it, so it can wrap a row() call inside a constant expression.
// Both fields are overwritten: a row that needs one passes 0 for the other, as row 45 does with
// reach 0.2 and width 0.
constexpr FxPreset withReach(FxPreset p, f32 reach, f32 width) {
    p.reach = reach;
    p.width = width;
    return p;
}
// Wraps a row() in the same way. Row 44 repeats its first size and growth here, 120 and 2, so both
// pairs agree.
constexpr FxPreset withSize2(FxPreset p, f32 size2, f32 growth2) {
    p.size2 = size2;
    p.growth2 = growth2;
    return p;
}

constexpr Motion STILL = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
constexpr Motion RISE = {{0, 0.6f, 0}, {0.4f, 0.3f, 0.4f}, {0, 0.5f, 0}};
constexpr Motion UP = {{0, 3, 0}, {3, 3, 3}, {0, 1, 0}};
constexpr Motion OUT = {{0, 0, 0}, {4, 4, 4}, {0, 0.5f, 0}};

// The looks the rows between the named ones are drawn from, by row number.
constexpr FxPreset family(i32 r) {
    // Runs from 1.0 to 1.6 over seven rows while the look repeats every six, so a pairing of look
    // and scale comes back only after 42 rows. Row 20 gets 1.6 and the sparks: 14 of them, with a
    // life of 0.96.
    const f32 k = 1.0f + static_cast<f32>(r % 7) * 0.1f;
    switch (r % 6) {
    case 0:  // grey smoke rising
        // The fades are not scaled by k, here or in the other looks, so their sum must fit the
        // shortest life, at k = 1: here 0.2 + 1.5 against 2.5. Row 6 has k = 1.6, giving 7
        // sprites, life 4 and size 480.
        return row(136, 1, 6 + r % 5, 0x2A3A3A3Au, 2.5f * k, 0.2f, 1.5f, 300 * k, 0.8f, 60, 0.5f, RISE);
    case 1:  // dust settling
        return row(136, 1, 10 + r % 7, 0x303A4A5Au, 1.4f * k, 0.1f, 0.9f, 160 * k, 1.2f, 90, -0.8f, OUT, 0.5f, 0.2f);
    case 2:  // a fountain of sparks
        return row(146, 2, 12 + r % 9, 0x6A3F6F7Fu, 0.6f * k, 0, 0.3f, 20, 0, 0, -12, UP, 0.8f, 0.3f);
    case 3:  // drops
        return row(149, 1, 16 + r % 5, 0x5A7F6F5Fu, 0.9f * k, 0, 0.4f, 30, 0, 0, -9.8f, UP, 0.9f, 0.35f);
    case 4:  // a soft glow
        // A single sprite that does not move, so its count is fixed and only life and size vary
        // with the row.
        return row(151, 2, 1, 0x4F3F5F7Fu, 0.5f * k, 0.05f, 0.3f, 400 * k, 0.5f, 0, 0, STILL);
    default:  // embers drifting
        return row(149, 2, 8 + r % 4, 0x5F1F4F7Fu, 1.2f * k, 0.1f, 0.6f, 40, 0.2f, 180, 1.5f, RISE);
    }
}

constexpr FxPreset ZERO{};

// A function cannot return a bare array, so the struct carries the rows out of build().
struct Table {
    FxPreset rows[FX_PRESET_ROWS];
};

// Evaluated at compile time for TABLE, so a row index outside FX_PRESET_ROWS stops the build
// instead of writing past the table.
constexpr Table build() {
    Table t{};
    // Must come before the named rows: every row gets a family look first, and the assignments
    // below replace some of them. Run later, it would wipe the named rows.
    for (i32 r = 0; r < FX_PRESET_ROWS; ++r) t.rows[r] = family(r);
    // Named rows.
    t.rows[0] = row(136, 1, 100, 0x1B4F4F4Fu, 3.5f, 0.25f, 2.5f, 350, 1.1f, 250, 0, STILL);
    t.rows[16] = row(136, 1, 4, 0x282F2F2Fu, 5, 0.5f, 3, 500, 0.4f, 70, 0, {{0, 0, 0}, {0.5f, 0.6f, 0.5f}, {0, 1, 0}});
    t.rows[18] = row(146, 2, 46, 0x5A2F4F7Fu, 0.7f, 0, 0.5f, 0, 0, 0, -17, {{0, 3, 0}, {7, 6, 7}, {0, 1, 0}}, 1, 0.4f);
    // The one row with a negative bias, on z; its x and z differ in bias though they share the
    // same spread.
    t.rows[28] = row(136, 1, 80, 0x283F3F3Fu, 8, 0.5f, 2.5f, 1500, 0.5f, 70, 0,
                     {{0, 2.5f, 0}, {2.5f, 0.5f, 2.5f}, {0.4f, 1, -0.7f}});
    // With nothing after the motion, friction and restitution take their default of 0.
    t.rows[67] = row(183, 1, 100, 0x4F7F6555u, 0.57f, 0, 0.4f, 70, 6, 720, -18,
                     {{0, 3, 0}, {2.5f, 2.5f, 2.5f}, {0, 1, 0}});
    // The nesting matters when editing: 0.95 and 0.45 close row() as friction and restitution, and
    // the last two values go to withReach as reach 0 and width 0.2.
    t.rows[93] = withReach(row(158, 1, 32, 0x7F3F3F3Fu, 2.8f, 0, 0, 0.3f, 0, 0.3f, -4.9f,
                               {{0, 0, 0}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}}, 0.95f, 0.45f),
                           0, 0.2f);
    t.rows[124] = row(136, 2, 16, 0x7F090807u, 1.1f, 0.1f, 1, 80, 2, 70, 0, {{0, 0, 0}, {1, 0.4f, 1}, {0, 1, 0}}, 0.7f,
                      0.6f);
    // A tracer streak: short bright lines whose tails trail their heads.
    t.rows[8] = withReach(row(146, 2, 6, 0x7F4F6F7Fu, 0.25f, 0, 0.1f, 0, 0, 0, -4, {{0, 0, 0}, {0.6f, 0.6f, 0.6f}, {0, 0.5f, 0}}),
                          -0.04f, 0.02f);
    // The hit flipbook: one sprite of the muzzle frames.
    t.rows[44] = withSize2(row(214, 2, 1, 0x7F5F7F7Fu, 0.15f, 0, 0.1f, 120, 2, 0, 0, STILL), 120, 2);
    // Bullet bursts: stone chips, dirt, metal sparks, wood splinters, water.
    t.rows[45] = withReach(row(136, 1, 12, 0x3A3F4A55u, 0.9f, 0, 0.6f, 90, 1.5f, 120, -3, {{0, 1.2f, 0}, {1.5f, 1.2f, 1.5f}, {0, 0.5f, 0}}, 0.4f, 0.2f), 0.2f, 0);
    // The loose numbers after the motion are friction 0.3 and restitution 0.1, then reach 0.2 and
    // width 0.
    t.rows[46] = withReach(row(136, 1, 14, 0x2F2A3A4Au, 1.2f, 0, 0.8f, 110, 1.2f, 90, -4, {{0, 1.5f, 0}, {1.8f, 1.0f, 1.8f}, {0, 0.5f, 0}}, 0.3f, 0.1f), 0.2f, 0);
    t.rows[47] = withReach(row(146, 2, 18, 0x6A2F6F7Fu, 0.45f, 0, 0.3f, 18, 0, 0, -14, {{0, 2.0f, 0}, {5, 4, 5}, {0, 0.5f, 0}}, 0.8f, 0.4f), 0.1f, 0);
    t.rows[48] = withReach(row(158, 1, 10, 0x5F1F3F5Fu, 1.0f, 0, 0.5f, 40, 0, 360, -9.8f, {{0, 2.5f, 0}, {2, 2, 2}, {0, 0.5f, 0}}, 0.6f, 0.3f), 0.1f, 0);
    t.rows[49] = withReach(row(149, 1, 20, 0x4A7F6F5Fu, 0.7f, 0, 0.4f, 35, 0.5f, 0, -9.8f, {{0, 3.0f, 0}, {1.6f, 2.0f, 1.6f}, {0, 0.5f, 0}}, 0.9f, 0.2f), 0.1f, 0);
    // Dust with sparks in it.
    t.rows[96] = withReach(row(136, 1, 24, 0x30405060u, 1.6f, 0.1f, 1.0f, 200, 1.0f, 80, -1.5f, {{0, 1, 0}, {3, 1.5f, 3}, {0, 0.5f, 0}}, 0.5f, 0.2f), 0.3f, 0);
    // Device and explosion bursts.
    t.rows[111] = withReach(row(147, 2, 30, 0x6A2F5F7Fu, 0.8f, 0, 0.5f, 260, 2.0f, 200, -2, {{0, 2, 0}, {6, 5, 6}, {0, 0.5f, 0}}), 0.2f, 0);
    t.rows[112] = withReach(row(136, 1, 40, 0x3A2F2F2Fu, 3.0f, 0.2f, 2.0f, 600, 1.0f, 90, 0.6f, {{0, 1.5f, 0}, {4, 2, 4}, {0, 0.5f, 0}}), 0.5f, 0);
    t.rows[114] = withReach(row(146, 2, 46, 0x7F3F6F7Fu, 0.9f, 0, 0.6f, 24, 0, 0, -15, {{0, 4, 0}, {9, 7, 9}, {0, 0.5f, 0}}, 0.7f, 0.4f), 0.2f, 0);
    // Not wrapped, so reach and width stay as row() left them.
    t.rows[117] = row(136, 1, 20, 0x2F3F3F3Fu, 4.0f, 0.5f, 2.5f, 700, 0.6f, 50, 0.4f, {{0, 1.2f, 0}, {0.6f, 0.4f, 0.6f}, {0, 0.5f, 0}});
    t.rows[126] = withReach(row(158, 1, 16, 0x7F2F3F4Fu, 2.2f, 0, 0, 0.25f, 0, 0.4f, -9.8f, {{0, 2, 0}, {2.5f, 2, 2.5f}, {0, 0.5f, 0}}, 0.9f, 0.4f), 0, 0.15f);
    t.rows[131] = withSize2(row(151, 2, 1, 0x5F5F7F7Fu, 0.3f, 0.05f, 0.2f, 300, 1, 0, 0, STILL), 300, 1);
    // Clears what the loop put here: 136 % 6 is 4, so the row would otherwise be a soft glow.
    t.rows[136] = ZERO;
    return t;
}

// The constant master copy; later writes to fxPresets do not reach it.
constexpr Table TABLE = build();

}  // namespace

// Writable and visible to other source files. It is filled by the constructor of s_presetInit, so
// its rows should be read only after static initialisation is over.
FxPreset fxPresets[FX_PRESET_ROWS] = {};

namespace {
// The rows are written once, before anything runs.
struct PresetInit {
    PresetInit() {
        for (i32 r = 0; r < FX_PRESET_ROWS; ++r) fxPresets[r] = TABLE.rows[r];
    }
} s_presetInit;
}  // namespace

// A row's number is its place, read left to right and then down, so an insertion in the middle
// renumbers all that follow. Some rows are pairs that differ only in the fourth value, 280 or 0:
// rows 1 and 2, 3 and 4, 8 and 9, 10 and 11.
const FxBlastRow fxBlastRows[FX_BLAST_ROWS] = {
    {0, 0x7F7F7F7Fu, 7000, 280, 0.85f, 0.1f, 0.2f}, {0, 0x7F7F7F7Fu, 1500, 280, 0.85f, 0.1f, 0.2f},
    {0, 0x7F7F7F7Fu, 1500, 0, 0.85f, 0.1f, 0.2f},   {0, 0x7F5F4F4Fu, 600, 280, 0.85f, 0.1f, 0.2f},
    {0, 0x7F5F4F4Fu, 600, 0, 0.85f, 0.1f, 0.2f},    {0, 0x7F6F5F7Fu, 400, 280, 1, 0.2f, 0.4f},
    {0, 0x7F6F5F7Fu, 20, 280, 1, 0.2f, 0.4f},       {1, 0x7F5F4F4Fu, 300, 280, 0.85f, 0.1f, 0.2f},
    {1, 0x7F5F4F4Fu, 800, 280, 0.85f, 0.1f, 0.2f},  {1, 0x7F5F4F4Fu, 800, 0, 0.85f, 0.1f, 0.2f},
    {1, 0x7F5F4F4Fu, 3000, 280, 0.85f, 0.1f, 0.2f}, {1, 0x7F5F4F4Fu, 3000, 0, 0.85f, 0.1f, 0.2f},
    {0, 0x0F0F7F7Fu, 1500, 280, 0.85f, 0.1f, 0.2f}, {0, 0x7F7F7F7Fu, 1100, 280, 0.85f, 0.1f, 0.2f},
    {0, 0x2F3F6F7Fu, 900, 280, 0.85f, 0.1f, 0.2f},  {0, 0x0F2F5F7Fu, 700, 280, 0.85f, 0.1f, 0.2f},
    {0, 0x4F2F6F4Fu, 300, 280, 0.85f, 0.1f, 0.2f},  {0, 0x00187F4Fu, 375, 280, 0.85f, 0.1f, 0.2f},
    {0, 0x7F7F7F4Fu, 275, 280, 0.85f, 0.1f, 0.2f},
};
