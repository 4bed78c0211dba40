#include "mkdata/sample_lv60.h"

#include "datakit/anim.h"
#include "datakit/bglevel.h"
#include "datakit/datakit.h"
#include "datakit/dds.h"
#include "datakit/leveldata.h"
#include "datakit/figurebody.h"
#include "datakit/model_mesh.h"
#include "datakit/pad.h"
#include "datakit/pak.h"
#include "datakit/proptable.h"
#include "mkdata/sample_mission.h"
#include "mkdata/sample_props.h"
#include "mkdata/sample_sound.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace mkdata {

namespace {

using datakit::Vec3;

constexpr int LEVEL = 60;
constexpr uint32_t ALL_SKILLS = 0x80 | 0x100 | 0x200;
constexpr int MAT_CONCRETE_WALL = 0, MAT_TILED = 1, MAT_METAL = 2;

// The cell is a small tiled box with its door at the far end; the corridor runs on from it
// along z, the surgery opens to its right and the lift to its left near its end.
constexpr float DOOR_Y = 2.4f;

datakit::BgPortalDesc portal(int a, int b, Vec3 normal, std::vector<Vec3> verts) {
    datakit::BgPortalDesc p;
    p.roomA = a;
    p.roomB = b;
    p.normal = normal;
    p.verts = std::move(verts);
    return p;
}

datakit::BgLevelDesc background() {
    datakit::BgLevelDesc bg;
    // The facility's surfaces: tiled floors, concrete and painted metal walls (materials 0 to 3
    // in the order the kit's surfaces are listed: concrete, tiles, painted metal, wood).
    bg.textured = true;
    sampleSurfaceMaterials(bg);
    // Room 1, the isolation cell; room 2, the corridor; room 3, the surgery; room 4, the lift.
    bg.rooms.push_back(datakit::bgBoxRoom({0, 0, 0}, {6, 3, 6}, MAT_TILED, MAT_METAL, {{3, 2, 4, 0, DOOR_Y}}));
    bg.rooms.push_back(datakit::bgBoxRoom({1, 0, 6}, {5, 3, 34}, MAT_TILED, MAT_CONCRETE_WALL,
                                          {{2, 2, 4, 0, DOOR_Y}, {1, 25, 27, 0, DOOR_Y}, {0, 30.5f, 32.5f, 0, DOOR_Y}}));
    bg.rooms.push_back(datakit::bgBoxRoom({5, 0, 20}, {17, 3.5f, 34}, MAT_TILED, MAT_METAL, {{0, 25, 27, 0, DOOR_Y}}));
    bg.rooms.push_back(datakit::bgBoxRoom({-3, 0, 29}, {1, 3, 34}, MAT_CONCRETE_WALL, MAT_METAL, {{1, 30.5f, 32.5f, 0, DOOR_Y}}));
    bg.portals = {
        portal(1, 2, {0, 0, 1}, {{2, 0, 6}, {4, 0, 6}, {4, DOOR_Y, 6}, {2, DOOR_Y, 6}}),
        portal(2, 3, {1, 0, 0}, {{5, 0, 25}, {5, 0, 27}, {5, DOOR_Y, 27}, {5, DOOR_Y, 25}}),
        portal(4, 2, {1, 0, 0}, {{1, 0, 30.5f}, {1, 0, 32.5f}, {1, DOOR_Y, 32.5f}, {1, DOOR_Y, 30.5f}}),
    };
    bg.rooms[0].portals = {1};
    bg.rooms[1].portals = {1, 2, 3};
    bg.rooms[2].portals = {2};
    bg.rooms[3].portals = {3};
    return bg;
}

datakit::PadDesc pad(int id, int zone, float x, float z, float angle = 0) {
    datakit::PadDesc p;
    p.id = id;
    p.zone = zone;
    p.x = x;
    p.z = z;
    p.angle = angle;
    return p;
}

// Zones: 0 and 1 the cell, 5, 8, 9, 11 and 12 the corridor (11 its end past z 29), 6, 10 and 2
// the surgery (6 by its door, 10 the tables), 7 the lift.
datakit::PadFileDesc pads() {
    datakit::PadFileDesc f;
    f.main = {
        pad(1001, 0, 3.0f, 2.0f),    pad(1002, 8, 3.0f, 14.0f),  pad(1003, 7, 0.0f, 31.5f),
        pad(1004, 6, 7.0f, 26.0f),   pad(1005, 6, 8.5f, 24.0f),  pad(1040, 7, -1.5f, 31.5f),
        pad(1046, 10, 12.0f, 27.0f), pad(1053, 0, 1.5f, 4.5f),   pad(1054, 1, 4.5f, 4.5f),
        pad(1065, 9, 3.0f, 20.0f),   pad(1066, 12, 3.0f, 26.0f), pad(1081, 5, 3.0f, 8.0f),
        pad(1089, 11, 3.0f, 31.0f),  pad(1090, 2, 14.0f, 31.0f),
        // Where a developer's start by the lift ("-pstart 2") stands, beside its door.
        pad(1091, 11, 2.6f, 31.5f, 270.0f),
    };
    f.links = {{0, 1001, 1053}, {0, 1001, 1054}, {0, 1054, 1081}, {0, 1053, 1081}, {0, 1081, 1002},
               {0, 1002, 1065}, {0, 1065, 1066}, {0, 1066, 1089}, {0, 1066, 1004}, {0, 1004, 1005}, {0, 1004, 1046},
               {0, 1046, 1090}, {0, 1089, 1003}, {0, 1003, 1040}, {0, 1089, 1091}};
    return f;
}

// Spawn definition words the level code reads: its message hook and hostility test indices.
constexpr int DEF_WORD_MESSAGE_HOOK = 0x68 / 4, DEF_WORD_HOSTILITY = 0x7C / 4;
constexpr uint32_t HOOK_GUARD = 40, HOOK_DOCTOR = 41, HOSTILITY = 20;

constexpr uint32_t tag(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// ---- The facility's objects ---------------------------------------------------------------------

// Definitions of the facility's objects in the shared prop table. The cell door, the hanging
// monitors, the office chair, the fan, the surgery's clamp bed and the loose boxes are the
// numbers the level's code knows them by (its installer, create entry 23, sets them up); the
// lift's indicator and the wall buttons are the sample's own.
constexpr int DEF_CLAMP_BED = 558, DEF_CELL_DOOR = 562, DEF_INDICATOR = 563, DEF_MONITOR_A = 564,
              DEF_MONITOR_B = 565, DEF_OFFICE_CHAIR = 569, DEF_FAN = 570, DEF_BOX = 575, DEF_SMALL_BOX = 583;
// The surgery's furnishings the installer knows: a drip stand on its default motion (580); the
// wall cabinet, the film viewer and the operating lamp, of which only the first part shows
// (582, 585, 586: the cabinet's open door, the viewer's lit panel and the lamp's glow are hidden
// parts); the instrument trolley (584); and the small things on it, moved by a knock but never
// offered to a power's aim (587-591).
constexpr int DEF_DRIP_STAND = 580, DEF_WALL_CABINET = 582, DEF_TROLLEY = 584, DEF_FILM_VIEWER = 585,
              DEF_OPERATING_LAMP = 586, DEF_DISH = 587, DEF_BOTTLE = 588, DEF_JAR = 589, DEF_TRAY = 590,
              DEF_BOWL = 591;
constexpr uint32_t CREATE_LEVEL60 = 23;
constexpr uint32_t DEF_RAYS = 0x1, DEF_SOLID = 0x1 | 0x2 | 0x40;
// Awake while its animation runs, seen or not (the bed's clamps close out of sight).
constexpr uint32_t DEF_ANIMATES = 0x4000;

constexpr float TROLLEY_TOP = 0.86f;  // the trolley's top, where its small things stand
constexpr uint32_t STEEL = 0x7F606870u, WHITE = 0x7FC8CCD0u, DARK = 0x7F303438u, GREEN = 0x7F20C040u;

void addBox(datakit::ModelPartDesc& p, std::array<float, 3> lo, std::array<float, 3> hi, uint32_t colour) {
    auto b = datakit::boxPrimitives({lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}, 0, 3, colour);
    p.passes[0].insert(p.passes[0].end(), b.begin(), b.end());
}

void setBounds(datakit::ModelPartDesc& p, std::array<float, 3> lo, std::array<float, 3> hi) {
    for (size_t k = 0; k < 3; ++k) {
        p.centre[k] = (lo[k] + hi[k]) * 0.5f;
        p.halfExtents[k] = (hi[k] - lo[k]) * 0.5f;
    }
}

datakit::ModelDesc oneMaterial() {
    datakit::ModelDesc m;
    m.materials = std::vector<datakit::MaterialDesc>(1, datakit::MaterialDesc{-1, 0x400000u, 0});
    return m;
}

// The lift's floor indicator: a dark strip 0.8 wide over the lift door with eight lamps, each its
// own part; the level shows one lamp at a time (part bit n) as the lift comes down.
datakit::ModelDesc indicatorModel() {
    datakit::ModelDesc m = oneMaterial();
    for (int i = 0; i < 8; ++i) {
        datakit::ModelPartDesc lamp;
        const float x = -0.35f + 0.1f * static_cast<float>(i);
        if (i == 0) addBox(lamp, {-0.4f, -0.06f, 0.0f}, {0.4f, 0.06f, 0.02f}, DARK);
        addBox(lamp, {x - 0.03f, -0.03f, 0.02f}, {x + 0.03f, 0.03f, 0.04f}, GREEN);
        setBounds(lamp, {-0.4f, -0.06f, 0.0f}, {0.4f, 0.06f, 0.04f});
        lamp.partMask = 1u << i;
        lamp.sibling = static_cast<int8_t>(i < 7 ? i + 1 : -1);
        m.parts.push_back(lamp);
    }
    return m;
}

// One part of boxes, its bounds round them all.
datakit::ModelDesc boxesModel(const std::vector<std::pair<std::array<float, 6>, uint32_t>>& boxes) {
    datakit::ModelDesc m = oneMaterial();
    datakit::ModelPartDesc p;
    std::array<float, 3> lo = {1e9f, 1e9f, 1e9f}, hi = {-1e9f, -1e9f, -1e9f};
    for (const auto& [b, colour] : boxes) {
        addBox(p, {b[0], b[1], b[2]}, {b[3], b[4], b[5]}, colour);
        for (size_t k = 0; k < 3; ++k) lo[k] = std::min(lo[k], b[k]), hi[k] = std::max(hi[k], b[k + 3]);
    }
    setBounds(p, lo, hi);
    m.parts.push_back(p);
    return m;
}

// A fitting of two parts: what is seen (part 0) and a second part (bit 2) that the installer's
// part mask of 1 hides.
datakit::ModelDesc fittingModel(std::array<float, 6> body, uint32_t bodyColour, std::array<float, 6> extra,
                                uint32_t extraColour) {
    datakit::ModelDesc m = boxesModel({{body, bodyColour}});
    m.parts[0].partMask = 1;
    m.parts[0].sibling = 1;
    datakit::ModelPartDesc second;
    addBox(second, {extra[0], extra[1], extra[2]}, {extra[3], extra[4], extra[5]}, extraColour);
    setBounds(second, {extra[0], extra[1], extra[2]}, {extra[3], extra[4], extra[5]});
    second.partMask = 2;
    m.parts.push_back(second);
    return m;
}

// A monitor hanging from the ceiling on a rope 1 long: the rope (part 0) and the screen below it
// (part 1, shown by its part bit).
datakit::ModelDesc monitorModel() {
    datakit::ModelDesc m = oneMaterial();
    datakit::ModelPartDesc rope;
    addBox(rope, {-0.01f, -1.0f, -0.01f}, {0.01f, 0.0f, 0.01f}, DARK);
    setBounds(rope, {-0.01f, -1.0f, -0.01f}, {0.01f, 0.0f, 0.01f});
    rope.sibling = 1;
    datakit::ModelPartDesc screen;
    addBox(screen, {-0.3f, -1.45f, -0.15f}, {0.3f, -1.0f, 0.15f}, DARK);
    addBox(screen, {-0.26f, -1.41f, 0.15f}, {0.26f, -1.04f, 0.16f}, 0x7F604020u);
    setBounds(screen, {-0.3f, -1.45f, -0.15f}, {0.3f, -1.0f, 0.16f});
    screen.partMask = 1u << 1;
    m.parts = {rope, screen};
    return m;
}

// A ceiling fan: its mount (part 0), the motor housing (part 1) and eight blades (parts 2 to 9),
// which the level turns about the model's vertical axis.
datakit::ModelDesc fanModel() {
    datakit::ModelDesc m = oneMaterial();
    m.skin = 10;
    datakit::ModelPartDesc mount;
    addBox(mount, {-0.03f, -0.3f, -0.03f}, {0.03f, 0.0f, 0.03f}, STEEL);
    setBounds(mount, {-0.03f, -0.3f, -0.03f}, {0.03f, 0.0f, 0.03f});
    mount.child = 1;
    datakit::ModelPartDesc housing;
    addBox(housing, {-0.12f, -0.42f, -0.12f}, {0.12f, -0.3f, 0.12f}, WHITE);
    setBounds(housing, {-0.12f, -0.42f, -0.12f}, {0.12f, -0.3f, 0.12f});
    housing.bone = 1;
    housing.parent = 0;
    housing.child = 2;
    m.parts = {mount, housing};
    for (int i = 0; i < 8; ++i) {
        datakit::ModelPartDesc blade;
        const float a = static_cast<float>(i) * 0.785398f, c = std::cos(a), sn = std::sin(a);
        // Each blade a flat slab 0.6 long out from the housing along its own direction.
        const std::array<float, 3> lo = {std::min(0.12f * c, 0.72f * c) - 0.04f, -0.4f, std::min(0.12f * sn, 0.72f * sn) - 0.04f};
        const std::array<float, 3> hi = {std::max(0.12f * c, 0.72f * c) + 0.04f, -0.38f, std::max(0.12f * sn, 0.72f * sn) + 0.04f};
        addBox(blade, lo, hi, WHITE);
        setBounds(blade, lo, hi);
        blade.bone = static_cast<int8_t>(i + 2);
        blade.parent = 1;
        blade.sibling = static_cast<int8_t>(i < 7 ? i + 3 : -1);
        m.parts.push_back(blade);
    }
    return m;
}

// The surgery's bed with its clamps: a padded top on a steel frame, 2 long.
datakit::ModelDesc clampBedModel() {
    datakit::ModelDesc m = oneMaterial();
    datakit::ModelPartDesc p;
    addBox(p, {-0.45f, 0.75f, -1.0f}, {0.45f, 0.85f, 1.0f}, WHITE);
    for (float x : {-0.4f, 0.35f})
        for (float z : {-0.95f, 0.9f}) addBox(p, {x, 0.0f, z}, {x + 0.05f, 0.75f, z + 0.05f}, STEEL);
    for (float z : {-0.5f, 0.3f}) addBox(p, {-0.47f, 0.85f, z}, {0.47f, 0.92f, z + 0.08f}, STEEL);
    setBounds(p, {-0.47f, 0.0f, -1.0f}, {0.47f, 0.92f, 1.0f});
    m.parts = {p};
    return m;
}

// The terminal's map of the facility at 1/50 of its size: a floor slab drawn always (part 0)
// and the four places the map names in a row, each its own part shown by its part bit: the
// reception, the office, the records room and the surgery wing.
constexpr int DEF_FACILITY_MAP = 92;
datakit::ModelDesc facilityMapModel() {
    datakit::ModelDesc m = oneMaterial();
    const float S = 0.02f;
    const std::array<std::array<float, 6>, 4> PLACES = {{{0, 0, 0, 6, 3, 6},
                                                         {1, 0, 6, 5, 3, 20},
                                                         {1, 0, 20, 5, 3, 34},
                                                         {5, 0, 20, 17, 3.5f, 34}}};
    datakit::ModelPartDesc floor;
    addBox(floor, {0.0f, -0.004f, 0.0f}, {17 * S, 0.0f, 34 * S}, 0x7F203A20u);
    setBounds(floor, {0.0f, -0.004f, 0.0f}, {17 * S, 0.07f, 34 * S});
    floor.sibling = 1;
    m.parts.push_back(floor);
    for (int i = 0; i < 4; ++i) {
        const auto& r = PLACES[static_cast<size_t>(i)];
        datakit::ModelPartDesc p;
        const std::array<float, 3> lo = {r[0] * S, r[1] * S, r[2] * S}, hi = {r[3] * S, r[4] * S, r[5] * S};
        addBox(p, lo, hi, 0x7F30A030u);
        setBounds(p, lo, hi);
        p.partMask = 1u << (i + 1);
        p.sibling = static_cast<int8_t>(i < 3 ? i + 2 : -1);
        m.parts.push_back(p);
    }
    return m;
}

void addPlacement(datakit::LevelDataWriter& w, uint32_t tagWord, int def, std::array<float, 3> at, float yaw,
                  float mass = 0.0f) {
    using datakit::floatWord;
    std::vector<uint32_t> row = {tagWord, ALL_SKILLS, static_cast<uint32_t>(def), floatWord(at[0]), floatWord(at[1]),
                                 floatWord(at[2]), 0, floatWord(yaw), 0, 0, 0, 0, 0, static_cast<uint32_t>(-1)};
    if (mass > 0.0f) {
        row.resize(21, 0);
        row[16] = floatWord(mass), row[17] = floatWord(0.5f), row[18] = floatWord(0.1f);
        row[19] = static_cast<uint32_t>(-1);
    }
    w.addRow(datakit::LD_PLACEMENTS, row);
}

// A sliding door of the yard door's kind on a portal: closed, opening for someone near it
// unless `flags` says otherwise.
void addDoor(datakit::LevelDataWriter& w, uint32_t id, int def, int pad, int portal, uint32_t flags, std::array<float, 3> at,
             float yaw, uint32_t lockedText = 0) {
    using datakit::floatWord;
    std::vector<uint32_t> d(31, 0);
    d[0] = id;
    d[1] = ALL_SKILLS;
    d[2] = static_cast<uint32_t>(def);
    d[3] = 8;                                   // two panels sliding apart
    d[5] = static_cast<uint32_t>(pad);
    d[6] = floatWord(1.0f);
    d[7] = static_cast<uint32_t>(portal);
    d[8] = flags;
    d[10] = floatWord(0.025f);
    d[12] = SAMPLE_SOUND_DOOR_OPEN;
    d[14] = SAMPLE_SOUND_DOOR_CLOSE;
    d[15] = floatWord(20.0f);
    d[16] = floatWord(1.5f);
    d[18] = floatWord(at[0]), d[19] = floatWord(at[1]), d[20] = floatWord(at[2]);
    d[21] = floatWord(yaw);
    d[23] = static_cast<uint32_t>(-1);
    d[24] = lockedText;
    d[25] = floatWord(-1.0f);
    d[26] = floatWord(-1.0f);
    w.addRow(datakit::LD_DOORS, d);
}

void addSwitch(datakit::LevelDataWriter& w, const datakit::SwitchDesc& s) {
    w.addRow(datakit::LD_SWITCHES, datakit::switchWords(s, ALL_SKILLS));
}

// Doors, switches and objects, as the level's code finds them by their ids and tags.
void facilityObjects(datakit::LevelDataWriter& w) {
    constexpr uint32_t LOCKED = 1u << 1, AUTOOPEN = 1u << 10, NOAUTO = 1u << 18, NOMANUAL = 1u << 26;
    // The cell's door on the corridor, locked until the exit switch frees it; the surgery's
    // door, opening for whoever comes near; the lift's, opened only by the lift itself.
    const uint32_t cellDoor = tag("CELL");
    addDoor(w, cellDoor, DEF_CELL_DOOR, 1081, 1, LOCKED | NOAUTO, {3.0f, 0.0f, 6.0f}, 0.0f);
    addDoor(w, tag("doo1"), mkdata::SAMPLE_DEF_DOOR, 1004, 2, AUTOOPEN, {5.0f, 0.0f, 26.0f}, 90.0f);
    addDoor(w, tag("lift"), mkdata::SAMPLE_DEF_DOOR, 1003, 3, NOAUTO | NOMANUAL, {1.0f, 0.0f, 31.5f}, 90.0f);
    // The exit switch high on the cell's back wall, out of reach but for a power; it frees the
    // cell's door. The lock switch inside the surgery's door locks and frees that door; the
    // keypad by the lift takes the code the terminal gives (it calls the lift); the lift's
    // call button beside it.
    constexpr uint32_t SWITCH_EXIT = 20, SWITCH_LOCK = 21, SWITCH_KEYPAD = 6;
    constexpr uint32_t SWITCH_POWER_REACH = 1u << 12;  // the power target scan offers it
    addSwitch(w, {tag("Bts1"), mkdata::SAMPLE_DEF_ALARM_PANEL, {4.6f, 2.55f, 0.02f}, 0.0f, SWITCH_EXIT, cellDoor, -1, 1,
                  SWITCH_POWER_REACH});
    addSwitch(w, {tag("Lck1"), mkdata::SAMPLE_DEF_SWITCH, {5.1f, 1.2f, 23.6f}, 90.0f, SWITCH_LOCK, tag("doo1"), -1, 1});
    constexpr uint32_t SWITCH_FLAT_HAND = 0x40;  // its big keys are pressed with the flat hand
    // The keypad is used only by whoever carries its key, found at the corridor's end.
    constexpr uint32_t KEYPAD_KEY = 3;
    addSwitch(w, {tag("Kpd1"), mkdata::SAMPLE_DEF_ALARM_PANEL, {1.02f, 1.3f, 33.4f}, 90.0f, SWITCH_KEYPAD, 2613,
                  static_cast<int>(KEYPAD_KEY), 0, SWITCH_FLAT_HAND});
    constexpr uint32_t KIND_ITEM = 512;
    w.addRow(datakit::LD_PICKUPS, {ALL_SKILLS, KIND_ITEM, KEYPAD_KEY, 0, 0, 1066, static_cast<uint32_t>(-1)});
    addSwitch(w, {tag("IL_B"), mkdata::SAMPLE_DEF_ALARM_PANEL, {1.02f, 1.3f, 29.7f}, 90.0f, 0, 0});
    // The indicator over the lift door; the surgery's bed under two hanging monitors and its
    // fan; the office chair in the corridor; two boxes the player can lift by the surgery's far
    // wall; the surgery's terminal.
    addPlacement(w, tag("indi"), DEF_INDICATOR, {1.03f, 2.6f, 31.5f}, 90.0f);
    addPlacement(w, tag("bed1"), DEF_CLAMP_BED, {12.0f, 0.0f, 30.0f}, 0.0f);
    addPlacement(w, tag("MON1"), DEF_MONITOR_A, {10.5f, 3.5f, 30.0f}, 0.0f);
    addPlacement(w, tag("MON2"), DEF_MONITOR_B, {13.5f, 3.5f, 30.0f}, 0.0f);
    addPlacement(w, tag("fan1"), DEF_FAN, {11.0f, 3.5f, 24.5f}, 0.0f);
    addPlacement(w, tag("chr1"), DEF_OFFICE_CHAIR, {4.2f, 0.0f, 12.0f}, 130.0f);
    addPlacement(w, static_cast<uint32_t>(-1), DEF_BOX, {15.8f, 0.0f, 32.8f}, 10.0f);
    addPlacement(w, static_cast<uint32_t>(-1), DEF_SMALL_BOX, {15.9f, 0.0f, 31.6f}, -25.0f);
    addPlacement(w, tag("TRM6"), mkdata::SAMPLE_DEF_TERMINAL, {5.6f, 0.75f, 22.0f}, 90.0f);
    // The surgery's furnishings along its east and back walls, out of the way of its people:
    // the drip stand, the trolley with a dish, bottles, a jar, a tray and a bowl on its top, the
    // wall cabinet and the film viewer on the back wall, the operating lamp over the bed.
    addPlacement(w, static_cast<uint32_t>(-1), DEF_DRIP_STAND, {16.3f, 0.0f, 26.5f}, 0.0f);
    addPlacement(w, static_cast<uint32_t>(-1), DEF_TROLLEY, {16.2f, 0.0f, 29.0f}, 90.0f);
    const struct {
        int def;
        float x, z;
    } onTrolley[] = {{DEF_DISH, 16.0f, 28.7f}, {DEF_BOTTLE, 16.35f, 28.75f}, {DEF_JAR, 16.4f, 29.05f},
                     {DEF_TRAY, 16.1f, 29.2f}, {DEF_BOWL, 16.3f, 29.35f}};
    for (const auto& t : onTrolley) addPlacement(w, static_cast<uint32_t>(-1), t.def, {t.x, TROLLEY_TOP, t.z}, 0.0f);
    addPlacement(w, static_cast<uint32_t>(-1), DEF_WALL_CABINET, {8.0f, 1.2f, 33.8f}, 180.0f);
    addPlacement(w, static_cast<uint32_t>(-1), DEF_FILM_VIEWER, {10.0f, 1.5f, 33.95f}, 180.0f);
    addPlacement(w, static_cast<uint32_t>(-1), DEF_OPERATING_LAMP, {12.0f, 3.5f, 30.0f}, 0.0f);
}

std::vector<uint8_t> dataFile() {
    datakit::LevelDataWriter w;
    struct Person {
        char name[5];
        int typeIndex, padId;
        uint32_t hook;
    };
    // The guards stand by the surgery's door (beside its pad, which the player walks to) and its
    // tables; the doctors at the tables.
    const Person people[] = {{"GUAR", 1, 1005, HOOK_GUARD},
                             {"FATG", 2, 1090, HOOK_GUARD},
                             {"DOC1", 0, 1046, HOOK_DOCTOR},
                             {"DOC2", 0, 1046, HOOK_DOCTOR}};
    for (const Person& p : people) {
        datakit::ChrSpawnDefDesc d;
        d.tag = tag(p.name);
        d.placementFlags = ALL_SKILLS;
        d.padId = p.padId;
        d.typeIndex = p.typeIndex;
        d.guardPad = p.padId;
        d.behaviour[0] = 0x40 | 0x800;  // return, starting active
        d.senseRange = datakit::floatWord(12.0f);
        d.viewCos = datakit::floatWord(0.5f);
        std::vector<uint32_t> words = datakit::chrSpawnDefWords(d);
        words[DEF_WORD_MESSAGE_HOOK] = p.hook;
        words[DEF_WORD_HOSTILITY] = HOSTILITY;
        w.addRow(datakit::LD_SPAWN_DEFS, words);
    }
    // Every character type of the level's spawn list is the sample data's one body.
    for (int i = 0; i < 3; ++i) w.addRow(datakit::LD_SPAWN_PAIRS, {0, datakit::floatWord(-1.0f)});
    facilityObjects(w);
    w.addStartPoint(ALL_SKILLS, 1001, 2);
    // Developers' starts: the corridor past the cell's door ("-pstart 1") and the lift ("-pstart 2").
    w.addStartPoint(ALL_SKILLS, 1002, 2);
    w.addStartPoint(ALL_SKILLS, 1091, 2);
    // The patrol table: the first row a plain list, then the patrols the guard calls start
    // (program word 10, then the shared scripts each runs). The exit switch's call (1000-1003)
    // has the doctors idle and the guards turn to watch the player; the closed door's (2000-2003)
    // sends the guards up to him.
    constexpr uint32_t PATROL_PROGRAM = 10, IDLE = 4, APPROACH = 3, FACE = 6;
    std::vector<std::vector<uint32_t>> programs = {{0, 1}};
    w.addRow(datakit::LD_PAD_GROUPS, {});
    const struct {
        uint32_t id, script;
    } patrols[] = {{1000, IDLE}, {1001, IDLE}, {1002, FACE}, {1003, FACE},
                   {2000, IDLE}, {2001, IDLE}, {2002, APPROACH}, {2003, APPROACH}};
    for (const auto& patrol : patrols) {
        w.addRow(datakit::LD_PAD_GROUPS, {patrol.id, 0, 0});
        programs.push_back({PATROL_PROGRAM, patrol.script});
    }
    w.setPadGroupLists(programs);
    return w.build();
}

}  // namespace

void addMedicalPropRows(std::vector<datakit::PropTableRow>& rows) {
    rows[DEF_CELL_DOOR] = {4, "cell_door", "mesh_yard_door", 0xFFFF, 0, 0x1 | 0x2 | 0x200, 2};
    rows[DEF_INDICATOR] = {1, "lift_indicator", "mesh_lift_indicator", 0xFFFF, 0, 0, 0};
    rows[DEF_CLAMP_BED] = {1, "clamp_bed", "mesh_clamp_bed", 0xFFFF, 0, DEF_SOLID | DEF_ANIMATES, CREATE_LEVEL60};
    rows[DEF_MONITOR_A] = {1, "hanging_monitor", "mesh_hanging_monitor", 0xFFFF, 0, DEF_RAYS, CREATE_LEVEL60};
    rows[DEF_MONITOR_B] = {1, "hanging_monitor_b", "mesh_hanging_monitor", 0xFFFF, 0, DEF_RAYS, CREATE_LEVEL60};
    rows[DEF_OFFICE_CHAIR] = {1, "office_chair", "mesh_chair", 0xFFFF, 0, DEF_SOLID, CREATE_LEVEL60};
    rows[DEF_FAN] = {1, "ceiling_fan", "mesh_ceiling_fan", 0xFFFF, 0, 0, CREATE_LEVEL60};
    rows[DEF_BOX] = {1, "box", "mesh_crate", 0xFFFF, 0, DEF_SOLID, CREATE_LEVEL60};
    rows[DEF_SMALL_BOX] = {1, "small_box", "mesh_crate", 0xFFFF, 0, DEF_SOLID, CREATE_LEVEL60};
    rows[DEF_FACILITY_MAP] = {1, "facility_map", "mesh_facility_map", 0xFFFF, 0, 0, 0};
    rows[DEF_DRIP_STAND] = {1, "drip_stand", "mesh_drip_stand", 0xFFFF, 0, DEF_SOLID, CREATE_LEVEL60};
    rows[DEF_TROLLEY] = {1, "trolley", "mesh_trolley", 0xFFFF, 0, DEF_SOLID, CREATE_LEVEL60};
    rows[DEF_WALL_CABINET] = {1, "wall_cabinet", "mesh_wall_cabinet", 0xFFFF, 0, DEF_SOLID, CREATE_LEVEL60};
    rows[DEF_FILM_VIEWER] = {1, "film_viewer", "mesh_film_viewer", 0xFFFF, 0, 0, CREATE_LEVEL60};
    rows[DEF_OPERATING_LAMP] = {1, "operating_lamp", "mesh_operating_lamp", 0xFFFF, 0, 0, CREATE_LEVEL60};
    const std::pair<int, const char*> small[] = {{DEF_DISH, "dish"}, {DEF_BOTTLE, "bottle"}, {DEF_JAR, "jar"},
                                                 {DEF_TRAY, "tray"}, {DEF_BOWL, "bowl"}};
    for (const auto& [def, name] : small)
        rows[def] = {1, name, std::string("mesh_") + name, 0xFFFF, 0, DEF_SOLID, CREATE_LEVEL60};
}

bool writeMedicalModels(const std::string& out, std::string* error) {
    return writeSampleModels(out,
                             {{"mesh_lift_indicator", indicatorModel()},
                              {"mesh_hanging_monitor", monitorModel()},
                              {"mesh_ceiling_fan", fanModel()},
                              {"mesh_clamp_bed", clampBedModel()},
                              {"mesh_facility_map", facilityMapModel()},
                              {"mesh_drip_stand", boxesModel({{{-0.02f, 0.0f, -0.02f, 0.02f, 1.9f, 0.02f}, STEEL},
                                                              {{-0.25f, 0.0f, -0.25f, 0.25f, 0.05f, 0.25f}, STEEL},
                                                              {{-0.08f, 1.5f, -0.03f, 0.08f, 1.75f, 0.03f}, 0x7FB0C8D0u}})},
                              {"mesh_trolley", boxesModel({{{-0.45f, 0.82f, -0.3f, 0.45f, TROLLEY_TOP, 0.3f}, STEEL},
                                                           {{-0.42f, 0.0f, -0.27f, 0.42f, 0.82f, 0.27f}, DARK}})},
                              {"mesh_dish", boxesModel({{{-0.1f, 0.0f, -0.05f, 0.1f, 0.03f, 0.05f}, STEEL}})},
                              {"mesh_bottle", boxesModel({{{-0.03f, 0.0f, -0.03f, 0.03f, 0.2f, 0.03f}, 0x7F305080u}})},
                              {"mesh_jar", boxesModel({{{-0.05f, 0.0f, -0.05f, 0.05f, 0.12f, 0.05f}, WHITE}})},
                              {"mesh_tray", boxesModel({{{-0.15f, 0.0f, -0.1f, 0.15f, 0.02f, 0.1f}, STEEL}})},
                              {"mesh_bowl", boxesModel({{{-0.07f, 0.0f, -0.07f, 0.07f, 0.05f, 0.07f}, WHITE}})},
                              {"mesh_wall_cabinet",
                               fittingModel({-0.5f, -0.6f, -0.2f, 0.5f, 0.6f, 0.2f}, WHITE,
                                            {-0.5f, -0.6f, 0.2f, -0.45f, 0.6f, 0.9f}, WHITE)},
                              {"mesh_film_viewer",
                               fittingModel({-0.4f, -0.3f, -0.05f, 0.4f, 0.3f, 0.05f}, DARK,
                                            {-0.36f, -0.26f, 0.05f, 0.36f, 0.26f, 0.06f}, 0x7FE0F0FFu)},
                              {"mesh_operating_lamp",
                               fittingModel({-0.3f, -0.6f, -0.3f, 0.3f, 0.0f, 0.3f}, WHITE,
                                            {-0.28f, -0.62f, -0.28f, 0.28f, -0.6f, 0.28f}, 0x7FFFF8D0u)}},
                             error);
}

namespace {

// The level's own animations: the waking and the healing scenes (the camera's and the player's
// parts), the bed's clamps closing, and the clamps at rest where they end.
bool writeFacilityAnims(const std::string& out, std::string* error) {
    if (!datakit::makeDirs(out + "/pak/anim/lv60")) {
        *error = "cannot make " + out + "/pak/anim/lv60";
        return false;
    }
    datakit::PakWriter scenes, revisit;
    for (const auto& [name, in] : datakit::figureFacilityAnims())
        scenes.add(datakit::animMemberName(name), datakit::writeAnim(in));
    for (const auto& [name, in] : datakit::figureFacilityRevisitAnims())
        revisit.add(datakit::animMemberName(name), datakit::writeAnim(in));
    for (const auto& [pak, name] : {std::pair{&scenes, "lv60.pak"}, std::pair{&revisit, "revisit.pak"}}) {
        const std::string path = out + "/pak/anim/lv60/" + name;
        if (!pak->write(path)) {
            *error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

}  // namespace

bool writeSampleMedicalLevel(const std::string& out, std::string* error) {
    const std::string n = std::to_string(LEVEL);
    const std::string folder = out + "/assets/q7/models/level" + n + "/level" + n + "/win32/output/";
    const std::vector<uint8_t> level = datakit::writeBgLevel(background());
    if (!datakit::writeFile(folder + "level" + n + ".raw", level.data(), level.size())) {
        *error = "cannot write the level file of level 60 in " + folder;
        return false;
    }
    const std::vector<uint8_t> padFile = datakit::writePadFile(pads());
    const std::string padPath = out + "/" + datakit::padFileName(LEVEL);
    if (!datakit::writeFile(padPath, padFile.data(), padFile.size())) {
        *error = "cannot write " + padPath;
        return false;
    }
    const std::string soundPath = out + "/" + datakit::soundPadFileName(LEVEL);
    if (!datakit::writeText(soundPath, datakit::writeSoundPadText({}))) {
        *error = "cannot write " + soundPath;
        return false;
    }
    if (!writeFacilityAnims(out, error)) return false;
    const std::vector<uint8_t> data = dataFile();
    const std::string path = out + "/data/q7rozera.raw";
    if (data.empty() || !datakit::writeFile(path, data.data(), data.size())) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace mkdata
