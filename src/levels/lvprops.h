// The levels' own prop set-up: creation callbacks that the prop table names for the props of
// one level (or two that share the code).
#pragma once
#include "core/types.h"

struct PropRecord;

void lv52PropSetup(PropRecord* prop, i32 arg);
void lv60PropSetup(PropRecord* prop, i32 arg);
void lv60RopeDamage(void* damage);            // a hanging monitor's rope: the monitor drops
void lv61PropSetup(PropRecord* prop, i32 arg);
void lv61PropSetup2(PropRecord* prop, i32 arg);
void lv62PropSetup(PropRecord* prop, i32 arg);   // levels 62 and 76
void lv63PropSetup(PropRecord* prop, i32 arg);
void lv66PropSetup(PropRecord* prop, i32 arg);
void lv67PropSetup(PropRecord* prop, i32 arg);
void lv68PropSetup(PropRecord* prop, i32 arg);   // levels 68 and 71
void lv71PropSetup(PropRecord* prop, i32 arg);   // levels 68 and 71
void lv70PropSetup(PropRecord* prop, i32 arg);
void lv72PropSetup(PropRecord* prop, i32 arg);
void lv75PropSetup(PropRecord* prop, i32 arg);
void lv77PropSetup(PropRecord* prop, i32 arg);
void lv78PropSetup(PropRecord* prop, i32 arg);
void lv80PropSetup(PropRecord* prop, i32 arg);
void lv81PropSetup(PropRecord* prop, i32 arg);
