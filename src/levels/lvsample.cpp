// The sample level: its intro cameras fly the track of its level file; played without
// them it opens from black with the letterbox bars sliding away; its crates start to fall;
// at its start a level
// action runs a shared script; the level tick drives the action until the script ends,
// and the log tells how it went.
#include "levels/levels.h"

#include "camera/camzone.h"
#include "character/chrrecord.h"
#include "character/chrspeech.h"
#include "core/time.h"
#include "enemy/ai.h"
#include "fx/dynlight.h"
#include "fx/lightbeam.h"
#include "fx/psiobjbreak.h"
#include "game/game.h"
#include "game/save.h"
#include "game/saverecords.h"
#include "hud/hud.h"
#include "hud/terminals/term.h"
#include "lv/lvaction.h"
#include "lv/lvdesc.h"
#include "lv/lvplace.h"
#include "lv/lvservices.h"
#include "platform/win32_log.h"
#include "player/player.h"
#include "props/destructible.h"
#include "props/motion.h"
#include "props/pickup.h"
#include "props/prop.h"
#include "props/propmodel.h"
#include "vm/vm.h"
#include "world/pad.h"

#include <cstring>

namespace {

LevelAction* s_action;
bool s_bodiesWoken;
bool s_restored;  // the level came back from its checkpoint: its bodies are as they were
bool s_guardHailed;

// The level's row of the weapon-set table, the one its descriptor names, unless something
// filled it already: the pistol at index 0, which its pickup row places by the start and its
// start points give, and the sniper rifle at index 1 (its models and scope are loaded with the
// level). Every entry is a weapon: the inventory's weapon list ends at the first that is not.
constexpr i32 SAMPLE_PISTOL = 5, SAMPLE_RIFLE = 3;
// The rifle's rounds besides its clip, as the level action gives them to an armed start.
constexpr i32 SAMPLE_RIFLE_ROUNDS = 10;
u32 s_pistolPickup;  // the handle of the pistol's pickup by the start, 0 none

// The pistol's pickup by the start; an armed start has none.
u32 samplePistolPickup() {
    for (i32 i = 0; i < propCount(); ++i) {
        PropRecord* p = propGetByIndex(i);
        const PickupRecord* r = propIsLive(p) ? pickupOf(p) : nullptr;
        if (r && r->kind == PICKUP_KIND_WEAPON && r->id == SAMPLE_PISTOL && r->droppedSlot < 0) return p->handle;
    }
    return 0;
}

// A game that does not arm the player from his start point has him take the pistol from its
// pickup by the start; the rifle comes with it, so that an ordinary game holds both guns as the
// level action's armed start does.
void sampleRifleWithPistol() {
    if (!s_pistolPickup) return;
    PropRecord* pickup = propFindByHandle(s_pistolPickup);
    const PickupRecord* r = pickupOf(pickup);
    const PlayerRecord* player = playerGet(0);
    ChrRecord* chr = player ? chrRecordOf(player->chrProp.get()) : nullptr;
    if (!pickup || !r) {
        s_pistolPickup = 0;
        return;
    }
    if (!(r->state & PICKUP_TAKEN) || !chr || !chr->gunOwned[SAMPLE_PISTOL]) return;
    s_pistolPickup = 0;
    if (!chr->gunOwned[SAMPLE_RIFLE]) chrGiveGun(chr, SAMPLE_RIFLE, SAMPLE_RIFLE_ROUNDS, 0);
}

// The talk in the second room: a shared script known by its file name, loaded into a row that
// no pak of this level uses and run as a second level action once story flag 9 is set.
constexpr i32 SAMPLE_TALK_FLAG = 9;
constexpr i32 SAMPLE_TALK_ROW = 7;
constexpr const char* SAMPLE_TALK_FILE = "vm/scripts/talk2.raw";
LevelAction* s_talk;
bool s_talkStarted;

// The level action awaits the yard's people and later lets them talk in sub-scripts: shared
// scripts known by their file names, loaded on the level's first tick (the script rows are
// filled after the start).
struct SampleSubScript {
    i32 row;
    const char* file;
};
constexpr SampleSubScript SAMPLE_SUB_SCRIPTS[] = {{10, "vm/scripts/waits.raw"}, {11, "vm/scripts/talk.raw"}};
bool s_subScriptsLoaded;

void sampleTalkEnded(u32 reason) {
    logPrintf("level %d: the talk ended, reason %u\n", LEVEL_SAMPLE, reason);
    s_talk = nullptr;
}

void sampleTalkTick() {
    if (!s_talkStarted && aiGlobalFlagTest(SAMPLE_TALK_FLAG)) {
        s_talkStarted = true;
        vmLoadScript(SAMPLE_TALK_ROW, SAMPLE_TALK_FILE);
        s_talk = lvActionStartSimple(SAMPLE_TALK_ROW, LV_ACTION_NEVER, 0, sampleTalkEnded);
        logPrintf("level %d: the talk %s\n", LEVEL_SAMPLE, s_talk ? "begins" : "cannot begin");
    }
    if (s_talk) lvActionUpdate(s_talk, playerGet(0));
}

// A watch of the level tick list: once the level action has set its story flags, the log tells
// which branch it took.
void sampleWatchStoryFlags() {
    if (!aiGlobalFlagTest(5)) return;
    logPrintf("level %d: story flags 3 %u 4 %u 5 %u\n", LEVEL_SAMPLE, aiGlobalFlagTest(3), aiGlobalFlagTest(4),
              aiGlobalFlagTest(5));
    lvTickRemove(sampleWatchStoryFlags);
}

void sampleActionEnded(u32 reason) {
    logPrintf("level %d: level action ended, reason %u, flags 3 %u 4 %u 5 %u\n", LEVEL_SAMPLE, reason,
              aiGlobalFlagTest(3), aiGlobalFlagTest(4), aiGlobalFlagTest(5));
    s_action = nullptr;
    if (reason == LV_ACTION_END_FINISHED) sampleYardBegin();
}

constexpr i32 SAMPLE_LAMP_TAG = 'L' | 'M' << 8 | 'P' << 16 | '1' << 24;
constexpr u32 SAMPLE_MONITOR_MOTION = 'M' | 'O' << 8 | 'N' << 16 | 'I' << 24;
constexpr i32 SAMPLE_CHAIN_LAMP_TAG = 'C' | 'H' << 8 | 'N' << 16 | '1' << 24;
constexpr i32 SAMPLE_MONITOR_TAG = 'M' | 'O' << 8 | 'N' << 16 | '1' << 24;
constexpr f32 SAMPLE_CHAIN_LAMP_PUSH = 2.4f;  // the impulse at the lamp's foot: a swing of about 15 degrees
constexpr f32 SAMPLE_LAMP_DAMAGED_AT = 0.5f;  // health below which the lamp looks damaged

constexpr i32 SAMPLE_INTRO_TRACK = 5;  // the level file's camera record of the intro track
constexpr f32 SAMPLE_FADE_IN_SECONDS = 2.0f;

// A third person stands by the steps at a place of its own, not at a pad, in the slot after
// the characters of the level's definitions.
constexpr f32 SAMPLE_STANDER_AT[3] = {15.0f, 1.0f, 6.5f};
constexpr f32 SAMPLE_STANDER_YAW = 200.0f;
// The guard stops the player who comes up to him with a subtitled line (his jaw follows it).
constexpr i32 SAMPLE_GUARD_LINE = 1209;
constexpr f32 SAMPLE_GUARD_HAIL_RANGE = 3.0f;

i32 sampleStanderSlot() {
    const LevelDescriptor* d = lvGetDescriptor(LEVEL_SAMPLE);
    return g_gameSetupCurrent.playerCount + (d ? d->spawnDefCount : 0);
}

void sampleSpawnStander() {
    const i32 slot = sampleStanderSlot();
    if (!chrRecords() || slot >= chrRecordCount() || chrRecords()[slot].obj) return;
    const f32* at = SAMPLE_STANDER_AT;
    PropRecord* object = chrSpawn(0, 0, slot, at[0], at[1], at[2], SAMPLE_STANDER_YAW, -1, 1, 1, 0);
    if (ChrRecord* chr = chrRecordOf(object)) chrSetAiSide(chr);
}

// The AI's level start, after this level's start, empties the active list and puts the players
// on it: the stander joins it on the first tick.
void sampleFirstTick(u32) {
    const i32 slot = sampleStanderSlot();
    if (chrRecords() && slot < chrRecordCount() && chrRecords()[slot].obj) aiActiveAdd(&chrRecords()[slot]);
    sampleChairStart();
    s_pistolPickup = samplePistolPickup();
}

// The guard is the first character of the level's definitions, in the slot after the players.
void sampleGuardHails() {
    const i32 slot = g_gameSetupCurrent.playerCount;
    const PlayerRecord* player = playerGet(0);
    const PropRecord* me = player ? player->chrProp.get() : nullptr;
    if (s_guardHailed || !me || !chrRecords() || slot >= chrRecordCount()) return;
    ChrRecord* guard = &chrRecords()[slot];
    PropRecord* g = guard->obj.get();
    if (!g || !chrIsLive(guard)) return;
    const f32 dx = me->position[0] - g->position[0], dz = me->position[2] - g->position[2];
    if (dx * dx + dz * dz > SAMPLE_GUARD_HAIL_RANGE * SAMPLE_GUARD_HAIL_RANGE) return;
    s_guardHailed = true;
    chrSay(-1, g, SAMPLE_GUARD_LINE, 15.0f, 3, 0.0f, nullptr, 0, 0, nullptr, -1, -1.0f);
}

// The pads at the foot and the top of the gallery's ladder: their link is closed to routes.
constexpr i32 SAMPLE_LADDER_PAD = 1015, SAMPLE_GALLERY_PAD = 1016;

// The level's variables: 0 the stage of the level action (int), 1 the game time at which the
// yard's people were both in play (float).
u32 s_vars[2];
u8 s_varTypes[2] = {0, 1};

void sampleLevelStart() {
    std::memset(s_vars, 0, sizeof s_vars);
    lvVarsInit(s_vars, 2, s_varTypes);
    padLinkDisable(padFindLinkIndex(SAMPLE_LADDER_PAD, SAMPLE_GALLERY_PAD));
    sampleSpawnStander();
    if (LevelDescriptor* d = lvGetDescriptor(LEVEL_SAMPLE)) {
        d->introCameras = camZoneGet(SAMPLE_INTRO_TRACK);
        d->introCameraCount = d->introCameras ? 1 : 0;
        // The monitor's motion row breaks a held monitor on every contact.
        for (i32 i = 0; i < d->motionCount; ++i) {
            MotionDesc* m = reinterpret_cast<MotionDesc*>(d->motionRows[i].w);
            if (m->id == SAMPLE_MONITOR_MOTION && !m->contactCallback) m->contactCallback = fxPsiObjBreakIfIntact;
        }
    }
    if (!(g_gameSetupCurrent.flags & GAMESETUP_FLAG_INTRO)) {
        hudSetFade(0.0f);
        hudFadeTo(SAMPLE_FADE_IN_SECONDS, 1.0f);
        hudSetLetterbox(1.0f);
    }
    sampleEffectsStart();
    termSetScreenCount(1);
    s_bodiesWoken = false;
    s_restored = saveHasCheckpoint() != 0;
    s_guardHailed = false;
    s_pistolPickup = 0;
    s_talk = nullptr;
    s_talkStarted = false;
    s_subScriptsLoaded = false;
    s_action = lvActionStartSimple(LEVEL_SAMPLE_SCRIPT, LV_ACTION_NEVER, 0, sampleActionEnded);
    lvTickAdd(sampleWatchStoryFlags);
    sampleMissionStart();
    sampleYardStart();
    logPrintf("level %d: level action %s script %u\n", LEVEL_SAMPLE, s_action ? "runs" : "cannot run",
              LEVEL_SAMPLE_SCRIPT);
}

// The level action and its script are kept at checkpoints: a restart from one takes the
// action up where it was instead of the fresh one the level start made.
void sampleCheckpoint(SaveContext* ctx) {
    if (ctx->mode == 0 && s_action) {
        vmFree(s_action->machine);
        std::memset(s_action, 0, sizeof *s_action);
        s_action = nullptr;
    }
    saveSyncLevelAction(&s_action, ctx);
}

}  // namespace

// The lamp in room 4 hangs by a ball joint at the top of its chain (the top of its model box) and
// is pushed once at its foot, across the room. Come back from the checkpoint, it swings on as it
// was: the joint is made again at the top of its turned chain, and it is not pushed.
void levelSampleHangChainLamp() {
    PropRecord* lamp = lvFindTagged(SAMPLE_CHAIN_LAMP_TAG);
    if (!lamp || !lamp->motion || motionGetProp(lamp->motion) != lamp) return;
    f32 half[3], centre[3];
    if (!propGetModelBox(lamp, half, centre, 0)) return;
    Vector3 top = {lamp->position[0] + centre[0], lamp->position[1] + centre[1] + half[1],
                   lamp->position[2] + centre[2]};
    const MotionRecord* body = s_restored ? motionGet(lamp->motion) : nullptr;
    if (body) {
        // The top of the chain where the swing has turned it.
        Vector3 rel = {centre[0] - body->comOffset.x, centre[1] + half[1] - body->comOffset.y, centre[2] - body->comOffset.z};
        mtxRotateVector(&body->orientation, &rel);
        top = {body->position.x + rel.x, body->position.y + rel.y, body->position.z + rel.z};
    }
    const i32 joint = motionJointCreate(lamp->motion, 0, &top);
    if (joint < 0 || body) return;
    const Vector3 foot = {top.x, lamp->position[1], top.z};
    const Vector3 push = {0.0f, 0.0f, SAMPLE_CHAIN_LAMP_PUSH};
    motionApplyImpulseAt(lamp->motion, &foot, &push);
}

// The chain lamp's light: where its beam ends, a light as wide as the beam in the beam's
// first colour, so the pool it casts on the floor follows the swing. Lights last one frame.
void levelSampleLampLight() {
    const PropRecord* lamp = lvFindTagged(SAMPLE_CHAIN_LAMP_TAG);
    if (!lamp) return;
    const FxLightBeam* beam = fxLightBeamOf(lamp, 0);
    const FxLightBeamDesc* desc = beam ? beam->desc.get() : nullptr;
    if (!desc) return;
    const f32 reach = desc->length * beam->scale;
    const Vector3 end = {beam->position.x + beam->direction.x * reach, beam->position.y + beam->direction.y * reach,
                         beam->position.z + beam->direction.z * reach};
    // The beam's colours are red, green, blue, alpha from the top byte; the light's alpha first.
    const u32 c = desc->colours[0];
    fxLightAddSphere(&end, 0.5f * desc->width * beam->scale, (c & 0xFFu) << 24 | c >> 8);
}

namespace {

void sampleLevelTick() {
    if (!s_subScriptsLoaded) {
        s_subScriptsLoaded = true;
        for (const SampleSubScript& sub : SAMPLE_SUB_SCRIPTS) vmLoadScript(sub.row, sub.file);
    }
    sampleEffectsTick(gameTicksF / 60.0f);
    // The crates placed in the air start falling on the first tick (they are placed after
    // the level start).
    if (!s_bodiesWoken) {
        PropRecord* props = propGetArray();
        // Each is pushed by damage and never destroyed by it: shots and blasts tumble the crates.
        for (i32 i = 0; i < PROP_MAX; ++i) {
            PropRecord* p = &props[i];
            if (!p->motion || motionGetProp(p->motion) != p) continue;
            if (!s_restored) motionWake(p->motion);
            if (p->damageHandler) continue;
            p->flags |= 0x10;
            p->health = p->maxHealth = 0.0f;
            propSetDamageHandler(p, motionPropOnDamage);
        }
        s_bodiesWoken = true;
        levelSampleHangChainLamp();
        // The floor lamp's shade cracks before the lamp goes.
        if (PropRecord* lamp = lvFindTagged(SAMPLE_LAMP_TAG)) destructSetup(lamp, destructFlagsOf(lamp), SAMPLE_LAMP_DAMAGED_AT);
        // The monitor's screen breaks when the monitor is shot to pieces.
        if (PropRecord* monitor = lvFindTagged(SAMPLE_MONITOR_TAG))
            propSetCallback(monitor, PROP_CALLBACK_KILLED, fxPsiObjBreak);
    }
    levelSampleLampLight();
    sampleGuardHails();
    if (s_action) lvActionUpdate(s_action, playerGet(0));
    sampleRifleWithPistol();
    sampleTalkTick();
    sampleMissionTick();
    sampleYardTick();
}

void sampleWeaponSet(const LevelDescriptor* d) {
    if (d->weaponSet < 0 || d->weaponSet >= LV_WEAPON_SETS || g_lvWeaponSets[d->weaponSet].count > 0) return;
    g_lvWeaponSets[d->weaponSet] = {0, 2, {SAMPLE_PISTOL, SAMPLE_RIFLE}};
}

}  // namespace

// The level's lists come from its descriptor image; without one it stays a level without a
// descriptor.
u32 levelSampleSetup() {
    if (!lvDescriptorFromImage(LEVEL_SAMPLE)) return 0;
    LevelDescriptor* d = lvSharedDescriptor();
    sampleWeaponSet(d);
    sampleReadablesInstall();
    d->start = sampleLevelStart;
    d->checkpointHook = sampleCheckpoint;
    d->tick = sampleLevelTick;
    d->firstTickHook = sampleFirstTick;
    d->terminalSet = &g_sampleTerminalDef;
    return 0;
}
