#include "levels/lvprops.h"

// Stand-ins until the story levels' code is built: their props keep the core's defaults.
void lv52PropSetup(PropRecord*, i32) {}
void lv61PropSetup(PropRecord*, i32) {}
void lv61PropSetup2(PropRecord*, i32) {}
void lv62PropSetup(PropRecord*, i32) {}
void lv63PropSetup(PropRecord*, i32) {}
void lv66PropSetup(PropRecord*, i32) {}
void lv67PropSetup(PropRecord*, i32) {}
void lv68PropSetup(PropRecord*, i32) {}
void lv71PropSetup(PropRecord*, i32) {}
void lv70PropSetup(PropRecord*, i32) {}
void lv72PropSetup(PropRecord*, i32) {}
void lv75PropSetup(PropRecord*, i32) {}
void lv77PropSetup(PropRecord*, i32) {}
void lv78PropSetup(PropRecord*, i32) {}
void lv80PropSetup(PropRecord*, i32) {}
void lv81PropSetup(PropRecord*, i32) {}
