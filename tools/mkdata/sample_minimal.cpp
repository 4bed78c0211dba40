/*
 * Builds three one-room levels from a table and writes their files under an output folder. For
 * each row, the room's box gives both the background and the places of four pads, so a new row
 * needs no pad positions of its own. The pad file, the sound pad text and, where the row names
 * one, the level data follow. The first failed write sets the error text and ends the run, leaving
 * the files already written in place.
 */
#include "mkdata/sample_minimal.h"

#include "datakit/bglevel.h"
#include "datakit/datakit.h"
#include "datakit/dds.h"
#include "datakit/leveldata.h"
#include "datakit/pad.h"

#include <cstdio>

namespace mkdata {

namespace {

using datakit::Vec3;

struct MinimalLevel {
    int level;
    Vec3 min, max;           // the one room
    int floorMaterial, wallMaterial;
    const char* dataFile;    // null: the start point comes from the level's own code
};

// The start pad 1001 near one wall, three more pads across the room.
const MinimalLevel LEVELS[] = {
    {73, {0, 0, 0}, {16, 5, 12}, 1, 0, nullptr},                 // a walled yard
    {74, {0, 0, 0}, {8, 3, 6}, 1, 2, "data/q7minimal.raw"},      // a storeroom
    {69, {0, 0, 0}, {10, 4, 10}, 1, 2, "data/q7testlevel.raw"},  // a bare test room
};

datakit::PadDesc padAt(int id, float x, float y, float z) {
    datakit::PadDesc p;
    p.id = id;
    p.zone = 0;
    p.x = x;
    p.y = y;
    p.z = z;
    p.sizeClass = 3;
    return p;
}

bool writeLevel(const MinimalLevel& m, const std::string& out, std::string* error) {
    const std::string n = std::to_string(m.level);
    datakit::BgLevelDesc bg;
    bg.textureRows = {{datakit::SAMPLE_TEXTURE_QUARTERS, 0}, {datakit::SAMPLE_TEXTURE_CHECKER, 0},
                      {datakit::SAMPLE_TEXTURE_STRIPES, 0}};
    bg.materials = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    bg.rooms.push_back(datakit::bgBoxRoom(m.min, m.max, m.floorMaterial, m.wallMaterial, {}));
    const std::string folder = out + "/assets/q7/models/level" + n + "/level" + n + "/win32/output/";
    const std::vector<uint8_t> level = datakit::writeBgLevel(bg);
    if (!datakit::writeFile(folder + "level" + n + ".raw", level.data(), level.size())) {
        *error = "cannot write the level file of level " + n + " in " + folder;
        return false;
    }
    const float x0 = m.min[0], z0 = m.min[2], x1 = m.max[0], z1 = m.max[2], y = m.min[1];
    // In level 74, 8 by 6, the middles are 4 and 3, so the pads stand at (1.5, 3), (4, 1.5), (6.5,
    // 3) and (4, 4.5) in x and z. A room 3 or less across would make opposite pads meet or swap
    // sides.
    const float xm = (x0 + x1) * 0.5f, zm = (z0 + z1) * 0.5f;
    datakit::PadFileDesc pads;
    pads.main = {padAt(1001, x0 + 1.5f, y, zm), padAt(1002, xm, y, z0 + 1.5f), padAt(1003, x1 - 1.5f, y, zm),
                 padAt(1004, xm, y, z1 - 1.5f)};
    // A ring round the room: each pad joins the next and the last joins the first, with no link
    // straight across.
    pads.links = {{0, 1001, 1002}, {0, 1002, 1003}, {0, 1003, 1004}, {0, 1004, 1001}};
    const std::vector<uint8_t> padFile = datakit::writePadFile(pads);
    const std::string padPath = out + "/" + datakit::padFileName(m.level);
    if (!datakit::writeFile(padPath, padFile.data(), padFile.size())) {
        *error = "cannot write " + padPath;
        return false;
    }
    const std::string soundPath = out + "/" + datakit::soundPadFileName(m.level);
    // With no sound pads to describe, the file is still written.
    if (!datakit::writeText(soundPath, datakit::writeSoundPadText({}))) {
        *error = "cannot write " + soundPath;
        return false;
    }
    if (m.dataFile) {
        // The start point names pad 1001, so this number must match the first pad above.
        const std::vector<uint8_t> data = datakit::buildMinimalLevelData(1001);
        const std::string path = out + "/" + m.dataFile;
        // Empty data counts as a failure before anything is written, with the same message as a
        // failed write.
        if (data.empty() || !datakit::writeFile(path, data.data(), data.size())) {
            *error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

}  // namespace

bool writeSampleMinimalLevels(const std::string& out, std::string* error) {
    for (const MinimalLevel& m : LEVELS)
        if (!writeLevel(m, out, error)) return false;
    return true;
}

}  // namespace mkdata
