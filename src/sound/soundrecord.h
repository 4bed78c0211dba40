// The ids soundPlay was asked for, oldest first, so tests can see what the menus played.
#pragma once
#include "core/types.h"

constexpr i32 SOUND_RECORD_SIZE = 64;   // later ids are counted, not kept

void soundRecordPlay(i32 id);
void soundRecordClear();
i32 soundRecordCount();
i32 soundRecordAt(i32 n);               // -1 outside the ids kept
