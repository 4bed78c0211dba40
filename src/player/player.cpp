// The player records: their storage in level memory, the queries the rest of the game uses,
// and the hand-over of the view between the body and the partner record.
#include "player/player.h"
#include "player/playersense.h"

#include "camera/camera.h"
#include "character/chr.h"
#include "character/chrplayerstandin.h"
#include "character/chrrecord.h"
#include "character/chrspeech.h"
#include "core/mem.h"
#include "game/game.h"
#include "lv/lv.h"
#include "player/playerint.h"
#include "props/prop.h"
#include "vm/vm.h"
#include "world/floor.h"
#include "world/pad.h"

#include <cstring>

PlayerRecord* currentPlayer;

namespace {
PlayerRecord* s_players;
i32 s_count;
}  // namespace

PlayerRecord* playerArrayPtr() { return s_players; }

i32 playerGameCount() {
    const i32 n = g_gameRunningPlayers;
    return n < 0 ? 0 : (n > PLAYER_MAX ? PLAYER_MAX : n);
}

// Every player's body goes on the level's preload list.
void playerPreload() {
    if (playerNoCharacterLevel()) return;
    for (i32 i = 0; i < playerGameCount(); ++i) {
        const i32 body = g_gameSetupCurrent.charType[i];
        chrPreloadBody(body, body, 1);
    }
}

// The records of the level: the size rounded to 16 bytes from level memory, then set up.
void playerReset() {
    s_count = playerGameCount();
    const u32 bytes = (sizeof(PlayerRecord) * static_cast<u32>(s_count) + 15u) & ~15u;
    s_players = s_count ? static_cast<PlayerRecord*>(memAlloc(bytes, MEM_LEVEL)) : nullptr;
    if (!s_players) s_count = 0;
    playerInitAll();
    if (s_players && s_players[0].controlsBlock) s_players[0].controlsBlock.get()[66] = 1;
}

void playerLevelEnd() {
    currentPlayer = nullptr;
    if (g_gameRestart) return;
    s_players = nullptr;
    s_count = 0;
}

void playerDrawMarks() {}

PlayerRecord* playerGet(i32 index) { return index >= 0 && index < s_count ? &s_players[index] : nullptr; }
i32 playerGetCount() { return s_count; }
i32 playerRecordCount() { return s_count; }

PlayerRecord* playerGetActive() {
    if (g_gameSetupCurrent.flags & GAMESETUP_FLAG_CUTSCENE) return nullptr;
    if (!s_players) return nullptr;
    const i32 n = static_cast<i32>(lvGetNumPlayers()) < s_count ? static_cast<i32>(lvGetNumPlayers()) : s_count;
    for (i32 i = 0; i < n; ++i)
        if (s_players[i].view) return &s_players[i];
    return &s_players[0];
}

PlayerRecord* playerGetPrimary() { return s_players && s_players[0].chrProp ? &s_players[0] : nullptr; }
PlayerRecord* playerGetArray() { return s_players; }
PlayerRecord* playerGetRecords() { return s_players; }

CameraRecord* playerGetView(const PlayerRecord* player) {
    if (player && player->view) return player->view.get();
    const PlayerRecord* active = playerGetActive();
    return active ? active->view.get() : nullptr;
}

bool playerViewTargetEmpty(const PlayerRecord* player) {
    return player && player->view && player->view->setup && player->view->setup->mode == 0;
}

u32 playerGetFlagBit31(const PlayerRecord* player) { return player ? player->flags & PLAYER_FLAG_PEEK_VIEW : 0; }

// Record 1 carries the spirit or the possessed copy. A game of one player has no record 1:
// it is never out of body.
namespace {
u32 partnerFlags2() { return s_players && s_count > 1 ? s_players[1].flags2 : 0; }
}  // namespace
u32 playerIsProjectingSpirit() { return (partnerFlags2() & PLAYER_FLAG2_SPIRIT) ? 1 : 0; }
// The body the first record projects: the second record's character while the spirit is out.
PropRecord* playerProjectedBody(const PlayerRecord* player) {
    if (!player || player != playerGet(0) || !playerIsProjectingSpirit()) return nullptr;
    const PlayerRecord* spirit = playerGet(1);
    return spirit ? spirit->chrProp.get() : nullptr;
}
u32 playerIsPossessingChr() { return (partnerFlags2() & PLAYER_FLAG2_POSSESSED) ? 1 : 0; }
i32 playerIsOutOfBody() { return (partnerFlags2() & (PLAYER_FLAG2_SPIRIT | PLAYER_FLAG2_POSSESSED)) ? 1 : 0; }

bool playerIsSpiritOrIdle(const PlayerRecord* player) {
    return player && ((player->flags2 & PLAYER_FLAG2_SPIRIT) || player->moveMode == PLAYER_MOVE_REMOTE);
}

PlayerRecord* playerSetMovemode(PlayerRecord* player, u32 mode) {
    if (!player || player->moveMode == PLAYER_MOVE_DEAD) return player;
    player->prevMoveMode = player->moveMode;
    player->moveMode = mode;
    player->moveModeTimer = 0;
    return player;
}

void playerSetPosition(PlayerRecord* player, const Vector3* point, u32 settle) {
    if (!player || !point) return;
    player->pos = *point;
    PropRecord* p = player->chrProp;
    if (!p) return;
    p->position[0] = point->x;
    p->position[1] = point->y;
    p->position[2] = point->z;
    p->worldPosition[0] = point->x;
    p->worldPosition[1] = point->y + player->eyeHeight;
    p->worldPosition[2] = point->z;
    if (!settle) return;
    if (ChrRecord* c = chrRecordOf(p)) {
        const ChrBodyRow* row = chrBodyRow(c->body);
        c->headPos[0] = point->x;
        c->headPos[1] = point->y + row->height;
        c->headPos[2] = point->z;
    }
    const i32 room = floorFindRoom(point, 0.1f, 0.1f);
    p->room = room;
    player->eyeRoom = player->lastRoom = room;
}

void playerCopyPlacement(PlayerRecord* dst, const PlayerRecord* src) {
    if (!dst || !src) return;
    const PropRecord* sp = src->chrProp;
    PropRecord* dp = dst->chrProp;
    if (sp && dp) {
        dp->yaw = sp->yaw;
        dst->facing = dst->turnAngle = sp->yaw;
    }
    playerSetPosition(dst, &src->pos, 0);
    if (sp && dp) {
        dp->room = sp->room;
        ChrRecord* dc = chrRecordOf(dp);
        const ChrRecord* sc = chrRecordOf(sp);
        if (dc && sc) {
            dc->floorHeight = sc->floorHeight;
            dc->floor = sc->floor;
        }
    }
    dst->eyeRoom = src->eyeRoom;
    dst->lastRoom = src->lastRoom;
}

void playerSay(i32 soundId, f32 delay, u32, u32 c) {
    if (soundId == 0 || !currentPlayer || !currentPlayer->chrProp) return;
    chrSay(-1, currentPlayer->chrProp, static_cast<u32>(soundId), 15.0f, 7, delay, nullptr, c, 0, nullptr, -1, -1.0f);
}

void playerSayNow(i32 soundId, i32 delay, u32 force) {
    if (!currentPlayer || !currentPlayer->chrProp) return;
    PropRecord* speaker = currentPlayer->chrProp;
    if (!force && !chrSpeechIsIdle(speaker)) return;
    chrSpeechStop(speaker);
    chrSayQueued(speaker, soundId, 15.0f, 7, delay);
}

bool playerIsSpeechIdle(const PlayerRecord* player) {
    return !player || !player->chrProp || chrSpeechIsIdle(player->chrProp);
}

void playerClearMoveInput(PlayerRecord* player) {
    if (!player) return;
    player->rawMoveStick[0] = player->rawMoveStick[1] = 0.0f;
    player->stickMagnitude = 0.0f;
}

PropRecord* playerGetThreatProp(const PlayerRecord*, i32) { return nullptr; }

// The held, console, terminal and reading modes keep the view still.
void playerShakeCamera(PlayerRecord* player, f32 duration, f32 amplitude, f32 c) {
    if (!player || !player->view || (player->moveMode & 0x600780u)) return;
    camSetShake(player->view, duration, amplitude, c);
}

// Record 1 waking from its rest mode takes the view from record 0, and gives it back when it
// returns to rest; a dead partner keeps things as they are.
void playerFrameHandOver() {
    if (!s_players) return;
    if (s_count > 1) {
        PlayerRecord* partner = &s_players[1];
        const bool was = partner->prevFrameMoveMode == PLAYER_MOVE_REMOTE;
        const bool is = partner->moveMode == PLAYER_MOVE_REMOTE;
        if (partner->moveMode != PLAYER_MOVE_DEAD && was != is) {
            PlayerRecord* from = s_players[0].view ? &s_players[0] : partner;
            PlayerRecord* to = from == partner ? &s_players[0] : partner;
            if (from->view) {
                to->view = from->view;
                to->view->followObject = to->chrProp;
                from->view = nullptr;
            }
        }
    }
    for (i32 i = 0; i < s_count; ++i) s_players[i].prevFrameMoveMode = s_players[i].moveMode;
}

bool playerGetPlacement(const PlayerRecord* player, f32* position, f32* direction) {
    if (!player || !player->chrProp) return false;
    for (i32 k = 0; k < 3; ++k) position[k] = player->chrProp->position[k];
    direction[0] = player->lookDir.x;
    direction[1] = player->lookDir.y;
    direction[2] = player->lookDir.z;
    return true;
}

i32 playerGetPad(const PlayerRecord* player) {
    const ChrRecord* c = player ? chrRecordOf(player->chrProp) : nullptr;
    return c ? c->curPad : -1;
}

// Until aiming and the movement modes come, a player shows the ordinary HUD, and the
// cutscene kind while a script cutscene runs.
namespace {
struct FixedMarker {
    i32 kind = -2;
    f32 value = 1.0f;
};
FixedMarker s_fixedMarker[PLAYER_MAX];
}  // namespace

void playerGetHudMarker(const PlayerRecord* player, i32* kind, f32* value) {
    const i32 n = player ? player->playerNum : -1;
    if (n >= 0 && n < PLAYER_MAX && s_fixedMarker[n].kind >= -1) {
        *kind = s_fixedMarker[n].kind;
        *value = s_fixedMarker[n].value;
        return;
    }
    // A script cutscene, then the console's remote camera, else the ordinary marker.
    *kind = vmIsCutsceneRunning() ? 23 : (player && player->moveMode == PLAYER_MOVE_CONSOLE ? 9 : 1);
    *value = 1.0f;
}
void playerSetHudMarkerForTests(i32 playerNum, i32 kind, f32 value) {
    if (playerNum >= 0 && playerNum < PLAYER_MAX) s_fixedMarker[playerNum] = {kind, value};
}
void playerClearTargetCount(PlayerRecord*) {}
void playerHeadOverlay() {}
// The control schemes come with the player's controls; until then a default map is empty.
