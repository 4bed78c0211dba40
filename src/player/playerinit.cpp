// Bringing the player records to life: the initialisation of every record at a level start
// or restart, the respawn at a start point, and the pieces both use.
#include "player/player.h"
#include "player/playercamera.h"

#include "camera/camera.h"
#include "character/chrplayerstandin.h"
#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "core/time.h"
#include "character/damage.h"
#include "anim/anim.h"
#include "fx/fxchrstandin.h"
#include "game/game.h"
#include "game/save.h"
#include "game/stats.h"
#include "hud/hud.h"
#include "lv/lvdesc.h"
#include "model/ob.h"
#include "player/playerint.h"
#include "props/prop.h"
#include "weapon/gun.h"
#include "world/floor.h"
#include "world/pad.h"

#include <cstring>

// Works in two passes: playerInitAll clears the record array and gives each record its number,
// controller and character, then initRecord sets the movement and view state once all the
// characters exist. Placing is a separate chain: playerRespawn strips the old life,
// playerChooseSpawn picks a pad and sets position and facing, playerPlaceAtRecord copies them to
// the prop, eye and room, and playerGiveStartWeapon arms the character last. The steps share
// g_gameSetupCurrent and the currentPlayer and currentCamera globals. The records must have been
// through playerInitAll before playerRespawn is called.
f32 g_playerAimRateX, g_playerAimRateY, g_playerCamValue;

namespace {

constexpr f32 SPAWN_YAW = 180.0f;
constexpr f32 STORY_WALK_SPEED = 4.75f;
constexpr i32 VIEW_MODEL_ANIM = 37;
constexpr u32 VIEW_MODEL_FLAGS = 0x40020000u;
constexpr i32 PLAYER_OWN_ROOM = 252;  // the room of a player's first-person objects: 252 + player

// The spawn definition each player's character points at: id -1 and the player's tag.
ChrSpawnDef s_playerDefs[PLAYER_MAX];

// Four ASCII characters packed with the first in the top byte, so player 0 reads 'ply0' and player
// 3 'ply3'. The index must stay a single digit.
u32 playerTag(i32 i) { return ('p' << 24) | ('l' << 16) | ('y' << 8) | static_cast<u32>('0' + i); }

// The body row the player's spawn rewrites (the heights follow the model's scale).
ChrBodyRow* bodyRowOf(i32 body) { return &g_chrBodies[body >= 0 && body < CHR_BODIES ? body : 0]; }

// The name the player's character goes by: its save profile's, none without a profile.
const char* profileNameOf(i32 i) {
    const PlayerProfile* profile = statsGetProfile(i);
    const ProfileNameEntry* entry = profile ? profile->nameEntry.get() : nullptr;
    return entry ? entry->name : nullptr;
}

// A missing character or a scale of zero or less counts as 1, which keeps the heights multiplied
// by it above zero.
f32 modelScaleOf(const ChrRecord* c) { return c && c->modelScale > 0.0f ? c->modelScale : 1.0f; }

// The view-model prop of player i: the object the level's spawn-type list names for the
// player's first person (the arms the gun code poses), made hidden in the player's own room
// with its animation 37 started. None when the level names no such object.
PropRecord* makeViewModel(i32 i) {
    const LevelDescriptor* d = lvGetDescriptor(g_gameSetupCurrent.level);
    const LvSpawnTypeList* list = d ? d->spawnTypes.get() : nullptr;
    if (!list || list->propDef < 0 || !propGetDef(list->propDef)) return nullptr;
    const f32 origin[3] = {0.0f, 0.0f, 0.0f};
    PropRecord* m = propCreate(list->propDef, origin, nullptr, 0, 0);
    if (!m) return nullptr;
    if (m->model) animPlay(m, VIEW_MODEL_ANIM, 0.0f, 1.0f);
    m->flags = (m->flags & ~PROP_FLAG_VISIBLE) | VIEW_MODEL_FLAGS;
    m->levelId = PLAYER_OWN_ROOM + i;
    m->room = PLAYER_OWN_ROOM + i;
    m->cameraSpace = 1;
    m->rotationMode = 2;
    return m;
}

// Fills the record even when the spawn yields no prop or character: the scale is then 1, so the
// heights, hands and flags still get usable values and only the prop and character blocks are
// skipped. The index i selects the setup's character type, the profile name and the spawn
// definition, so it must stay below PLAYER_MAX.
void makeCharacter(PlayerRecord* r, i32 i) {
    r->controlsBlock = reinterpret_cast<u32*>(statsGetProfileControls(0));
    playerLoadControlMap(r);
    const i32 body = g_gameSetupCurrent.charType[i];
    ChrBodyRow* row = bodyRowOf(body);
    // Spawned at the origin for now; the real position comes from playerChooseSpawn.
    PropRecord* p = chrSpawn(body, body, i, 0.0f, 0.0f, 0.0f, SPAWN_YAW, -1, 0, 0, 0);
    r->chrProp = p;
    ChrRecord* c = chrRecordOf(p);
    const f32 scale = modelScaleOf(c);
    // These go into the shared body table, not a private copy, and playerChooseSpawn reads the
    // height back from there for the head position. At scale 1.5 the row gets 2.7 standing, 1.5
    // crouching and 0.75 crawling.
    row->height = 1.8f * scale;
    row->crouchHeight = 1.0f * scale;
    row->crawlHeight = 0.5f * scale;
    r->standHeight = row->height;
    r->crouchHeight = row->crouchHeight;
    r->crawlHeight = row->crawlHeight;
    r->headMargin = 0.1f * scale;
    r->bob = 0.0f;
    // The eye sits one head margin below the top of the head: 1.8 - 0.1 = 1.7 at scale 1. Current
    // and target height start equal, so no rise or sink is pending.
    r->eyeHeight = r->eyeHeightTarget = r->standHeight - r->headMargin;
    r->radius = row->radius;
    r->bodyExtra = row->size2;
    r->spawnShorts[0] = 0x2000;
    // The cast keeps the low 16 bits, so early in a level the value wraps: at tick 0 it is 65528.
    r->spawnShorts[1] = static_cast<u16>(gameLevelTicks - 8);
    r->spawnShorts[2] = r->spawnShorts[3] = 1;
    r->rumble = r->rumbleDecay = 0.0f;
    if (p) {
        p->room = 1;
        // Sets one bit for each camera counted at this moment, so two cameras add 3. Bits already
        // in the mask are kept.
        p->viewMask |= (1u << camGetCount()) - 1u;
        p->ownerPlayer = r;
        p->health = p->maxHealth = damagePlayerMaxHealth();
        p->hudMarker = hudBarAlloc();
    }
    if (c) {
        chrResetInventory(c);
        c->skillValue = damagePlayerSkillValue();
        c->nameText = profileNameOf(i);
        // The character keeps a pointer to this definition, which is why it lives in static
        // storage. It is cleared first because the same entry is used again at the next
        // initialisation.
        ChrSpawnDef* def = &s_playerDefs[i];
        std::memset(def, 0, sizeof *def);
        def->w[0] = playerTag(i);
        def->w[2] = static_cast<u32>(-1);
        c->def = def;
    }
    gunPlayerHandReset(&r->gunHand[0]);
    gunPlayerHandReset(&r->gunHand[1]);
    r->viewModelProp = makeViewModel(i);
    hudResetHealthDisplay(r);
    r->flags = r->flags2 = 0;
    r->actionAnim = r->lastActionAnim = r->actionFlags = 0;
    r->lookTarget[0] = r->lookTarget[1] = r->lookOffset[0] = r->lookOffset[1] = 0.0f;
}

// The second pass over a record, run after makeCharacter because it hides the prop and writes into
// the character that pass created.
void initRecord(PlayerRecord* r, i32 i) {
    r->facing = r->aimPitch = 0.0f;
    r->aimPitchState = 0;
    r->speedIndex = 0;
    r->momentum[0] = r->momentum[1] = 0.0f;
    std::memset(r->gunWords, 0, sizeof r->gunWords);
    r->actionTurn = 0.0f;
    // Records after the first that have a character become remote and hidden; record 0, or a
    // record without a character, gets the normal move mode.
    if (i > 0 && r->chrProp) {
        r->moveMode = PLAYER_MOVE_REMOTE;
        r->chrProp->flags &= ~PROP_FLAG_VISIBLE;
    } else {
        r->moveMode = PLAYER_MOVE_NORMAL;
    }
    r->prevMoveMode = 1;
    r->moveModeTimer = 0;
    if (ChrRecord* c = chrRecordOf(r->chrProp)) {
        c->fallSpeed = 0.0f;
        c->curPad = -1;
    }
    r->swayAmplitude = 1.0f;
    r->hitAge = PLAYER_NO_HIT_AGE;  // no hit yet: the hit flash stays off
    r->swayPhase[0] = r->swayPhase[1] = r->swayYaw = r->swayPitch = 0.0f;
    r->rawMoveStick[0] = r->rawMoveStick[1] = 0.0f;
    r->lookHit = 0;
    std::memset(r->lookHitData, 0, sizeof r->lookHitData);
    r->gunStateWord = -1;
    r->turnRamp = 1.0f;
    std::memset(r->viewWords, 0, sizeof r->viewWords);
    r->stepHeightSum = 0.0f;
    r->stowedWeapon = -1;
    // Outside story mode this function sets no walk speed itself; playerRespawn works it out from
    // the body's rating.
    if (playerStoryMode()) r->walkSpeed = STORY_WALK_SPEED;
    // Story mode lowers the three tuning values by a fifth, to 160, 80 and 52. They are globals,
    // so each record writes the same numbers again.
    const f32 k = playerStoryMode() ? 0.8f : 1.0f;
    g_playerAimRateX = 200.0f * k;
    g_playerAimRateY = 100.0f * k;
    g_playerCamValue = 65.0f * k;
    playerInitMoveState(r);
}

}  // namespace

bool playerStoryMode() { return g_gameSetupCurrent.gameMode == 2; }
bool playerNoCharacterLevel() { return g_gameRunningLevel >= LEVEL_MENUS && g_gameRunningLevel <= LEVEL_CREDITS; }

// Rebuilds all records from zero, so nothing from the previous level survives in them.
// currentPlayer is cleared before the array is checked; without an array it stays null instead of
// pointing at an old record.
void playerInitAll() {
    PlayerRecord* a = playerArrayPtr();
    const i32 n = playerRecordCount();
    currentPlayer = nullptr;
    if (!a) return;
    std::memset(a, 0, sizeof(PlayerRecord) * static_cast<size_t>(n));
    for (i32 i = 0; i < n; ++i) {
        a[i].playerNum = -1;
        a[i].view = nullptr;
    }
    // Records beyond the game's players keep -1: four records and two players give 0, 1, -1, -1.
    // The later loops still run over those records too.
    for (i32 i = 0; i < n && i < playerGameCount(); ++i) a[i].playerNum = i;
    // Only record 0 is given a view here. In a cutscene setup it gets none, and currentCamera ends
    // up null below.
    if (!(g_gameSetupCurrent.flags & GAMESETUP_FLAG_CUTSCENE)) a[0].view = camAlloc(1);
    if (a[0].view) playerInitViewport(0, &a[0].view->viewport);
    ctrlMapPad(1, 4);
    ctrlMapPad(2, 4);
    ctrlMapPad(3, 4);
    for (i32 i = 0; i < n; ++i) {
        PlayerRecord* r = &a[i];
        r->controller = static_cast<u32>(i);
        if (playerNoCharacterLevel()) {
            r->chrProp = nullptr;
            gunPlayerHandReset(&r->gunHand[0]);
            gunPlayerHandReset(&r->gunHand[1]);
            r->controlsBlock = nullptr;
        } else {
            makeCharacter(r, i);
        }
        // Previous and current positions start equal, so their difference is zero before the first
        // move.
        r->prevPos = r->pos;
        r->prevEye = r->eye;
    }
    for (i32 i = 0; i < n; ++i) initRecord(&a[i], i);
    currentPlayer = &a[0];
    currentCamera = a[0].view;
}

// Story mode ignores the rating. Elsewhere a rated character gets half its distance from 4 (a
// rating of 6 gives 5, a rating of 2 gives 3), and an unrated one walks at exactly 4.
void playerSetWalkSpeed(PlayerRecord* player, f32 rating) {
    if (!player) return;
    if (playerStoryMode()) {
        player->walkSpeed = STORY_WALK_SPEED;
        return;
    }
    const ChrRecord* c = chrRecordOf(player->chrProp);
    const bool rated = (g_gameSetupCurrent.flags & 0x80000u) || (c && (c->kind & 0x1000u));
    player->walkSpeed = rated ? 4.0f + (rating - 4.0f) * 0.5f : 4.0f;
}

void playerRespawn(PlayerRecord* r) {
    if (!r) return;
    // Only player 0 goes back to the normal move mode; the others keep theirs, such as the remote
    // mode from initRecord.
    if (r->playerNum == 0) {
        r->moveMode = PLAYER_MOVE_NORMAL;
        r->prevMoveMode = 1;
        r->moveModeTimer = 0;
    }
    PropRecord* p = r->chrProp;
    ChrRecord* c = chrRecordOf(p);
    if (p) p->flags |= 0x161u;
    r->momentum[0] = r->momentum[1] = 0.0f;
    if (c) {
        // The old weapons must go before playerChooseSpawn below, which ends by giving the start
        // weapon; dropping them afterwards would take the new one too.
        chrDropWeapons(c);
        chrResetForRespawn(c);
    }
    hudResetHealthDisplay(r);
    r->flags &= ~(PLAYER_FLAG_CROUCH | 0x2u | PLAYER_FLAG_CRAWL | PLAYER_FLAG_KILL_FLOOR);
    r->headMargin = 0.1f * modelScaleOf(c);
    gunPlayerHandReset(&r->gunHand[0]);
    gunPlayerHandReset(&r->gunHand[1]);
    r->lookLatch = 0;
    r->lookTarget[0] = r->lookTarget[1] = r->lookOffset[0] = r->lookOffset[1] = 0.0f;
    r->turnRamp = 1.0f;
    r->gunStateWord = -1;
    r->respawnTimer = 0;
    playerChooseSpawn(r);
    if (p && p->model) {
        animPlay(p, 54, 0.0f, 1.0f);
        animPlay(p, 54, 0.0f, 1.0f);
    }
    if (p) {
        p->position[0] = r->pos.x;
        p->position[1] = r->pos.y;
        p->position[2] = r->pos.z;
    }
    r->rumble = r->rumbleDecay = r->stepHeightSum = 0.0f;
    r->kick = {0.0f, 0.0f, 0.0f};
    if (c) fxChrReset(c);
    std::memset(r->viewWords, 0, sizeof r->viewWords);
    std::memset(r->gunTimers, 0, sizeof r->gunTimers);
    r->radius = chrBodyRow(c ? c->body : 0)->radius;
    // Story mode is left out because initRecord has already set its fixed speed.
    if (!playerStoryMode()) playerSetWalkSpeed(r, chrBodyGetRating(c ? c->body : 0));
    hudClearNotices(r->playerNum, -1);
    if (r->controller == 0) saveRestoreSection(0);
    if (r->view) {
        // The camera call runs with this player and view as the current ones. Both globals are put
        // back afterwards, so respawning one player does not change which player the caller is
        // working on.
        PlayerRecord* savedPlayer = currentPlayer;
        CameraRecord* savedCamera = currentCamera;
        currentPlayer = r;
        currentCamera = r->view;
        camReturnToPlayer(r->view, r);
        currentPlayer = savedPlayer;
        currentCamera = savedCamera;
    }
}

// The n-th enabled start point of the level (n from the setup, -1 counting as 0). A start
// point past the enabled ones, or one whose pad is unknown, gives the first enabled one.
namespace {
// Both null when the level has no enabled start point. A row can also come with a null pad, when
// the first enabled row names an unknown one.
struct StartPoint {
    const LvSpawnPadRow* row;
    const PadRecord* pad;
};

StartPoint startPoint() {
    const LevelDescriptor* d = lvGetDescriptor(g_gameRunningLevel);
    if (!d || !d->spawnPadRows || d->spawnPadCount <= 0) return {nullptr, nullptr};
    const i32 want = g_gameSetupCurrent.startPoint < 0 ? 0 : g_gameSetupCurrent.startPoint;
    StartPoint first = {nullptr, nullptr};
    i32 n = 0;
    for (i32 i = 0; i < d->spawnPadCount; ++i) {
        const LvSpawnPadRow& row = d->spawnPadRows[i];
        if (!lvEntryEnabled(row.w[0])) continue;
        const StartPoint here = {&row, padFindById(row.i(1))};
        if (!first.row) first = here;
        // Disabled rows are not counted: with rows on, off, on, start point 1 is the third row.
        // The fallback keeps the first row even if its own pad is unknown, so callers must test
        // the pad.
        if (n++ == want) return here.pad ? here : first;
    }
    return first;
}

// The start point's own start weapon: its count word (4) and weapon word (5).
constexpr i32 START_COUNT_WORD = 4, START_WEAPON_WORD = 5;
constexpr i32 START_WEAPON_MAX = 22;
}  // namespace

void playerChooseSpawn(PlayerRecord* r) {
    if (!r) return;
    const PadRecord* pad = startPoint().pad;
    PropRecord* p = r->chrProp;
    ChrRecord* c = chrRecordOf(p);
    if (!pad) {
        // Without a pad the records stand one unit apart along x by controller number, and the
        // facing is left as it was.
        r->pos = {static_cast<f32>(r->controller), 0.0f, 0.0f};
    } else {
        r->pos = {pad->x, pad->y, pad->z};
        r->facing = r->turnAngle = pad->angle;
    }
    if (c) {
        // The head is placed at the full body height, 1.8 at scale 1, not at the record's lower
        // eye height.
        const f32 eye = chrBodyRow(c->body)->height;
        c->headPos[0] = r->pos.x;
        c->headPos[1] = r->pos.y + eye;
        c->headPos[2] = r->pos.z;
    }
    r->aimPitch = 0.0f;
    r->aimPitchState = 0;
    // Must follow the position, facing and pitch set above, since it copies position and facing on
    // to the prop and the eye.
    playerPlaceAtRecord(r);
    if (camGetOverride() == 0 && r->playerNum < 0) r->flags |= PLAYER_FLAG_FIRST_PERSON_AIM;
    r->deathTicks = 0;
    r->spawnWord = 0;
    playerGiveStartWeapon(r);
}

// Expects pos, facing and eyeHeight to be set already. It also ends any action animation, edge
// hold or position correction, because those refer to the place the player has left.
void playerPlaceAtRecord(PlayerRecord* r) {
    if (!r) return;
    PropRecord* p = r->chrProp;
    if (p) {
        p->position[0] = r->pos.x;
        p->position[1] = r->pos.y;
        p->position[2] = r->pos.z;
        p->yaw = p->yaw2 = r->facing;  // drawn and steering yaw
        // Makes the move to the new place leave no travel between the previous and current
        // positions.
        std::memcpy(p->prevPosition, p->position, sizeof p->prevPosition);
    }
    r->turnAngle = r->facing;
    r->focusPoint = r->pos;
    r->focusHeight = 1.7f;
    r->actionAnim = r->lastActionAnim = 0;
    r->actionStart = r->actionEnd = r->actionCorrection = r->actionCorrectionLeft = {0.0f, 0.0f, 0.0f};
    r->actionCorrectionEnd = 1.0f;
    r->edge = r->edgeNeighbour = nullptr;
    r->edgeBlend = 0.0f;
    r->eye = {r->pos.x, r->pos.y + r->eyeHeight, r->pos.z};
    r->prevPos = r->pos;
    r->prevEye = r->eye;
    if (ChrRecord* c = chrRecordOf(p)) c->curPad = padFindNearest(&r->pos.x, 0.0f);
    const i32 l = g_gameRunningLevel;
    // These levels skip the floor search and put everything in room 0.
    if (l == LEVEL_MENUS || l == LEVEL_BOOT || l == LEVEL_CREDITS) {
        r->eyeRoom = r->lastRoom = 0;
        if (p) p->room = 0;
        return;
    }
    // The search starts from the eye, so the eye must be computed before this point.
    const i32 room = floorFindRoom(&r->eye, 0.1f, 0.1f);
    r->eyeRoom = r->lastRoom = room;
    if (p) p->room = room;
}

// The start weapon: in the setup modes the setup's weapon word, loaded with the setup's
// rounds when it names some; else, when the setup asks for it, the start point's weapon word
// (with a count of at least 1). The weapon is owned and chosen; without the setup's rounds it
// carries its plain load (the gun's own give rounds), which the draw puts in the magazine.
void playerGiveStartWeapon(PlayerRecord* r) {
    ChrRecord* c = r ? chrRecordOf(r->chrProp) : nullptr;
    if (!c) return;
    const GameSetup& g = g_gameSetupCurrent;
    const bool setupMode = (g.flags & (GAMESETUP_FLAG_IFACE_A | GAMESETUP_FLAG_IFACE_B)) != 0;
    i32 weapon = 0;
    // A setup mode never falls through to the start point: a setup weapon of 0 there means no
    // start weapon at all.
    if (setupMode) {
        weapon = g.startWeapon;
    } else if (g.flags & GAMESETUP_FLAG_START_WEAPON) {
        const LvSpawnPadRow* row = startPoint().row;
        if (row && row->i(START_COUNT_WORD) >= 1 && row->i(START_WEAPON_WORD) >= 1) weapon = row->i(START_WEAPON_WORD);
    }
    // Zero, negative and too large numbers all end here, before the character is changed.
    if (weapon < 1 || weapon > START_WEAPON_MAX) return;
    gunGiveWeapon(c, weapon);
    c->weapon = weapon;
    // The setup's rounds count only in the setup modes; a start point's weapon gets its reload
    // load even if startAmmo is set.
    if (setupMode && g.startAmmo != 0) {
        const i32 counts[2] = {g.startAmmo, 0};
        heldWeaponAddAmmo(c, weapon, counts);
    } else {
        heldWeaponAddReloadAmmo(c, weapon);
    }
}
