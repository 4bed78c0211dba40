#include "mkdata/sample_lv60.h"

#include "datakit/bglevel.h"
#include "datakit/datakit.h"
#include "datakit/dds.h"
#include "datakit/leveldata.h"
#include "datakit/pad.h"

namespace mkdata {

namespace {

using datakit::Vec3;

constexpr int LEVEL = 60;
constexpr uint32_t ALL_SKILLS = 0x80 | 0x100 | 0x200;
constexpr int MAT_QUARTERS = 0, MAT_CHECKER = 1, MAT_STRIPES = 2;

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
    bg.textureRows = {{datakit::SAMPLE_TEXTURE_QUARTERS, 0}, {datakit::SAMPLE_TEXTURE_CHECKER, 0},
                      {datakit::SAMPLE_TEXTURE_STRIPES, 0}};
    bg.materials = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    // Room 1, the isolation cell; room 2, the corridor; room 3, the surgery; room 4, the lift.
    bg.rooms.push_back(datakit::bgBoxRoom({0, 0, 0}, {6, 3, 6}, MAT_CHECKER, MAT_QUARTERS, {{3, 2, 4, 0, DOOR_Y}}));
    bg.rooms.push_back(datakit::bgBoxRoom({1, 0, 6}, {5, 3, 34}, MAT_CHECKER, MAT_STRIPES,
                                          {{2, 2, 4, 0, DOOR_Y}, {1, 24, 28, 0, DOOR_Y}, {0, 30, 33, 0, DOOR_Y}}));
    bg.rooms.push_back(datakit::bgBoxRoom({5, 0, 20}, {17, 3.5f, 34}, MAT_QUARTERS, MAT_QUARTERS, {{0, 24, 28, 0, DOOR_Y}}));
    bg.rooms.push_back(datakit::bgBoxRoom({-3, 0, 29}, {1, 3, 34}, MAT_STRIPES, MAT_STRIPES, {{1, 30, 33, 0, DOOR_Y}}));
    bg.portals = {
        portal(1, 2, {0, 0, 1}, {{2, 0, 6}, {4, 0, 6}, {4, DOOR_Y, 6}, {2, DOOR_Y, 6}}),
        portal(2, 3, {1, 0, 0}, {{5, 0, 24}, {5, 0, 28}, {5, DOOR_Y, 28}, {5, DOOR_Y, 24}}),
        portal(4, 2, {1, 0, 0}, {{1, 0, 30}, {1, 0, 33}, {1, DOOR_Y, 33}, {1, DOOR_Y, 30}}),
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
        pad(1004, 6, 7.0f, 26.0f),   pad(1040, 7, -1.5f, 31.5f), pad(1046, 10, 12.0f, 27.0f),
        pad(1053, 0, 1.5f, 4.5f),    pad(1054, 1, 4.5f, 4.5f),   pad(1065, 9, 3.0f, 20.0f),
        pad(1066, 12, 3.0f, 26.0f),  pad(1081, 5, 3.0f, 8.0f),   pad(1089, 11, 3.0f, 31.0f),
        pad(1090, 2, 14.0f, 31.0f),
    };
    f.links = {{0, 1001, 1053}, {0, 1001, 1054}, {0, 1054, 1081}, {0, 1053, 1081}, {0, 1081, 1002},
               {0, 1002, 1065}, {0, 1065, 1066}, {0, 1066, 1089}, {0, 1066, 1004}, {0, 1004, 1046},
               {0, 1046, 1090}, {0, 1089, 1003}, {0, 1003, 1040}};
    return f;
}

// Spawn definition words the level code reads: its message hook and hostility test indices.
constexpr int DEF_WORD_MESSAGE_HOOK = 0x68 / 4, DEF_WORD_HOSTILITY = 0x7C / 4;
constexpr uint32_t HOOK_GUARD = 40, HOOK_DOCTOR = 41, HOSTILITY = 20;

constexpr uint32_t tag(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

std::vector<uint8_t> dataFile() {
    datakit::LevelDataWriter w;
    struct Person {
        char name[5];
        int typeIndex, padId;
        uint32_t hook;
    };
    // The guards stand by the surgery's door and its tables; the doctors at the tables.
    const Person people[] = {{"GUAR", 1, 1004, HOOK_GUARD},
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
    w.addStartPoint(ALL_SKILLS, 1001, 2);
    w.addRow(datakit::LD_PAD_GROUPS, {});
    w.setPadGroupLists({{0, 1}});
    return w.build();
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
    const std::vector<uint8_t> data = dataFile();
    const std::string path = out + "/data/q7rozera.raw";
    if (data.empty() || !datakit::writeFile(path, data.data(), data.size())) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace mkdata
