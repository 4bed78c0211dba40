#include "camera/camplayer.h"

#include "bg/bg.h"
#include "camera/camera.h"
#include "camera/camint.h"
#include "camera/camzone.h"
#include "core/ctrl.h"
#include "core/time.h"
#include "player/player.h"
#include "player/playeraim.h"
#include "props/prop.h"
#include "world/floor.h"

#include <cfloat>

namespace {
CamPlayer s_players[CAM_PLAYER_SLOTS];
CamCharacter s_characters[CAM_CHARACTERS_MAX];
i32 s_characterCount, s_characterPlayers;

constexpr f32 EYE_HEIGHT = 1.6f;
constexpr f32 FOCUS_HEIGHT = 1.2f;
constexpr f32 HEAD_HEIGHT = 1.7f;
constexpr f32 ZONE_POINT_HEIGHT = 0.2f;
// The follow camera's tuning of a view without a player character.
constexpr f32 FOLLOW_DISTANCE = 2.5f, FOLLOW_HEIGHT = 0.6f, FOLLOW_DISTANCE_RATE = 20.0f, FOLLOW_TURN_BASE = 30.0f,
              FOLLOW_SPRING = 1.0f;

i32 slotOf(const PlayerRecord* player) {
    if (!player) return -1;
    for (i32 i = 0; i < CAM_PLAYER_SLOTS; ++i)
        if (playerGet(i) == player) return i;
    return -1;
}

// A view without a player record starts its point in the middle of room 1's floor.
void placeAtStart(CamPlayer* p) {
    if (bgRoomCount() < 1) return;
    f32 mn[3], mx[3];
    bgRoomGetBounds(1, mn, mx);
    Vector3 feet = {(mn[0] + mx[0]) * 0.5f, mn[1], (mn[2] + mx[2]) * 0.5f};
    Vector3 probe = {feet.x, mn[1] + 1.0f, feet.z};
    const f32 h = floorGetHeight(&probe, 1.0f, 0.0f, nullptr, nullptr, 1, 0);
    if (h > -FLT_MAX) feet.y = h;
    camPlayerPlace(p, &feet, 1);
}

}  // namespace

CamPlayer* camPlayerGet(const PlayerRecord* player) {
    const i32 i = slotOf(player);
    return i >= 0 ? &s_players[i] : nullptr;
}

void camPlayerSetEyeFollows(CamPlayer* p, bool on) {
    if (!p) return;
    p->flags = on ? p->flags | CAMPLAYER_EYE_FOLLOWS : p->flags & ~CAMPLAYER_EYE_FOLLOWS;
    const i32 slot = static_cast<i32>(p - s_players);
    if (slot < 0 || slot >= CAM_PLAYER_SLOTS) return;
    // Only a player in first person aims through the eye: the same eye set-up is the view of a
    // room without camera zones and the hand-back at an intro's end, where the body is seen.
    PlayerRecord* r = playerGet(slot);
    if (r && playerIsFirstPerson(r))
        r->flags = on ? r->flags | PLAYER_FLAG_FIRST_PERSON_AIM : r->flags & ~PLAYER_FLAG_FIRST_PERSON_AIM;
}

CamPlayer* camPlayerOfView(const CameraRecord* cam) {
    if (!cam) return nullptr;
    for (i32 i = 0; i < CAM_PLAYER_SLOTS; ++i) {
        const PlayerRecord* p = playerGet(i);
        if (p && p->view.get() == cam) return &s_players[i];
    }
    if ((cam->flags & CAM_FLAG_PLAYER) && !playerGet(0)) return &s_players[0];
    return nullptr;
}

PlayerRecord* camPlayerOfBody(const PropRecord* body) {
    if (!body) return nullptr;
    if (body->ownerPlayer) return body->ownerPlayer;
    for (i32 i = 0; i < CAM_PLAYER_SLOTS; ++i) {
        PlayerRecord* p = playerGet(i);
        if (p && p->chrProp.get() == body) return p;
    }
    return nullptr;
}

PropRecord* camPlayerBody(const PlayerRecord* player) { return player ? player->chrProp.get() : nullptr; }

void camPlayerReset() {
    s_characterCount = s_characterPlayers = 0;
    for (CamPlayer& p : s_players) {
        p = CamPlayer{};
        p.lookDirection = {1.0f, 0.0f, 0.0f};
        p.aim = p.lookDirection;
        p.viewYaw = 90.0f;
    }
}

void camPlayerPlace(CamPlayer* p, const Vector3* feet, i32 room) {
    if (!p || !feet) return;
    p->position = *feet;
    p->cameraPoint = {feet->x, feet->y + EYE_HEIGHT, feet->z};
    p->focusPoint = {feet->x, feet->y + FOCUS_HEIGHT, feet->z};
    p->headPoint = {feet->x, feet->y + HEAD_HEIGHT, feet->z};
    p->zonePoint = {feet->x, feet->y + ZONE_POINT_HEIGHT, feet->z};
    p->room = room ? room : floorFindRoom(&p->cameraPoint, 1.0f, 0.5f);
    p->placed = true;
}

// The camera choice of a player's view without a character (cutscene-only levels, the front
// end): the view follows the zone that holds the player's point. A player with a character
// chooses its view's set-up in its own tick and fills its block from its record.
void camPlayerChooseSetup(CameraRecord* cam) {
    CamPlayer* p = camPlayerOfView(cam);
    if (!p) return;
    const PlayerRecord* viewer = nullptr;
    for (i32 i = 0; i < CAM_PLAYER_SLOTS && !viewer; ++i)
        if (playerGet(i) && playerGet(i)->view.get() == cam) viewer = playerGet(i);
    if (viewer && viewer->chrProp) return;
    if (!p->placed && viewer && viewer->eyeRoom > 0) camPlayerPlace(p, &viewer->pos, viewer->eyeRoom);
    if (!p->placed && !viewer) placeAtStart(p);
    if (!p->placed) return;
    // The zones drive a fresh view, a view on a zone and the eye and follow cameras; a setup
    // someone else gave the view keeps it.
    const CameraSetup* s = cam->setup;
    const bool isZone = camZoneIndexOf(s) >= 0 && !(s->flags & CAMSETUP_NOT_A_ZONE);
    const bool zoneDriven = (!s && cam->mode == CAM_MODE_EYE) || isZone || s == camSetupAddress(0) || s == camSetupAddress(7);
    if (!zoneDriven || camGetOverride() != 0 || camZoneCount() == 0) return;
    camUpdateZoneForTarget(cam, nullptr);
    if (cam->zoneSetup) camApplySetup(cam, cam->zoneSetup, nullptr);
    if (cam->mode == CAM_MODE_FOLLOW)
        camSetFollowParams(cam, FOLLOW_DISTANCE, FOLLOW_HEIGHT, FOLLOW_DISTANCE_RATE, FOLLOW_TURN_BASE, 0.0f,
                           FOLLOW_SPRING, 0.0f, 0.0f, 0.0f, 0.0f);
}

const CamCharacter* camCharacters(i32* count, i32* players) {
    if (count) *count = s_characterCount;
    if (players) *players = s_characterPlayers;
    return s_characters;
}

void camCharactersSet(const CamCharacter* list, i32 count, i32 players) {
    s_characterCount = count < 0 ? 0 : (count > CAM_CHARACTERS_MAX ? CAM_CHARACTERS_MAX : count);
    s_characterPlayers = players < 0 ? 0 : (players > s_characterCount ? s_characterCount : players);
    for (i32 i = 0; i < s_characterCount; ++i) s_characters[i] = list[i];
}
