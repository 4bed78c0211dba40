#include "mkdata/sample_leveldata.h"

#include "datakit/datakit.h"
#include "datakit/leveldata.h"
#include "mkdata/sample_mission.h"
#include "mkdata/sample_props.h"
#include "mkdata/sample_sound.h"

#include <tuple>

namespace mkdata {

namespace {

// Placement flags: every skill of a story game, in every placement variant.
constexpr uint32_t ALL_SKILLS = 0x80 | 0x100 | 0x200;

// A readable of the level (a type-0x1000000 row): pages from its first text on, the level's
// on-show function (its table index, 0 none), the reading flags, no screen.
void addReadable(datakit::LevelDataWriter& w, int def, uint32_t pages, const float (&at)[3], uint32_t firstText,
                 uint32_t onShow, uint32_t flags) {
    using datakit::floatWord;
    std::vector<uint32_t> row(18, 0);
    row[1] = ALL_SKILLS;
    row[2] = static_cast<uint32_t>(def);
    row[3] = pages;
    row[4] = floatWord(at[0]), row[5] = floatWord(at[1]), row[6] = floatWord(at[2]);
    row[13] = firstText;
    row[14] = onShow;
    row[15] = flags;
    row[17] = static_cast<uint32_t>(-1);
    w.addRow(datakit::LD_TYPE1000000, row);
}

// A watcher of the level (a type-512 row) at its own place, not a pad: its aim point, range,
// pitch and yaw limits (degrees), sweep speed, and the model's heading.
struct WatcherRow {
    uint32_t id;
    int def;
    const float (&at)[3];
    float yaw;
    float aim[3];
    float range, pitchMin, pitchMax, yawMin, yawMax, sweep;
    uint32_t flags = 0;   // placement flags (0x2: it has a lens to look through and an alarm link)
    int32_t alarm = 0;    // the alarm link with flag 0x2, -1 none
};

void addWatcher(datakit::LevelDataWriter& w, const WatcherRow& c) {
    using datakit::floatWord;
    std::vector<uint32_t> row(25, 0);
    row[0] = c.id;
    row[1] = ALL_SKILLS;
    row[2] = static_cast<uint32_t>(c.def);
    row[3] = c.flags;
    row[4] = static_cast<uint32_t>(c.alarm);
    row[5] = static_cast<uint32_t>(-1);
    row[6] = floatWord(c.aim[0]), row[7] = floatWord(c.aim[1]), row[8] = floatWord(c.aim[2]);
    row[9] = floatWord(1.0f), row[10] = floatWord(c.range);
    row[11] = floatWord(c.pitchMin), row[12] = floatWord(c.pitchMax);
    row[13] = floatWord(c.yawMin), row[14] = floatWord(c.yawMax);
    row[15] = floatWord(c.sweep);
    row[16] = floatWord(20.0f), row[17] = floatWord(35.0f);
    row[21] = floatWord(c.at[0]), row[22] = floatWord(c.at[1]), row[23] = floatWord(c.at[2]);
    row[24] = floatWord(c.yaw);
    w.addRow(datakit::LD_TYPE512, row);
}

std::vector<uint8_t> sampleDataFile() {
    using datakit::floatWord;
    datakit::LevelDataWriter w;
    // Two people across the yard, in the two skins of body 0 (the spawn-type pairs of the
    // descriptor); the tag doubles as the spawn type the counts are kept by. Both start by going
    // home to their guard pads: the guard crosses the second room, the
    // porter the hall.
    datakit::ChrSpawnDefDesc guard;
    guard.tag = 21;
    guard.placementFlags = ALL_SKILLS;
    guard.padId = 1003;
    guard.typeIndex = 0;
    guard.totalCount = 2;
    guard.squad = 7;
    guard.variant = 0;
    guard.behaviour[0] = 0x40 | 0x800;  // return, starting active
    guard.guardPad = 1005;
    // The guard sees 16 metres ahead within 60 degrees of its facing (down the second room and
    // through the opening into the first) and loses patience with a pest after three
    // provocations.
    guard.senseRange = floatWord(16.0f);
    guard.viewCos = floatWord(0.5f);
    guard.provokeStep = 40;
    guard.provokeStepQuiet = 40;
    // He alone wears a shield (his body hit as one sphere): the first bullet that reaches him
    // shimmers on it and spends it.
    datakit::ChrSpawnDefDesc shielded = guard;
    shielded.flagsB |= SAMPLE_DEF_SHIELDED;
    w.addRow(datakit::LD_SPAWN_DEFS, datakit::chrSpawnDefWords(shielded));
    datakit::ChrSpawnDefDesc porter = guard;
    porter.tag = 37;
    porter.padId = 1007;
    porter.typeIndex = 1;
    porter.totalCount = 1;
    porter.squad = 0;
    porter.variant = 1;
    porter.guardPad = 1006;
    porter.removalGroup = 3;  // the yard's porter leaves when the scripts clear group 3
    w.addRow(datakit::LD_SPAWN_DEFS, datakit::chrSpawnDefWords(porter));
    // The far end's two guards, armed with the pistol (index 0 of the level's weapon set): one
    // walks the corridor from its end towards the yard, one keeps his post in the storehall,
    // looking back at the corridor.
    datakit::ChrSpawnDefDesc patrol = guard;
    patrol.tag = SAMPLE_TAG_PATROL;
    patrol.padId = SAMPLE_PAD_CORRIDOR_END;
    patrol.guardPad = SAMPLE_PAD_CORRIDOR_MID;
    patrol.totalCount = 1;
    patrol.squad = 8;
    patrol.weapon = 0;
    w.addRow(datakit::LD_SPAWN_DEFS, datakit::chrSpawnDefWords(patrol));
    datakit::ChrSpawnDefDesc post = patrol;
    post.tag = SAMPLE_TAG_POST;
    post.padId = SAMPLE_PAD_POST;
    post.guardPad = SAMPLE_PAD_POST;
    post.variant = 1;
    w.addRow(datakit::LD_SPAWN_DEFS, datakit::chrSpawnDefWords(post));
    // The lookout's definition has no start mark: he waits dormant, his return home kept for
    // when he wakes. The guard on the gallery's lip starts active, falls, and keeps the spot
    // below it (his guard pad) facing the wall; he sees little beyond an arm's length.
    datakit::ChrSpawnDefDesc lookout = guard;
    lookout.tag = SAMPLE_TAG_LOOKOUT;
    lookout.padId = SAMPLE_PAD_LOOKOUT;
    lookout.guardPad = SAMPLE_PAD_LOOKOUT;
    lookout.behaviour[0] = 0x40;
    lookout.totalCount = 1;
    lookout.squad = 0;
    lookout.variant = 1;
    w.addRow(datakit::LD_SPAWN_DEFS, datakit::chrSpawnDefWords(lookout));
    datakit::ChrSpawnDefDesc ledge = lookout;
    ledge.tag = SAMPLE_TAG_LEDGE;
    ledge.padId = SAMPLE_PAD_LEDGE_LIP;
    ledge.guardPad = SAMPLE_PAD_LEDGE_FOOT;
    ledge.behaviour[0] = 0x40 | 0x800;
    ledge.variant = 0;
    ledge.senseRange = floatWord(1.0f);
    ledge.viewCos = floatWord(0.95f);
    w.addRow(datakit::LD_SPAWN_DEFS, datakit::chrSpawnDefWords(ledge));
    datakit::ChrSpawnDefDesc relief = porter;
    relief.tag = SAMPLE_TAG_RELIEF;
    relief.padId = relief.guardPad = SAMPLE_PAD_RELIEF;
    relief.removalGroup = 0;
    relief.aliveMax = 1;
    relief.totalCount = SAMPLE_RELIEF_COUNT;
    relief.respawn = SAMPLE_RELIEF_RESPAWN;
    relief.globalFlag = SAMPLE_RELIEF_FLAG;
    w.addRow(datakit::LD_SPAWN_DEFS, datakit::chrSpawnDefWords(relief));
    // The gallery's watchman starts at the foot of its ladder and goes home up it to the
    // gallery, where he keeps watch over the storehall; unarmed, and he sees little beyond an
    // arm's length.
    datakit::ChrSpawnDefDesc watchman = ledge;
    watchman.tag = SAMPLE_TAG_WATCHMAN;
    watchman.padId = SAMPLE_PAD_LADDER;
    watchman.guardPad = SAMPLE_PAD_GALLERY;
    watchman.variant = 1;
    w.addRow(datakit::LD_SPAWN_DEFS, datakit::chrSpawnDefWords(watchman));
    // The alarm wave's guard: no activation test and no pad of his own, so only the wave makes
    // him, at its pad; armed with the pistol, he comes in investigating the alarm.
    datakit::ChrSpawnDefDesc waveGuard = patrol;
    waveGuard.tag = SAMPLE_TAG_WAVE_GUARD;
    waveGuard.padId = -1;
    waveGuard.guardPad = -1;
    waveGuard.squad = 0;
    waveGuard.activation = 0;
    waveGuard.behaviour[0] = waveGuard.behaviour[1] = 0;
    waveGuard.aliveMax = SAMPLE_WAVE_LIMIT;
    waveGuard.totalCount = SAMPLE_WAVE_MAX;
    waveGuard.waveKind = 1;
    waveGuard.waveId = SAMPLE_WAVE_ZONE;
    w.addRow(datakit::LD_SPAWN_DEFS, datakit::chrSpawnDefWords(waveGuard));
    datakit::AlarmWaveDesc wave;
    wave.zone = SAMPLE_WAVE_ZONE;
    wave.padIds[0] = SAMPLE_WAVE_PAD;
    wave.limitAlarm = SAMPLE_WAVE_LIMIT;
    wave.limitInvestigate = 1;
    wave.minGap = SAMPLE_WAVE_GAP;
    wave.pause = SAMPLE_WAVE_PAUSE;
    wave.maxSpawns = SAMPLE_WAVE_MAX;
    w.addRow(datakit::LD_ALARM_WAVES, datakit::alarmWaveWords(wave));
    // Three placed objects: a crate tagged "CRT1", a table, and one only on hard.
    const uint32_t CRT1 = 'C' | 'R' << 8 | 'T' << 16 | '1' << 24;
    w.addRow(datakit::LD_PLACEMENTS, {CRT1, ALL_SKILLS, 12, floatWord(7.0f), floatWord(0.0f), floatWord(3.0f), 0, 0,
                                      0, 0, 0, 0, 0, static_cast<uint32_t>(-1)});
    w.addRow(datakit::LD_PLACEMENTS, {static_cast<uint32_t>(-1), ALL_SKILLS, 14, floatWord(6.5f), floatWord(0.0f),
                                      floatWord(7.0f), 0, 0, 0, 0, 0, 0, 0, static_cast<uint32_t>(-1)});
    w.addRow(datakit::LD_PLACEMENTS, {static_cast<uint32_t>(-1), 0x200, 15, floatWord(0.0f), floatWord(0.0f),
                                      floatWord(6.0f), 0, 0, 0, 0, 0, 0, 0, static_cast<uint32_t>(-1)});
    // Five crates that fall as moving bodies (mass in word 16, friction, restitution, no
    // shape row, no motion flags): three drop onto each other into a stack by the far wall,
    // two tumble down tilted by the near wall, clear of the
    // start point and the pickup.
    struct Drop {
        float x, y, z, pitch, yaw, roll;  // degrees
    };
    const Drop drops[] = {{6.5f, 0.3f, 7.5f, 0, 0, 0},    {6.5f, 1.6f, 7.5f, 0, 12, 0},
                          {6.5f, 2.8f, 7.5f, 0, -9, 0},   {2.5f, 1.5f, 1.8f, 30, 17, 23},
                          {8.6f, 2.0f, 1.4f, -35, 57, 12}};
    for (const Drop& d : drops)
        w.addRow(datakit::LD_PLACEMENTS,
                 {static_cast<uint32_t>(-1), ALL_SKILLS, 12, floatWord(d.x), floatWord(d.y), floatWord(d.z),
                  floatWord(d.pitch), floatWord(d.yaw), floatWord(d.roll), 0, 0, 0, 0, static_cast<uint32_t>(-1), 0,
                  0, floatWord(20.0f), floatWord(0.5f), floatWord(0.1f), static_cast<uint32_t>(-1), 0});
    // A lamp on a chain 3.3 long that hangs from room 4's ceiling in the corner behind the
    // intro's cameras: a moving body of mass 4 (no shape row, no motion flags) that the level
    // code joins to the ceiling and pushes once, so that it swings.
    const uint32_t CHN1 = 'C' | 'H' << 8 | 'N' << 16 | '1' << 24;
    w.addRow(datakit::LD_PLACEMENTS,
             {CHN1, ALL_SKILLS, static_cast<uint32_t>(SAMPLE_DEF_CHAIN_LAMP), floatWord(38.6f), floatWord(1.68f),
              floatWord(1.4f), 0, 0, 0, 0, 0, 0, 0, static_cast<uint32_t>(-1), 0, 0, floatWord(4.0f), floatWord(0.5f),
              floatWord(0.1f), static_cast<uint32_t>(-1), 0});
    // An oil barrel in the hall between the two guards that explodes when destroyed (topples,
    // explosive, debris kind 0), and a crate that burns behind the wall at the hall's
    // entrance: destruction flags in word 21.
    const uint32_t BRL1 = 'B' | 'R' << 8 | 'L' << 16 | '1' << 24;
    const uint32_t CRT2 = 'C' | 'R' << 8 | 'T' << 16 | '2' << 24;
    // A floor lamp in the second room's far corner that sparks and topples when shot to pieces; the
    // level code gives it the staged handler (its shade cracks first). A monitor on the table that
    // sparks when shot to pieces; the level code breaks its screen then.
    const uint32_t LMP1 = 'L' | 'M' << 8 | 'P' << 16 | '1' << 24;
    struct Breakable {
        uint32_t tag;
        float x, y, z;
        uint32_t destruction;
        int def;
    };
    const Breakable breakables[] = {{BRL1, 23.0f, 1.0f, 8.5f, SAMPLE_BARREL_DESTRUCTION, SAMPLE_DEF_BREAKABLE},
                                    {CRT2, 18.0f, 1.0f, 9.2f, SAMPLE_CRATE_DESTRUCTION, SAMPLE_DEF_BREAKABLE},
                                    {LMP1, 10.8f, 1.0f, 9.3f, SAMPLE_LAMP_DESTRUCTION, SAMPLE_DEF_LAMP},
                                    {SAMPLE_TAG_MONITOR, 6.3f, 0.75f, 6.8f, SAMPLE_MONITOR_DESTRUCTION,
                                     SAMPLE_DEF_MONITOR}};
    for (const Breakable& b : breakables) {
        std::vector<uint32_t> row = {b.tag, ALL_SKILLS, static_cast<uint32_t>(b.def), floatWord(b.x), floatWord(b.y), floatWord(b.z), 0, 0, 0, 0,
                                     0, 0, 0, static_cast<uint32_t>(-1)};
        row.resize(22, 0);
        row[21] = b.destruction;
        w.addRow(datakit::LD_PLACEMENTS, row);
    }
    // The yard office's computer against the first room's west wall, its screen towards the
    // room (yaw 90); word 9 names the model's texture row that shows the screen.
    w.addRow(datakit::LD_PLACEMENTS, {SAMPLE_TAG_TERMINAL, ALL_SKILLS, static_cast<uint32_t>(SAMPLE_DEF_TERMINAL),
                                      floatWord(SAMPLE_TERMINAL_AT[0]), floatWord(SAMPLE_TERMINAL_AT[1]),
                                      floatWord(SAMPLE_TERMINAL_AT[2]), 0, floatWord(SAMPLE_TERMINAL_YAW), 0,
                                      static_cast<uint32_t>(SAMPLE_TERMINAL_SCREEN_SLOT), 0, 0, 0,
                                      static_cast<uint32_t>(-1)});
    // A chair by the second room's east wall, facing into the room; the level code lets the
    // player sit on it.
    w.addRow(datakit::LD_PLACEMENTS, {SAMPLE_TAG_CHAIR, ALL_SKILLS, static_cast<uint32_t>(SAMPLE_DEF_CHAIR),
                                      floatWord(SAMPLE_CHAIR_AT[0]), floatWord(SAMPLE_CHAIR_AT[1]),
                                      floatWord(SAMPLE_CHAIR_AT[2]), 0, floatWord(270.0f), 0, 0, 0, 0, 0,
                                      static_cast<uint32_t>(-1)});
    // A weapon pickup (set entry 0, the pistol) with ammunition row 11 at pad 1002, and a
    // switch; a game that arms the player from his start point places no pickup of entry 0.
    w.addRow(datakit::LD_PICKUPS, {ALL_SKILLS, 2, 0, 11, 0, 1002, static_cast<uint32_t>(-1)});
    // A box of its rounds at the top of the steps into the second room.
    w.addRow(datakit::LD_PICKUPS, {ALL_SKILLS, 64, 0, 11, 0, 1003, static_cast<uint32_t>(-1)});

    // The yard door: a double sliding door (kind 8) on the portal between the hall and the
    // yard at x = 30, on the pad link 1007-1008, opening as someone comes near and closing
    // four seconds after. Its panels run along z (yaw 90).
    std::vector<uint32_t> door(31, 0);
    door[0] = 'Y' | 'D' << 8 | 'R' << 16 | '1' << 24;
    door[1] = ALL_SKILLS;
    door[2] = SAMPLE_DEF_DOOR;
    door[3] = 8;
    door[5] = 1007;
    door[6] = floatWord(1.0f);                       // each panel slides 1 unit
    door[7] = 3;                                     // the portal between rooms 3 and 4
    door[8] = 1u << 10;                              // AUTOOPEN
    door[10] = floatWord(0.025f);                    // per tick: open in 40 ticks
    door[12] = SAMPLE_SOUND_DOOR_OPEN;
    door[14] = SAMPLE_SOUND_DOOR_CLOSE;
    door[15] = floatWord(20.0f);
    door[16] = floatWord(1.5f);                      // opens for someone within 1.5 units
    door[18] = floatWord(30.0f), door[19] = floatWord(1.0f), door[20] = floatWord(5.0f);
    door[21] = floatWord(90.0f);
    door[25] = floatWord(-1.0f);                     // the open sound at the start
    door[26] = floatWord(-1.0f);
    w.addRow(datakit::LD_DOORS, door);
    // A vent low in the back wall of the second room: its grille flips up as a player's hand
    // lifts it (the "open_vent" reach) and stays open.
    std::vector<uint32_t> vent(31, 0);
    vent[0] = 'V' | 'N' << 8 | 'T' << 16 | '1' << 24;
    vent[1] = ALL_SKILLS;
    vent[2] = SAMPLE_DEF_VENT;
    vent[3] = 22;
    vent[5] = static_cast<uint32_t>(-5);             // no pad
    vent[6] = floatWord(1.0f);
    vent[7] = static_cast<uint32_t>(-1);             // no portal
    vent[8] = 1u << 14;                              // STAYOPEN
    vent[10] = floatWord(0.025f);
    vent[12] = SAMPLE_SOUND_DOOR_CLOSE;
    vent[14] = SAMPLE_SOUND_DOOR_CLOSE;
    vent[15] = floatWord(12.0f);
    vent[16] = floatWord(1.0f);
    vent[18] = floatWord(15.0f), vent[19] = floatWord(1.3f), vent[20] = floatWord(9.95f);
    vent[25] = floatWord(-1.0f);
    vent[26] = floatWord(-1.0f);
    w.addRow(datakit::LD_DOORS, vent);
    // A lever on the hall's wall beside the yard door: each pull opens or closes it (switch 7,
    // behaviour entry 1 driving the door it links, flag 0x4 a lever; anyone may pull it).
    w.addRow(datakit::LD_SWITCHES,
             datakit::switchWords({7, SAMPLE_DEF_SWITCH, {29.8f, 1.8f, 2.5f}, 270.0f, 1, door[0], -1, 1, 1u << 2}, ALL_SKILLS));
    // The alarm panel on the storehall's far wall: pressed, it raises the alarm of the far end
    // (zone group 1) at the guard's post; pressed again, it calls it off.
    // Switch 8, behaviour entry 4 (the alarm) on zone group 1; flag 0x40: a big button, pressed
    // with the flat hand.
    const float* pa = SAMPLE_ALARM_PANEL_AT;
    w.addRow(datakit::LD_SWITCHES, datakit::switchWords({8, SAMPLE_DEF_ALARM_PANEL, {pa[0], pa[1], pa[2]}, 270.0f, 4, 1,
                                                         -1, 0, 0x40, SAMPLE_PAD_POST},
                                                        ALL_SKILLS));
    // A wardrobe against the hall's back wall, its door facing into the room.
    w.addRow(datakit::LD_CUPBOARDS, {static_cast<uint32_t>(-1), ALL_SKILLS, 1, 0, SAMPLE_DEF_CABINET, floatWord(27.0f),
                                     floatWord(1.0f), floatWord(9.6f), 0, floatWord(180.0f), 0,
                                     SAMPLE_SOUND_DOOR_CLOSE, SAMPLE_SOUND_DOOR_CLOSE, 0, 3});
    // A store door in the second room's front wall, hinged at x = 14.9, its leaf to x = 14: the player
    // opens it by hand or opens it a crack to peek through.
    std::vector<uint32_t> store(31, 0);
    store[0] = 'S' | 'T' << 8 | 'R' << 16 | '1' << 24;
    store[1] = ALL_SKILLS;
    store[2] = SAMPLE_DEF_SIDE_DOOR;
    store[3] = 20;
    store[5] = static_cast<uint32_t>(-5);           // no pad
    store[6] = floatWord(1.0f);
    store[7] = static_cast<uint32_t>(-1);           // no portal
    store[10] = floatWord(0.05f);
    store[12] = SAMPLE_SOUND_DOOR_OPEN;
    store[14] = SAMPLE_SOUND_DOOR_CLOSE;
    store[15] = floatWord(12.0f);
    store[16] = floatWord(1.0f);
    store[18] = floatWord(SAMPLE_STORE_DOOR_AT[0]), store[19] = floatWord(SAMPLE_STORE_DOOR_AT[1]);
    store[20] = floatWord(SAMPLE_STORE_DOOR_AT[2]);
    store[25] = floatWord(-1.0f);
    store[26] = floatWord(-1.0f);
    w.addRow(datakit::LD_DOORS, store);
    // A note of two pages pinned up beside it (multi-line text, no screen), read standing 0.9 in
    // front of it.
    addReadable(w, SAMPLE_DEF_NOTE, 2, SAMPLE_NOTE_AT, SAMPLE_TEXT_NOTE, 0, 0x1);
    // The roster beside it: three sheets (the last left blank), each shown to the level as it
    // comes into view.
    addReadable(w, SAMPLE_DEF_ROSTER, 3, SAMPLE_ROSTER_AT, SAMPLE_TEXT_ROSTER, SAMPLE_READABLE_SHOWN, 0x1);
    // The porter's recorder hung on its hook on the wall: two messages, heard and not shown
    // (spoken, no text box, no unread marker), read standing 0.9 in front of it.
    addReadable(w, SAMPLE_DEF_RECORDER, 2, SAMPLE_RECORDER_AT, SAMPLE_TEXT_RECORDER, SAMPLE_READABLE_SHOWN,
                0x2 | 0x4 | 0x8);
    // The dead security camera in the second room's back corner, turned towards the door: a
    // watcher of range 12 and a 35-degree cone that never switches on.
    addWatcher(w, {SAMPLE_CAMERA_ID, SAMPLE_DEF_CAMERA, SAMPLE_CAMERA_AT, 135.0f, {0.0f, 0.0f, -5.0f}, 12.0f,
                   -40.0f, 10.0f, -30.0f, 30.0f, 0.5f});
    // The yard's working camera high in its far corner, turned towards the yard door (yaw 315):
    // it sweeps 40 degrees either way over the yard; watched from the console in the hall, the
    // view looks out of its lens (no alarm of its own).
    addWatcher(w, {SAMPLE_YARD_CAMERA_ID, SAMPLE_DEF_YARD_CAMERA, SAMPLE_YARD_CAMERA_AT, 315.0f, {30.5f, 1.8f, 5.0f},
                   14.0f, -50.0f, 10.0f, -40.0f, 40.0f, 0.3f, 0x2, -1});  // the aim point: the yard door
    // Its console on the hall's east wall, left of the yard door's lever: pressed, the player
    // watches the yard through the camera (behaviour entry 5); pressed again, the view returns.
    // Behaviour entry 5: look through the watcher it names; a big button like the panel's.
    const float* ca = SAMPLE_CAMERA_CONSOLE_AT;
    w.addRow(datakit::LD_SWITCHES, datakit::switchWords({SAMPLE_CAMERA_CONSOLE_ID, SAMPLE_DEF_CAMERA_CONSOLE,
                                                         {ca[0], ca[1], ca[2]}, 270.0f, 5, SAMPLE_YARD_CAMERA_ID, -1,
                                                         0, 0x40},
                                                        ALL_SKILLS));
    // The player's start: pad 1001 in the first room. Each start point carries the pistol (held
    // weapon 5, a count of 1) for a game that arms the player from his start point (the
    // recorded demo's); the level action then leaves its clip part-spent.
    w.addStartPoint(ALL_SKILLS, 1001, 2, SAMPLE_START_WEAPON, 1);
    // A second start at the corridor's entrance (start point 1, "-pstart 1"), looking down the
    // corridor towards its guard.
    w.addStartPoint(ALL_SKILLS, SAMPLE_PAD_CORRIDOR, 2, SAMPLE_START_WEAPON, 1);
    // A third at the first room's back wall, facing it (start point 2), where the recorded demo
    // starts.
    w.addStartPoint(ALL_SKILLS, SAMPLE_PAD_WALL, 2, SAMPLE_START_WEAPON, 1);
    // A fourth in front of the yard office's terminal, facing its screen (start point 3).
    w.addStartPoint(ALL_SKILLS, SAMPLE_PAD_TERMINAL, 2, SAMPLE_START_WEAPON, 1);
    // A fifth in the hall in front of the camera console (start point 4).
    w.addStartPoint(ALL_SKILLS, SAMPLE_PAD_CONSOLE, 2, SAMPLE_START_WEAPON, 1);
    // A sixth in the hall a few steps in front of the wardrobe (start point 5).
    w.addStartPoint(ALL_SKILLS, SAMPLE_PAD_WARDROBE, 2, SAMPLE_START_WEAPON, 1);
    w.addRow(datakit::LD_PAD_GROUPS, {});
    w.setPadGroupLists({{0, 1}});
    return w.build();
}

std::vector<uint8_t> sampleDescriptor() {
    using datakit::floatWord;
    datakit::DescriptorImage d;
    d.weaponSet = SAMPLE_WEAPON_SET;
    d.chapter = 5;  // telekinesis, charm, healing and attack at level 1, projection present
    d.spawnTypes = true;
    d.defaultType = 6;
    d.spawnPairs = {{0, floatWord(1.0f)}, {0, floatWord(-1.0f)}};  // body 0 twice: {body, health factor}
    d.objectives = {{1, "reach_the_yard"}, {0, "find_the_key"}, {0, "reach_the_exit"}};
    d.dataFile = SAMPLE_LEVEL_DATA_FILE;
    // The first two rooms (pad zone 0) are one alarm zone; raised, the public-address speaker
    // calls the alarm out.
    d.zoneGroups = {{0, 0x100, 1, 0}, {0, 0x100, 1, 2}};  // and the far end (pad zone 2)
    // The first two rooms' door is the store door in the second room's front wall.
    d.zoneDoors = {{0, 'S' | 'T' << 8 | 'R' << 16 | '1' << 24}};
    d.announcements = {{0, static_cast<uint32_t>(-1), SAMPLE_SOUND_PA_ALARM}};
    // Two rats by the first room's back wall.
    for (const auto& [x, z, yaw] : {std::tuple{2.0f, 8.0f, 30.0f}, std::tuple{2.6f, 8.4f, 200.0f}})
        d.flocks.push_back({static_cast<uint32_t>(-1), ALL_SKILLS, SAMPLE_DEF_RAT, floatWord(x), floatWord(0.0f),
                            floatWord(z), floatWord(yaw), 0, 0, 0});
    // A monitor's motion row (the id as four characters, inverse mass, angular drag, friction,
    // restitution, shape row 41, flags 0x740; handler words 0, which the level code fills).
    const uint32_t MONI = 'M' | 'O' << 8 | 'N' << 16 | 'I' << 24;
    d.motions = {{MONI, floatWord(0.02f), floatWord(0.002f), floatWord(0.5f), floatWord(0.2f), 41, 0x740, 0, 0, 0, 0,
                  0, 0}};
    return datakit::buildDescriptorImage(d);
}

}  // namespace

bool writeSampleLevelData(const std::string& out, std::string* error) {
    const std::vector<uint8_t> data = sampleDataFile(), desc = sampleDescriptor();
    const std::string dataPath = out + "/" + SAMPLE_LEVEL_DATA_FILE;
    const std::string descPath = out + "/" + datakit::descriptorImageName(SAMPLE_LEVEL);
    if (data.empty() || !datakit::writeFile(dataPath, data.data(), data.size())) {
        *error = "cannot write " + dataPath;
        return false;
    }
    if (!datakit::writeFile(descPath, desc.data(), desc.size())) {
        *error = "cannot write " + descPath;
        return false;
    }
    return true;
}

}  // namespace mkdata
