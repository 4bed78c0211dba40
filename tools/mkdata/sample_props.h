// The sample data set's prop table: the definitions level 10 places (a crate, a table and a
// hard-only pillar), its switch, the pickups' definition, a door and the room objects, with
// a small table model beside the crate.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "datakit/model.h"

namespace mkdata {

constexpr int SAMPLE_DEF_PICKUP = 0;
constexpr int SAMPLE_DEF_CRATE = 12;
constexpr int SAMPLE_DEF_BREAKABLE = 13;  // the oil barrel and the crate that burns
constexpr int SAMPLE_DEF_TABLE = 14;
constexpr int SAMPLE_DEF_PILLAR = 15;
constexpr int SAMPLE_DEF_LAMP = 16;
constexpr int SAMPLE_DEF_CHAIN_LAMP = 18;   // the lamp that hangs on its chain in room 4
constexpr int SAMPLE_DEF_SWITCH = 20;
constexpr int SAMPLE_DEF_ALARM_PANEL = 21;  // the far end's alarm panel
constexpr int SAMPLE_DEF_DOOR = 30;
constexpr int SAMPLE_DEF_CABINET = 31;
constexpr int SAMPLE_DEF_VENT = 32;
constexpr int SAMPLE_DEF_SIDE_DOOR = 44;  // the store door in the second room's front wall
constexpr int SAMPLE_DEF_NOTE = 45;       // the note pinned up beside it
// Where the store door (its hinge) and the note stand, and the note's first text.
constexpr float SAMPLE_STORE_DOOR_AT[3] = {14.9f, 1.0f, 0.06f};  // its leaf spans x 14 to 14.9
constexpr float SAMPLE_NOTE_AT[3] = {16.5f, 2.4f, 0.02f};
constexpr uint32_t SAMPLE_TEXT_NOTE = 6110;
// The night porter's roster on the same wall: three sheets, the last one blank; and the
// porter's pocket recorder hung on the wall beside it, heard page by page, with no text shown.
// Both call the level's on-show function (readable table entry 2) as each page comes into view.
constexpr int SAMPLE_DEF_RECORDER = 46;
constexpr int SAMPLE_DEF_ROSTER = 48;
constexpr float SAMPLE_ROSTER_AT[3] = {17.6f, 2.4f, 0.02f};
constexpr float SAMPLE_RECORDER_AT[3] = {18.7f, 1.3f, 0.1f};
constexpr uint32_t SAMPLE_TEXT_ROSTER = 6514;    // 6514, 6515 and the blank 6516
constexpr uint32_t SAMPLE_TEXT_RECORDER = 6523;  // 6523, 6524
constexpr uint32_t SAMPLE_READABLE_SHOWN = 2;
// A security camera high in the second room's back corner, long dead: its model has no pivot,
// so the watcher it is starts switched off and its head rests at its lowest pitch.
constexpr int SAMPLE_DEF_CAMERA = 49;
constexpr float SAMPLE_CAMERA_AT[3] = {10.4f, 4.6f, 9.6f};
constexpr uint32_t SAMPLE_CAMERA_ID = 0x43414D31u;  // "CAM1"
// The yard's camera, working: high in the yard's far corner, watching the yard door, its head
// on the pivot its model carries, so it starts active and sweeps. Its console hangs on the
// hall's wall beside the yard door's lever: pressed, the player looks through the camera;
// pressed again, the view comes back.
constexpr int SAMPLE_DEF_YARD_CAMERA = 41;
constexpr int SAMPLE_DEF_CAMERA_CONSOLE = 42;
constexpr float SAMPLE_YARD_CAMERA_AT[3] = {39.6f, 4.5f, 0.4f};
constexpr uint32_t SAMPLE_YARD_CAMERA_ID = 0x43414D32u;  // "CAM2"
constexpr float SAMPLE_CAMERA_CONSOLE_AT[3] = {29.9f, 1.6f, 1.4f};  // on the hall's east wall, facing -x
constexpr uint32_t SAMPLE_CAMERA_CONSOLE_ID = 9;                    // the switch id
constexpr int SAMPLE_DEF_RAT = 40;       // the ground creatures of the first room
constexpr int SAMPLE_DEF_PISTOL_FP = 142, SAMPLE_DEF_PISTOL = 143;  // the guns' first- and third-person models
constexpr int SAMPLE_DEF_RIFLE = 162, SAMPLE_DEF_RIFLE_FP = 163;
constexpr int SAMPLE_DEF_PISTOL_AMMO = 126;  // the pickup model of the pistol's rounds
constexpr int SAMPLE_DEF_MONITOR = 47;   // the monitor on the storeroom table, its screen of glass
// The yard office's computer (the terminal installer): a reading terminal whose screen stands
// 0.4 above its origin, the desk top, so the reading view frames the screen.
constexpr int SAMPLE_DEF_TERMINAL = 701;
constexpr int SAMPLE_DEF_CHAIR = 85;     // the chair in the second room, sat on through its use
constexpr int SAMPLE_DEF_MAP = 90;       // the terminal's model of the yard at 1/50 scale
constexpr int SAMPLE_DEF_MAP_MARKER = 91;  // the map's marker where the terminal stands
constexpr int SAMPLE_TERMINAL_SCREEN_SLOT = 0;  // its model's texture row that shows the screen
constexpr float SAMPLE_TERMINAL_SCREEN_HEIGHT = 0.4f;  // the screen's centre above the model's origin

datakit::ModelDesc sampleTable();
datakit::ModelDesc sampleYardDoor();
datakit::ModelDesc sampleCabinet();
datakit::ModelDesc sampleLever();
datakit::ModelDesc sampleVent();
datakit::ModelDesc sampleAlarmPanel();
datakit::ModelDesc sampleTerminal();
datakit::ModelDesc sampleCamera();
datakit::ModelDesc sampleYardCamera();
datakit::ModelDesc sampleCameraConsole();
bool writeSampleProps(const std::string& out, std::string* error);
// Writes each model under its name in the models' folder.
bool writeSampleModels(const std::string& out, const std::vector<std::pair<std::string, datakit::ModelDesc>>& models,
                       std::string* error);

}  // namespace mkdata
