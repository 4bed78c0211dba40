#include "player/player.h"

#include "camera/camera.h"
#include "core/mem.h"
#include "game/game.h"
#include "props/prop.h"
#include "vm/vm.h"

#include <cstring>

PlayerRecord* currentPlayer;

namespace {
PlayerRecord* s_players;
i32 s_count;

constexpr i32 PLAYER_MAX = 4;

void playerTakeViews() {
    for (i32 i = 0; i < s_count; ++i) {
        s_players[i].view = nullptr;
        s_players[i].parkedView = nullptr;
    }
    if (s_count > 0 && !(g_gameSetupCurrent.flags & GAMESETUP_FLAG_CUTSCENE)) s_players[0].view = camAlloc(1);
}

}  // namespace

void playerPreload() {}

// Until characters spawn, a player is a record with a controller and, for record 0, a view
// from the camera pool: enough for the frame loop to update and draw the level.
void playerReset() {
    s_count = g_gameRunningPlayers < 0 ? 0 : (g_gameRunningPlayers > PLAYER_MAX ? PLAYER_MAX : g_gameRunningPlayers);
    s_players = s_count ? static_cast<PlayerRecord*>(memAlloc(sizeof(PlayerRecord) * static_cast<u32>(s_count), MEM_LEVEL))
                        : nullptr;
    if (s_players) std::memset(s_players, 0, sizeof(PlayerRecord) * static_cast<u32>(s_count));
    for (i32 i = 0; i < s_count; ++i) {
        s_players[i].controller = i;
        s_players[i].playerNum = i;
    }
    playerTakeViews();
    currentPlayer = s_count ? &s_players[0] : nullptr;
}

// The restart emptied the camera pool: the records take their views again.
void playerRestartAfter() { playerTakeViews(); }

void playerLevelEnd() {
    if (g_gameRestart) return;
    s_players = nullptr;
    s_count = 0;
    currentPlayer = nullptr;
}

void playerUpdate() {}
void playerUpdateRooms() {}
void playerDrawMarks() {}

PlayerRecord* playerGet(i32 index) { return index >= 0 && index < s_count ? &s_players[index] : nullptr; }
i32 playerGetCount() { return s_count; }

PlayerRecord* playerGetActive() {
    if (g_gameSetupCurrent.flags & GAMESETUP_FLAG_CUTSCENE) return nullptr;
    if (s_count == 0) return nullptr;
    for (i32 i = 0; i < s_count; ++i)
        if (s_players[i].view) return &s_players[i];
    return &s_players[0];
}

CameraRecord* playerGetView(const PlayerRecord* player) { return player ? player->view.get() : nullptr; }

// Stand-ins until players move through the level.
void playerRespawn(PlayerRecord*) {}
i32 playerIsOutOfBody() { return 0; }
bool playerGetPose(const PlayerRecord* player, f32* position, f32* direction) {
    if (!player || !player->chrProp) return false;
    for (i32 k = 0; k < 3; ++k) position[k] = player->chrProp->position[k];
    direction[0] = 0.0f;
    direction[1] = 0.0f;
    direction[2] = 1.0f;
    return true;
}
i32 playerGetPad(const PlayerRecord*) { return 0; }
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
    *kind = vmIsCutsceneRunning() ? 23 : 1;
    *value = 1.0f;
}
void playerSetHudMarkerForTests(i32 playerNum, i32 kind, f32 value) {
    if (playerNum >= 0 && playerNum < PLAYER_MAX) s_fixedMarker[playerNum] = {kind, value};
}
void playerClearTargetCount(PlayerRecord*) {}
void playerHeadOverlay() {}
void playerPageDraw() {}
// The control schemes come with the player's controls; until then a default map is empty.
void playerSetDefaultControls(u32, ControlMap* map) {
    if (map) std::memset(map, 0, sizeof *map);
}
