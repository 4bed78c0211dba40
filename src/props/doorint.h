// What the door, swinging-door and cupboard files share: the characters they look at and a
// few small steps of the door record.
#pragma once
#include "props/door.h"

struct PlayerRecord;
struct Vector3;

constexpr f32 DOOR_CHR_HEIGHT = 1.6f;

// The characters doors and cupboards look at: the players' characters first, then the
// other characters of the active list. Null-ended; `cursor` starts at 0.
PropRecord* doorChrNext(i32* cursor, bool playersOnly = false);
PlayerRecord* doorChrPlayer(const PropRecord* chrProp);   // the player whose character it is
bool doorChrIsPlayer(const PropRecord* chrProp);
bool doorChrIsInert(const PropRecord* chrProp);
bool doorChrIsCutsceneDouble(const PropRecord* chrProp);
bool doorChrIsDrawn(const PropRecord* chrProp);
bool doorChrOutOfBody(const PropRecord* chrProp);
u32 doorChrPeekState(const PropRecord* chrProp);           // 0 for a character that is not a player
i32 doorChrCurrentAnim(PropRecord* chrProp);               // 0 none

PropRecord* doorProp(DoorRecord* door);                    // the door's live object (stale handle cleared)
void doorPortalOpen(DoorRecord* door);
void doorPortalClose(DoorRecord* door);
void doorMarkMoved(PropRecord* prop);
void doorShowUnlocked(PropRecord* prop, PropRecord* chrProp);
void doorPlayAt(PropRecord* prop, i32 sound, f32 range);
void doorLockAfterClosing(DoorRecord* door);
