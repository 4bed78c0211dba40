// The sample data set's prop table: the definitions level 10 places (a crate, a table and a
// hard-only pillar), its switch, the pickups' definition, a door and the room objects, with
// a small table model beside the crate.
#pragma once
#include <string>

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
constexpr int SAMPLE_DEF_RAT = 40;       // the ground creatures of the first room
constexpr int SAMPLE_DEF_TERMINAL = 44;  // the yard office's computer (the terminal installer)
constexpr int SAMPLE_TERMINAL_SCREEN_SLOT = 0;  // its model's texture row that shows the screen

datakit::ModelDesc sampleTable();
datakit::ModelDesc sampleYardDoor();
datakit::ModelDesc sampleCabinet();
datakit::ModelDesc sampleLever();
datakit::ModelDesc sampleVent();
datakit::ModelDesc sampleAlarmPanel();
datakit::ModelDesc sampleTerminal();
bool writeSampleProps(const std::string& out, std::string* error);

}  // namespace mkdata
