// The fire button and the first-person query come from the player's aiming; the test hook's
// button is added to the real one. Stand-ins until the player record keeps them: no aim
// target, and the shot records kept beside the player records.
#include "player/playergun.h"

#include "player/player.h"
#include "player/playeraim.h"

namespace {
constexpr i32 RECORDS = 4;
struct ShotNotes {
    Vector3 lastShot;
    f32 heat;
    u32 noiseEvent;
    f32 secondsSinceTrigger;
};
ShotNotes s_notes[RECORDS];
ShotNotes s_none;
u32 s_pressed, s_held;

ShotNotes* notesOf(const PlayerRecord* player) {
    PlayerRecord* base = playerGetRecords();
    const i32 i = player && base ? static_cast<i32>(player - base) : -1;
    if (i < 0 || i >= RECORDS) {
        s_none = ShotNotes{{0, 0, 0}, 0.0f, static_cast<u32>(-1), 0.0f};
        return &s_none;
    }
    return &s_notes[i];
}
}  // namespace

u32 playerFirePressed() { return s_pressed || playerAimFirePressed() ? 1 : 0; }
u32 playerFireHeld() { return s_held || playerAimFireHeld() ? 1 : 0; }
u32 playerFireIsFirstPerson() { return playerCurrentIsFirstPerson(); }
i32 playerGetAimTargetPoint(const PlayerRecord*, Vector3*) { return 0; }
u32 playerPreciseAim(const PlayerRecord*) { return 0; }

void playerNoteShot(PlayerRecord* player, const Vector3* position, f32 heat) {
    ShotNotes* n = notesOf(player);
    if (position) n->lastShot = *position;
    n->heat += heat;
}

f32 playerShotHeat(const PlayerRecord* player) { return notesOf(player)->heat; }
u32* playerNoiseEvent(PlayerRecord* player) { return &notesOf(player)->noiseEvent; }
f32* playerSecondsSinceTrigger(PlayerRecord* player) { return &notesOf(player)->secondsSinceTrigger; }

void playerSetFireForTests(u32 pressed, u32 held) {
    s_pressed = pressed;
    s_held = held;
}
