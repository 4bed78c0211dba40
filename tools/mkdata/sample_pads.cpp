#include "mkdata/sample_pads.h"

#include "datakit/datakit.h"
#include "mkdata/sample_bg.h"
#include "mkdata/sample_mission.h"
#include "mkdata/sample_walkway.h"

namespace mkdata {

namespace {

datakit::PadDesc padAt(int id, int zone, float x, float y, float z) {
    datakit::PadDesc p;
    p.id = id;
    p.zone = zone;
    p.x = x;
    p.y = y;
    p.z = z;
    p.sizeClass = 3;  // 1.0
    return p;
}

}  // namespace

datakit::PadFileDesc samplePads() {
    datakit::PadFileDesc f;
    f.main = {padAt(1001, 0, 3, 0, 5),  padAt(1002, 0, 8, 0, 5),  padAt(1003, 0, 12, 1, 5),
              padAt(1004, 0, 17, 1, 3), padAt(1005, 0, 17, 1, 7), padAt(1006, 1, 23, 1, 5),
              padAt(1007, 1, 28, 1, 5), padAt(1008, 1, 33, 1, 5), padAt(1009, 1, 37, 1, 5)};
    f.links = {
        {0, 1001, 1002}, {0, 1002, 1003}, {0, 1003, 1004}, {0, 1003, 1005},
        {0x2, 1004, 1005},                    // one way, 1004 to 1005
        {0, 1004, 1006}, {0, 1005, 1006},     // cross links through the portal at x = 20
        {0, 1006, 1007},
        {0x44, 1007, 1008},                   // through the door at x = 30 (4: a door's link)
        {0, 1008, 1009},
    };
    // The guard's post looks down the second room towards the first.
    f.main[4].angle = 270.0f;
    // The far end, zone 2: through the yard's far wall along the corridor into the storehall,
    // to the guard's post, up the ladder and to the exit.
    const float floor = SAMPLE_CORRIDOR_MIN[1], gallery = SAMPLE_GALLERY.y;
    const float* exit = SAMPLE_EXIT_AT;
    for (const datakit::PadDesc& p :
         {padAt(SAMPLE_PAD_CORRIDOR, 2, 42.5f, floor, 5), padAt(SAMPLE_PAD_CORRIDOR_MID, 2, 48.0f, floor, 5),
          padAt(SAMPLE_PAD_CORRIDOR_END, 2, 54.0f, floor, 5), padAt(SAMPLE_PAD_STOREHALL, 2, 60.0f, floor, 5),
          padAt(SAMPLE_PAD_POST, 2, 65.0f, floor, 4), padAt(SAMPLE_PAD_LADDER, 2, 62.5f, floor, 3.5f),
          padAt(SAMPLE_PAD_GALLERY, 2, 60.0f, gallery, 1.3f), padAt(SAMPLE_PAD_EXIT, 2, exit[0], exit[1], exit[2])})
        f.main.push_back(p);
    f.main.back().angle = 0.0f;
    f.main[f.main.size() - 4].angle = 270.0f;  // the post looks back towards the corridor
    f.main[f.main.size() - 7].angle = 270.0f;  // the patrol, at the corridor's middle, towards the yard
    f.main[f.main.size() - 8].angle = 90.0f;   // the corridor's entrance looks down the corridor
    for (const datakit::PadLinkDesc& l :
         std::initializer_list<datakit::PadLinkDesc>{{0, 1009, SAMPLE_PAD_CORRIDOR},
                                                     {0, SAMPLE_PAD_CORRIDOR, SAMPLE_PAD_CORRIDOR_MID},
                                                     {0, SAMPLE_PAD_CORRIDOR_MID, SAMPLE_PAD_CORRIDOR_END},
                                                     {0, SAMPLE_PAD_CORRIDOR_END, SAMPLE_PAD_STOREHALL},
                                                     {0, SAMPLE_PAD_STOREHALL, SAMPLE_PAD_POST},
                                                     {0, SAMPLE_PAD_STOREHALL, SAMPLE_PAD_LADDER},
                                                     {0, SAMPLE_PAD_STOREHALL, SAMPLE_PAD_EXIT},
                                                     {0, SAMPLE_PAD_POST, SAMPLE_PAD_EXIT}})
        f.links.push_back(l);
    // The lookout's corner of the hall and the gallery's lip, both off the ways the others walk.
    f.main.push_back(padAt(SAMPLE_PAD_LOOKOUT, 1, SAMPLE_LOOKOUT_AT[0], SAMPLE_LOOKOUT_AT[1], SAMPLE_LOOKOUT_AT[2]));
    f.main.back().angle = 180.0f;
    f.links.push_back({0, 1006, SAMPLE_PAD_LOOKOUT});
    f.main.push_back(
        padAt(SAMPLE_PAD_LEDGE_LIP, 2, SAMPLE_LEDGE_LIP_AT[0], SAMPLE_LEDGE_LIP_AT[1], SAMPLE_LEDGE_LIP_AT[2]));
    f.main.back().flags |= SAMPLE_PAD_NOSNAP;
    f.main.back().angle = 180.0f;  // facing the gallery's wall
    // The spot below the lip where the gallery's guard keeps watch.
    f.main.push_back(padAt(SAMPLE_PAD_LEDGE_FOOT, 2, SAMPLE_LEDGE_LIP_AT[0], floor, SAMPLE_LEDGE_LIP_AT[2]));
    f.main.back().angle = 180.0f;
    f.links.push_back({0, SAMPLE_PAD_STOREHALL, SAMPLE_PAD_LEDGE_FOOT});
    f.links.push_back({0, SAMPLE_PAD_LEDGE_LIP, SAMPLE_PAD_LEDGE_FOOT});
    // The wardrobe's search pad, a second pad of the porter's pad.
    datakit::PadDesc search;
    search.id = 1;
    search.zone = 1007;
    search.flags = 1 | 0x20;  // searched inside a prop
    search.x = SAMPLE_WARDROBE_SEARCH_AT[0], search.y = SAMPLE_WARDROBE_SEARCH_AT[1];
    search.z = SAMPLE_WARDROBE_SEARCH_AT[2];
    f.second.push_back(search);
    // The way from the ladder's foot straight to the gallery's middle, kept with the pads but
    // closed to routes by the level's start: it misses the ladder.
    f.links.push_back({0, SAMPLE_PAD_LADDER, SAMPLE_PAD_GALLERY});
    // Up the ladder: from its foot to its top, a passage, then along the gallery.
    f.main.push_back(padAt(SAMPLE_PAD_LADDER_TOP, 2, SAMPLE_LADDER_TOP_AT[0], SAMPLE_LADDER_TOP_AT[1],
                           SAMPLE_LADDER_TOP_AT[2]));
    f.main.back().angle = 0.0f;  // looking out over the storehall
    f.links.push_back({SAMPLE_LINK_LADDER, SAMPLE_PAD_LADDER, SAMPLE_PAD_LADDER_TOP});
    f.links.push_back({0, SAMPLE_PAD_LADDER_TOP, SAMPLE_PAD_GALLERY});
    // The wall start at the first room's back wall, linked to the room's start.
    f.main.push_back(padAt(SAMPLE_PAD_WALL, 0, SAMPLE_WALL_START_AT[0], SAMPLE_WALL_START_AT[1], SAMPLE_WALL_START_AT[2]));
    f.main.back().angle = 0.0f;
    f.links.push_back({0, 1001, SAMPLE_PAD_WALL});
    // The terminal start, linked to the room's start.
    f.main.push_back(padAt(SAMPLE_PAD_TERMINAL, 0, SAMPLE_TERMINAL_START_AT[0], SAMPLE_TERMINAL_START_AT[1],
                           SAMPLE_TERMINAL_START_AT[2]));
    f.main.back().angle = 270.0f;
    f.links.push_back({0, 1001, SAMPLE_PAD_TERMINAL});
    // The console start in the hall, linked to the porter's pad by the yard door.
    f.main.push_back(padAt(SAMPLE_PAD_CONSOLE, 1, SAMPLE_CONSOLE_START_AT[0], SAMPLE_CONSOLE_START_AT[1],
                           SAMPLE_CONSOLE_START_AT[2]));
    f.main.back().angle = 90.0f;
    f.links.push_back({0, 1007, SAMPLE_PAD_CONSOLE});
    // The wardrobe start in the hall, linked to the porter's pad too.
    f.main.push_back(padAt(SAMPLE_PAD_WARDROBE, 1, SAMPLE_WARDROBE_START_AT[0], SAMPLE_WARDROBE_START_AT[1],
                           SAMPLE_WARDROBE_START_AT[2]));
    f.main.back().angle = 0.0f;
    f.links.push_back({0, 1007, SAMPLE_PAD_WARDROBE});
    return f;
}

datakit::SoundPadFileDesc sampleSoundPads() {
    datakit::SoundPadFileDesc f;
    datakit::SoundPadDesc hum;
    hum.extref = 1;
    hum.room = 1;
    hum.sound = 1;
    hum.pos[0] = 5, hum.pos[1] = 0, hum.pos[2] = 5;
    hum.radius = 2;
    hum.falloff = 3;
    datakit::SoundPadDesc hall = hum;
    hall.extref = 2;
    hall.room = 3;
    hall.pos[0] = 25, hall.pos[1] = 1;
    hall.radius = 0;
    hall.falloff = 1;
    hall.flags = 4;  // rectangular
    hall.rect[0] = -3, hall.rect[1] = 3, hall.rect[2] = -2, hall.rect[3] = 2;
    hall.roty = 90;
    datakit::SoundPadDesc yard = hum;
    yard.extref = 3;
    yard.room = 4;
    yard.pos[0] = 35, yard.pos[1] = 1;
    yard.radius = 4;
    yard.falloff = 1;
    datakit::SwitchPadDesc door;
    door.extref = 1;
    door.room = 3;
    door.pos[0] = 30, door.pos[1] = 1, door.pos[2] = 5;
    door.radius = 1.5f;
    door.roty = 90;  // forward: towards room 4
    f.sounds = {hum, hall, yard};
    f.switches = {door};
    f.switchToSound = {{1, 3}};
    return f;
}

bool writeSamplePads(const std::string& out, std::string* error) {
    const std::vector<uint8_t> pads = datakit::writePadFile(samplePads());
    const std::string padPath = out + "/" + datakit::padFileName(SAMPLE_BG_LEVEL);
    if (!datakit::writeFile(padPath, pads.data(), pads.size())) {
        *error = "cannot write " + padPath;
        return false;
    }
    datakit::EdgeFileDesc edgeFile = sampleEdges();
    edgeFile.ladders.push_back(sampleGalleryLadder());
    edgeFile.ladders.push_back(sampleGantryLadder());
    const std::vector<uint8_t> edges = datakit::writeEdgeFile(edgeFile);
    const std::string edgePath = out + "/" + datakit::edgeFileName(SAMPLE_BG_LEVEL);
    if (!datakit::writeFile(edgePath, edges.data(), edges.size())) {
        *error = "cannot write " + edgePath;
        return false;
    }
    const std::string soundPath = out + "/" + datakit::soundPadFileName(SAMPLE_BG_LEVEL);
    if (!datakit::writeText(soundPath, datakit::writeSoundPadText(sampleSoundPads()))) {
        *error = "cannot write " + soundPath;
        return false;
    }
    return true;
}

}  // namespace mkdata
