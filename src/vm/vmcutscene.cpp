// Script cutscenes with their participants, the skip sequence and its overlay, conversations
// with their watchdog, and the script speech queues.
#include "vm/vmcutscene.h"

#include "boss/boss.h"
#include "camera/camera.h"
#include "camera/camzone.h"
#include "character/chr.h"
#include "anim/anim.h"
#include "character/chranim.h"
#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "core/gui.h"
#include "core/time.h"
#include "core/view.h"
#include "enemy/aicore.h"
#include "enemy/aipopulation.h"
#include "enemy/aiscript.h"
#include "lv/lvplace.h"
#include "lv/lvservices.h"
#include "frontend/frontend.h"
#include "fx/psistatus.h"
#include "game/stats.h"
#include "hud/ingamemenu.h"
#include "hud/pda.h"
#include "character/chrspeech.h"
#include "hud/terminals/term.h"
#include "model/obinstance.h"
#include "platform/win32_dl.h"
#include "player/player.h"
#include "player/playeraim.h"
#include "player/playercamera.h"
#include "player/playershot.h"
#include "player/psi.h"
#include "props/prop.h"
#include "world/pad.h"
#include "sound/sound.h"
#include "sound/sounddefs.h"
#include "vm/vm.h"
#include "vm/vmconvstandin.h"
#include "vm/vmint.h"
#include "vm/vmskip.h"

#include <cmath>
#include <cstring>

// Runs one cutscene at a time in a shared state whose script id is nonzero while it is in
// progress. Command 71 lists the participants and parks the script in a wait; the readiness test
// claims each character, then starts the scene or fails it. Ending releases the characters and
// puts the player where its double stood. The global tick makes the double, then advances the
// speech queues, the skip fade and the conversation watchdog. A script's position in this table is
// its bit number in the profile stats, so reordering entries changes what stored bits mean.
const u32 g_vmSeenCutscenes[VM_SEEN_CUTSCENES] = {
    7,   8,   9,   23,  15,  22,  20,  21,  46,  45,  43,  37,  36,  38,  54,  57,  65,  58,  63,  59,
    55,  77,  89,  88,  95,  87,  86,  80,  133, 132, 134, 100, 150, 149, 137, 136, 144, 143, 112, 115,
    110, 114, 113, 108, 103, 127, 128, 104, 125, 122, 124, 121, 119, 123, 155, 160, 169, 171, 165, 152,
    157, 153, 163, 183, 179, 199, 190, 175, 206, 205, 212, 213, 220, 219, 215, 231, 226, 237, 233, 236,
    234, 222, 232, 243, 242, 244, 250, 251, 255, 252, 256, 257, 271, 248, 247, 289, 295, 281, 300, 287,
    284, 285, 296, 301, 328, 303, 329, 319, 315, 336, 361, 354, 335, 333, 337, 332, 334, 338};

namespace {

// The three markers travel in the same word list as the character tags, so a character tagged with
// one of these values could not be listed.
constexpr u32 MARK_TAKEN = 0x2E2E2E2E;     // "...."
constexpr u32 MARK_REQUIRED = 0x3D3D3D3D;  // "===="
constexpr u32 MARK_SETTLED = 0x2E3D2E3D;   // "=.=."
// Counted in gameLevelTicks, which vmSinceLastCutscene converts at 60 to the second, so 200 is
// about 3.3 seconds.
constexpr i32 START_DEADLINE = 200;
constexpr i32 DOUBLE_STAND_ANIM = 23;
constexpr u32 SKIP_SHOULDERS = 0xC00;
constexpr f32 FADE_TICKS = 30.0f;
constexpr i32 ICON_STEP_TICKS = 30;
constexpr f32 ICON_STEP = 0.5f;
constexpr f32 TWO_PI = 6.2831853f;
constexpr f32 ICON_ALPHA_FULL = 128.0f;
// The low byte is alpha and stays zero here, so the overlay can OR the current alpha in.
constexpr u32 ICON_COLOUR = 0x7F7F7F00;
constexpr u64 ICON_WAITS = VM_WAIT_STREAM_ANIM | VM_WAIT_BLOCK | VM_WAIT_SPEECH_QUEUE;
constexpr u64 CONVERSATION_STARTING = VM_WAIT_LIST | VM_WAIT_CONVERSATION_READY;
// These are bits of the script's own flags word. The first is read when a character joins a
// conversation; the KEEP bits stop the watchdog from ending the conversation for the named
// condition.
constexpr u32 VMF_CONV_NO_MARK = 0x100;
constexpr u32 VMF_CONV_KEEP_KNOCKED = 0x200;
constexpr u32 VMF_CONV_KEEP_PLAYER_HELD = 0x400;
constexpr u32 VMF_CONV_KEEP_UNUSABLE = 0x800;
constexpr u32 VMF_CONV_KEEP_HEALED = 0x1000;
constexpr u32 STEP_IDLE_BUSY = 0x4;

VmCutsceneState s_cs;
// The double's definition: characters keep a pointer to their definition while they live.
ChrSpawnDef s_doubleDef;
bool s_doubleBegun;  // taken as a participant: the player is put where it ends
bool s_playerHidden; // the cutscene took the player character out of sight
// Rows 0 to s_convCount - 1 are in use without gaps, in no lasting order, because removal moves
// the last row into the hole.
VmConversationRow s_conv[VM_CONVERSATION_CHRS];
i32 s_convCount;
// A queue is free while its owner is 0.
VmSpeechQueue s_queues[VM_SPEECH_QUEUES];

// The highest byte becomes the first character: 0x41424344 gives "ABCD".
void tagText(u32 tag, char out[5]) {
    out[0] = static_cast<char>(tag >> 24);
    out[1] = static_cast<char>(tag >> 16);
    out[2] = static_cast<char>(tag >> 8);
    out[3] = static_cast<char>(tag);
    out[4] = 0;
}

// Null when there is no main profile. The seen bits start VM_SEEN_WORD words into the block, 32
// cutscenes to a word.
u32* seenWords() {
    ProfileStatsBlock* stats = statsGetMainProfileStats();
    return stats ? reinterpret_cast<u32*>(stats) + VM_SEEN_WORD : nullptr;
}
static_assert(VM_SEEN_WORD * 4 + (VM_SEEN_CUTSCENES + 31) / 32 * 4 <= sizeof(ProfileStatsBlock));

// A script outside the table may be skipped at once. A listed one needs its seen bit, taken
// through frontendUnlockMask, and cannot be skipped without a profile. Script 110 has index 40, so
// its bit is bit 8 of word 1.
bool mayBeSkipped(u32 script) {
    const u32 i = vmCutsceneSeenIndex(vmGetScriptId(script));
    if (i >= VM_SEEN_CUTSCENES) return true;
    const u32* words = seenWords();
    return words && (frontendUnlockMask(words[i / 32]) & (1u << (i % 32)));
}

void markSeen(u32 script) {
    const u32 i = vmCutsceneSeenIndex(vmGetScriptId(script));
    if (u32* words = seenWords(); words && i < VM_SEEN_CUTSCENES) words[i / 32] |= 1u << (i % 32);
}

// The double is kept as a handle and looked up on each use, so one that has despawned reads as
// absent and doubleCreate may make another.
PropRecord* doubleProp() {
    if (!s_cs.doubleHandle) return nullptr;
    PropRecord* p = vmPropFromHandle(s_cs.doubleHandle);
    if (!p) s_cs.doubleHandle = 0;  // gone stale
    return p;
}

// Rows have a handle only once vmCutsceneParticipantsReady has claimed the character; before that
// a participant is known by its tag alone, through vmIsTagInCutscene.
bool heldByCutscene(const PropRecord* chr) {
    if (!chr || !s_cs.script) return false;
    for (i32 i = 0; i < s_cs.count; ++i)
        if (s_cs.rows[i].handle == chr->handle) return true;
    return false;
}

// The tag is the first word of the character's definition, and 0 stands for no character, record
// or definition.
u32 chrTag(const PropRecord* chr) {
    const ChrRecord* c = chrRecordOf(chr);
    const u32* def = c ? static_cast<const u32*>(c->def.get()) : nullptr;
    return def ? def[0] : 0;
}

// A placeholder is the id of a script owned by the held character, so this gives null once that
// script is gone.
PropRecord* placeholderChr(u32 placeholder) {
    lvVm* vm = vmLookup(placeholder);
    return vm ? vmGetOwnerProp(vm) : nullptr;
}

// ---- The cutscene double ------------------------------------------------------------------------
constexpr u32 DOUBLE_DEF_FLAGS = 896;
// These flag bits are cleared when the double is made and set again together in cutsceneStart.
constexpr u32 DOUBLE_SHOWN = 0x61;
constexpr i32 PLAYER_CUTSCENE_ANIM = 54;
constexpr i32 DEF_WEAPON_WORD = 4, DEF_BEHAVIOUR_WORD = 6, DEF_CALLBACK_WORD = CHR_DEF_MESSAGE_HOOK_WORD;

i32 doubleDefCallback(PropRecord*, i32, u32, u32*) { return 0; }

PropRecord* activePlayerChr() {
    const PlayerRecord* p = playerGetActive();
    return p ? p->chrProp.get() : nullptr;
}

// The held weapon's place in the level's weapon set, -1 when it has none there.
i32 weaponSetIndex(const ChrRecord* c) {
    const WeaponSet* set = lvGetWeaponSet();
    const i32 weapon = c && c->weapon > 0 ? c->weapon : -1;
    for (i32 i = 0; set && weapon >= 0 && i < set->count && i < LV_WEAPON_SET_MAX; ++i)
        if (set->weapons[i] == weapon) return i;
    return -1;
}

// Made by the global tick once a participant row carries the player character's tag: a copy
// of the player character, out of sight until the cutscene starts.
void doubleCreate() {
    // Runs on each global tick, so it must do nothing when no cutscene is in progress or the
    // double already exists.
    if (!s_cs.script || doubleProp()) return;
    PropRecord* player = activePlayerChr();
    const ChrRecord* c = chrRecordOf(player);
    const u32 tag = chrTag(player);
    if (!c || !tag || !vmIsTagInCutscene(tag)) return;
    // The definition lives in static storage because the character keeps pointing at it; it may be
    // rewritten here since no double is alive.
    s_doubleDef = {};
    u32* w = s_doubleDef.w;
    w[0] = tag;
    w[1] = DOUBLE_DEF_FLAGS;
    w[2] = static_cast<u32>(c->curPad);
    w[3] = static_cast<u32>(c->body);
    w[DEF_WEAPON_WORD] = static_cast<u32>(weaponSetIndex(c));
    // Its default behaviour is the scripts' (high bit 1), marked to start active (low bit 11).
    w[DEF_BEHAVIOUR_WORD] = 2048;
    w[DEF_BEHAVIOUR_WORD + 1] = 2;
    w[DEF_BEHAVIOUR_WORD + 2] = w[DEF_BEHAVIOUR_WORD + 3] = static_cast<u32>(-2);
    w[DEF_BEHAVIOUR_WORD + 4] = static_cast<u32>(-1);
    w[DEF_CALLBACK_WORD] = static_cast<u32>(reinterpret_cast<uptr>(&doubleDefCallback));
    const i32 padId = padGetIdByNumber(c->curPad);
    const i32 slot = aiAllocSlot(&s_doubleDef, padId, static_cast<u32>(c->body), static_cast<u32>(c->body), 1, 0, 0);
    ChrRecord* made = slot >= 0 ? &chrRecords()[slot] : nullptr;
    PropRecord* o = made ? made->obj.get() : nullptr;
    // On failure the handle stays 0, so the next tick tries again. The participant test stops
    // waiting for the double after the start deadline.
    if (!o) return;
    made->genRow = nullptr;  // no spawn generator counts it
    o->flags &= ~DOUBLE_SHOWN;
    s_cs.doubleHandle = o->handle;
    s_doubleBegun = false;
}

// Taken as a participant: the double stands where the player stands and the player comes to rest.
void doubleBegin(PropRecord* d) {
    PlayerRecord* player = playerGetActive();
    PropRecord* pc = player ? player->chrProp.get() : nullptr;
    const ChrRecord* c = chrRecordOf(pc);
    if (!c) return;
    // doubleEnd moves the player only when this is set, so it is left clear if the player has no
    // character record to copy from.
    s_doubleBegun = true;
    chrTeleportToPad(d, c->curPad, pc->position, pc->yaw, 0);
    chrPlayStandAnim(d, 0.0f, 1.0f);
    // The player comes to rest: no action waits to play, no door is being worked, no power
    // counts as in use and no pad link is held for it.
    playerSetMovemode(player, PLAYER_MOVE_NORMAL);
    player->actionAnim = 0;
    player->flags &= ~PLAYER_FLAG_DOOR;
    player->psi.inUse = 0;
    player->psi.flags &= ~PSI_FLAG_BUSY;
    player->padLink = nullptr;
    fxPsiProjectionToDouble(d);  // the projection the player shows goes with the double
}

// The cutscene starts: the player leaves first person (remembered); with a double the player
// character steps out of sight and the double takes its place.
void cutsceneStart() {
    if (PlayerRecord* player = playerGetActive()) {
        // vmCutsceneEnd reads this to decide whether the player returns to first person.
        s_cs.wasFirstPerson = playerIsFirstPerson(player) ? 1 : 0;
        if (s_cs.wasFirstPerson) playerLeaveFirstPerson(player);
    }
    PropRecord* d = doubleProp();
    PropRecord* pc = activePlayerChr();
    if (!d || !pc) return;
    animPlay(pc, PLAYER_CUTSCENE_ANIM, 0.0f, 1.0f);
    // Remembered only if the character was visible, so that doubleEnd does not reveal one that
    // something else had already hidden.
    if (!(pc->flags & PROP_FLAG_HIDDEN)) s_playerHidden = true;
    pc->flags |= PROP_FLAG_HIDDEN;
    // The player is hidden and the double shown in the same call, so the two swap without both or
    // neither being in view.
    d->flags |= DOUBLE_SHOWN;
}

// The way the double faces at the end: its own yaw turned by the root of the animation it
// plays, at the time it has reached (degrees, wrapped into [0, 360)).
f32 doubleEndYaw(PropRecord* d) {
    f32 yaw = d->yaw;
    if (const AnimTrack* t = animCurrentTrack(d); t && t->animId) {
        // A negative root yaw adds no turn, and the double's own yaw is used alone.
        const f32 root = animRootYawAt(animGetData(static_cast<i32>(t->animId)), t->time);
        if (root >= 0.0f) yaw += root;
    }
    // Taking away whole turns works for either sign: 350 + 30 = 380 loses one turn and gives 20,
    // while -90 has a floor of -1 and gives 270.
    return yaw - std::floor(yaw / 360.0f) * 360.0f;
}

// The player takes the double's place: its pad, position and facing, its pose, then stands.
void playerTakeDoublesPlace(PlayerRecord* player, PropRecord* pc, PropRecord* d, const ChrRecord* dc) {
    // Read first, while the double is still playing the animation whose root turn is needed.
    const f32 yaw = doubleEndYaw(d);
    chrTeleportToPad(pc, dc->curPad, d->position, yaw, 0);
    player->facing = player->turnAngle = yaw;
    // Copied from the character after the teleport rather than from the double, so the player
    // record agrees with where the teleport really put it.
    player->pos = {pc->position[0], pc->position[1], pc->position[2]};
    player->eye = {player->pos.x, player->pos.y + 1.0f, player->pos.z};
    player->eyeRoom = player->lastRoom = pc->room;
    player->padLink = nullptr;
    if (ModelInstance *from = d->model.get(), *to = pc->model.get(); from && to) to->overlay = from->overlay;
    chrPlayStandAnim(pc, 0.0f, 1.0f);
    playerUpdateCameraFocus(player);
    if (CameraRecord* view = playerGetView(player)) camUpdateZoneForTarget(view, pc);
}

// The cutscene ends: the player stands where the double ended, facing its way, and the double goes.
void doubleEnd() {
    PropRecord* d = doubleProp();
    PlayerRecord* player = playerGetActive();
    PropRecord* pc = player ? player->chrProp.get() : nullptr;
    // Done before the test for a double, so the player comes back into view even if the double has
    // vanished during the scene.
    if (pc && s_playerHidden) pc->flags &= ~PROP_FLAG_HIDDEN;
    s_playerHidden = false;
    if (!d) return;
    const ChrRecord* dc = chrRecordOf(d);
    // A double that never took the player's place (the cutscene failed before it began) stands
    // on the pad it was made on, where the player was not.
    if (pc && dc && s_doubleBegun && player->moveMode == PLAYER_MOVE_NORMAL) playerTakeDoublesPlace(player, pc, d, dc);
    // The projection has to leave the double before the despawn removes the character that carries
    // it.
    fxPsiProjectionFromDouble(d);
    chrDespawn(d);
    s_cs.doubleHandle = 0;
    s_doubleBegun = false;
}

// The last row fills the hole and its old slot is cleared. A caller that is looping must look at
// index i again, since it now holds a different row: removing 0 from A, B, C leaves C, B.
void removeConversationRow(i32 i) {
    s_conv[i] = s_conv[--s_convCount];
    s_conv[s_convCount] = {};
}

// Compares the whole word, so this is true only when the given bit is the one bit set.
bool behaviourIs(const ChrRecord* c, i32 bit) { return aiWord(c->behaviour) == aiBit(bit); }

// Whether a participant of a conversation has been drawn out of it.
bool disturbed(const ChrRecord* c, u32 flags) {
    const u64 scripts = aiBit(AIB_RUN_SCRIPTS);
    // A dormant character is out at once. Otherwise it is out only if neither its current, pending
    // nor saved behaviour is the scripts', so a brief interruption that will return to the scripts
    // does not count.
    const bool out = behaviourIs(c, AIB_DORMANT) ||
                     (aiWord(c->behaviour) != scripts && aiWord(c->pendingBehaviour) != scripts &&
                      aiWord(c->savedBehaviour) != scripts);
    if (out) {
        // An exemption lifts only the test above; the busy step and the conversation flag below
        // are still checked.
        const bool exempt = ((flags & VMF_CONV_KEEP_KNOCKED) &&
                             (behaviourIs(c, AIB_KNOCKED_OUT) || behaviourIs(c, AIB_REELING))) ||
                            ((flags & VMF_CONV_KEEP_HEALED) && behaviourIs(c, AIB_HEALED)) ||
                            ((flags & VMF_CONV_KEEP_PLAYER_HELD) && playerIsHoldingChr(c));
        if (!exempt) return true;
    }
    if (aiWord(c->behaviour) == scripts && (c->step & STEP_IDLE_BUSY)) return true;
    // Losing the conversation flag counts as drawn out, whatever the behaviour says.
    return !(c->flags2 & AI_FLAGS2_IN_CONVERSATION);
}

}  // namespace

const VmCutsceneState* vmCutsceneState() { return &s_cs; }

// Answers VM_SEEN_CUTSCENES, one past the last index, for a script that is not listed; a negative
// row is never matched. Callers must test for that before using the index as a bit number.
u32 vmCutsceneSeenIndex(i32 scriptRow) {
    for (u32 i = 0; i < VM_SEEN_CUTSCENES; ++i)
        if (scriptRow >= 0 && g_vmSeenCutscenes[i] == static_cast<u32>(scriptRow)) return i;
    return VM_SEEN_CUTSCENES;
}

// Forgets everything without releasing characters, despawning the double or stopping voices,
// unlike vmCutsceneEnd and vmSpeechQueueRelease.
void vmCutsceneReset() {
    s_cs = {};
    s_doubleDef = {};
    s_doubleBegun = s_playerHidden = false;
    // Places the last cutscene 1000 ticks before level tick 0, so vmSinceLastCutscene accepts
    // waits of up to about 16 seconds right from the start.
    s_cs.lastEnd = -1000;
    s_cs.doubleStandAnim = DOUBLE_STAND_ANIM;
    std::memset(s_conv, 0, sizeof s_conv);
    s_convCount = 0;
    for (VmSpeechQueue& q : s_queues) q = {};
}

// ---- Queries -------------------------------------------------------------------------------------
u32 vmIsCutsceneRunning() { return s_cs.script ? 1 : 0; }
// The flag is set when the fade reaches full black, not on the button press, so this still answers
// 0 while the screen is darkening.
u32 vmCutsceneSkipping() {
    return s_cs.script && (s_cs.flags & VM_CUTSCENE_SKIPPED) ? 1 : 0;
}
u32 vmIsScriptCutsceneSkipping(u32 id) {
    return id && s_cs.script == id && (s_cs.flags & VM_CUTSCENE_SKIPPED) ? 1 : 0;
}
bool vmIsSkippedCutsceneScript(const lvVm* vm) { return vm && vmIsScriptCutsceneSkipping(vm->id); }
u32 vmIsBlockingCutscene() { return s_cs.script && (s_cs.flags & VM_CUTSCENE_FLAG_2) ? 1 : 0; }

// Compares the whole state, so the script must be waiting on the participants and on nothing else.
u32 vmCutsceneStarting() {
    const lvVm* vm = vmLookup(s_cs.script);
    return vm && vmGetState(vm) == VM_WAIT_CUTSCENE_READY ? 1 : 0;
}
u32 vmCutsceneNotPlaying() { return !s_cs.script || !vmLookup(s_cs.script) || vmCutsceneStarting() ? 1 : 0; }
// Needs no test of the script, because vmCutsceneEnd clears the flags and the setter below refuses
// to set one without a cutscene.
u32 vmCutsceneCameraActive() { return s_cs.flags & VM_CUTSCENE_CAMERA ? 1 : 0; }
void vmSetCutsceneCameraActive(u32 on) {
    if (!s_cs.script) return;
    if (on) s_cs.flags |= VM_CUTSCENE_CAMERA;
    else s_cs.flags &= ~VM_CUTSCENE_CAMERA;
}

// The value word is written by no command: the progress stays 0 until one does. A divisor of 0
// (or one that is not finite) answers 0 rather than a division by it.
f32 vmCutsceneProgress() {
    const lvVm* vm = vmLookup(s_cs.script);
    if (!vm) return 0.0f;
    const f32 divisor = vm->progress[2];
    if (divisor == 0.0f || !std::isfinite(divisor)) return 0.0f;
    // Value over divisor, times the middle word: 30, 2 and 60 give 30 / 60 * 2 = 1. The last test
    // catches an overflow or a value that is not finite.
    const f32 p = vm->progress[0] / divisor * vm->progress[1];
    return std::isfinite(p) ? p : 0.0f;
}

u32 vmCutsceneMusicOverride() { return s_cs.script && s_cs.musicOverride ? 1 : 0; }
u32 vmCutscenePausesMusic() { return vmCutsceneMusicOverride(); }
// Kept even when no cutscene is running. vmBeginCutscene does not clear it, so a value set
// beforehand applies to the next cutscene, and vmCutsceneEnd resets it.
void vmCutsceneSetMusicOverride(u32 value) { s_cs.musicOverride = value; }

// Also answers 1 while a cutscene is running. Otherwise, with the last end at tick 500 and 2
// seconds asked, it turns true at tick 620.
u32 vmSinceLastCutscene(f32 seconds) {
    if (s_cs.script) return 1;
    return static_cast<f32>(static_cast<i32>(gameLevelTicks) - s_cs.lastEnd) >= seconds * 60.0f ? 1 : 0;
}

u32 vmIsCutsceneDouble(const PropRecord* prop) {
    const PropRecord* d = doubleProp();
    return d && prop && d == prop ? 1 : 0;
}
// While a double exists it is returned for whichever player is passed, even null, and this holds
// from its creation, before the scene has started.
PropRecord* vmGetPlayerProp(PlayerRecord* player) {
    if (PropRecord* d = doubleProp()) return d;
    return player ? player->chrProp.get() : nullptr;
}
// Answers 1 for a prop with no character record and for the active player's character while a
// double stands in for it. For other player characters the move mode decides, and characters that
// belong to no player get 0.
u32 vmChrIsInertPlayer(const PropRecord* chrProp) {
    const ChrRecord* c = chrRecordOf(chrProp);
    if (!c) return 1;
    const PlayerRecord* active = playerGetActive();
    if (doubleProp() && active && active->chrProp.get() == chrProp) return 1;
    for (i32 i = 0; const PlayerRecord* p = playerGet(i); ++i)
        if (p->chrProp.get() == chrProp) return p->moveMode == 0x1000000 ? 1 : 0;
    return 0;
}

// The double carries the player character's tag, so a search may land on the player itself; that
// result is swapped for the double while there is one.
PropRecord* vmFindChrByTag(u32 tag) {
    PropRecord* chr = chrFindByTag(tag);
    PlayerRecord* active = playerGetActive();
    return chr && active && active->chrProp.get() == chr ? vmGetPlayerProp(active) : chr;
}

u32 vmIsTagInCutscene(u32 tag) {
    for (i32 i = 0; i < s_cs.count; ++i)
        if (s_cs.rows[i].tag == tag) return 1;
    return 0;
}

// State 0 is idle, 1 a cutscene that may be skipped, 2 fading to black, 3 black while the skipped
// script runs on, and 4 fading back. State 3 is left out here because the fade is not moving.
u32 vmSkipFadeActive() { return s_cs.skipState == 2 || s_cs.skipState == 4 ? 1 : 0; }
// Sound follows the picture: a fade of 0.25 leaves 0.75 of the volume, and state 3 is silent.
f32 vmSkipVolumeScale() { return s_cs.skipState >= 2 && s_cs.skipState <= 4 ? 1.0f - s_cs.fade : 1.0f; }

// Slots of finished voices are reused before the list grows. When the list is full the voice is
// not recorded, so vmCutsceneEnd will not stop it.
void vmCutsceneAddSound(i32 voice) {
    for (i32 i = 0; i < s_cs.soundCount; ++i)
        if (!soundIsActive(s_cs.sounds[i])) {
            s_cs.sounds[i] = voice;
            return;
        }
    if (s_cs.soundCount < VM_CUTSCENE_SOUNDS) s_cs.sounds[s_cs.soundCount++] = voice;
}

// ---- Beginning and ending ------------------------------------------------------------------------
// Command 71: count, then the participants' tags with their markers.
void vmBeginCutscene(lvVm* vm) {
    i32 n = static_cast<i32>(vmPop(vm));
    // Both refusals below use this to remove the list from the stack before failing; it stops
    // early if the frame runs out of words.
    auto drop = [vm](i32 words) {
        for (i32 i = 0; i < words && vmFrameWords(vm) > 0; ++i) vmPop(vm);
    };
    if (s_cs.script) {
        vmError(vm->id, "Can't begin cutscene, there's already one in progress (or you're in an editor)!\n");
        drop(n);
        vmFail(vm);
        return;
    }
    if (vm->flags & VM_FLAG_PATROL) {
        vmError(vm->id, "Can't start cutscene from inside a patrol vm\n");
        drop(n);
        vmFail(vm);
        return;
    }
    s_cs.count = 0;
    if (n < 0) n = 0;
    // Markers and tags already listed count against n; an empty frame ends the list (it would
    // only repeat its last word).
    u32 taken = 0, required = 1, settled = 1;
    // n starts as the word count and loses one for each marker or repeated tag, so it ends as the
    // number of distinct tags. With a marker, A, A, B it goes 4, 3, 3, 2 while two rows are
    // filled, and the loop stops.
    while (s_cs.count < (n < VM_CUTSCENE_PARTICIPANTS ? n : VM_CUTSCENE_PARTICIPANTS) && vmFrameWords(vm) > 0) {
        const u32 word = vmPop(vm);
        // Markers affect the tags popped after them. This one stays on for the rest of the list,
        // while the other two switch back and forth.
        if (word == MARK_TAKEN) taken = 1;
        else if (word == MARK_REQUIRED) required ^= 1;
        else if (word == MARK_SETTLED) settled ^= 1;
        else if (!vmIsTagInCutscene(word)) {
            s_cs.rows[s_cs.count++] = {word, taken, required, settled, 0};
            continue;
        }
        --n;
    }
    // Removes the tags that did not fit once VM_CUTSCENE_PARTICIPANTS rows are full.
    drop(n - s_cs.count);
    // The player lets go of what its telekinesis holds and leaves any terminal it works, and the
    // players' power visuals end.
    if (PlayerRecord* p = playerGetActive(); p && playerIsTelekinesisActive(p)) psiStopTelekinesis(p);
    termExit(0);
    fxPsiStatusClearPlayers();
    s_cs.script = vm->id;
    // If the previous skip is still fading back, state 4 is left alone; vmSkipUpdate moves to
    // state 1 when that fade is done.
    if (s_cs.skipState == 0) s_cs.skipState = 1;
    s_cs.flags = 0;
    s_cs.soundCount = 0;
    s_cs.deadline = static_cast<i32>(gameLevelTicks) + START_DEADLINE;
    s_cs.doubleStandAnim = DOUBLE_STAND_ANIM;
    s_cs.wasFirstPerson = 0;
    vm->messagePriority = 8;
    // The script stays parked here until vmCutsceneParticipantsReady answers true.
    vmSetWait(vm, VM_WAIT_CUTSCENE_READY, 0);
}

void vmCutsceneEnd() {
    if (!s_cs.script) return;
    // Kept in a local because the seen bit is written near the end, just before the id is cleared.
    const u32 script = s_cs.script;
    for (i32 i = 0; i < s_cs.count; ++i) {
        PropRecord* p = vmPropFromHandle(s_cs.rows[i].handle);
        const ChrRecord* c = chrRecordOf(p);
        // A participant that command 122 already let go no longer has the held flag and must not
        // be released twice.
        if (c && (c->flags2 & AI_FLAGS2_SCRIPT_HELD)) chrReleaseFromCutscene(p);
    }
    s_cs.count = 0;
    // Comes after the loop, since the double is itself a participant and has to be released before
    // it is despawned.
    doubleEnd();
    if (PlayerRecord* player = playerGetActive()) {
        if (CameraRecord* view = playerGetView(player)) {
            // The view goes back to the stored script camera before first person is restored, so
            // the first person view is applied last.
            if (CameraSetup* stored = vmScriptCameraStored(); stored && view->setup.get() != stored)
                camApplySetup(view, stored, player->chrProp.get());
            camStopShake(view);
        }
        // The player goes back into first person when the cutscene took it out.
        if (s_cs.wasFirstPerson) playerEnterFirstPerson(player);
    }
    s_cs.wasFirstPerson = 0;
    s_cs.musicOverride = 0;
    // Voices are cut only when fast forwarding; in normal play they are left to finish.
    if (bossIsFastForwarding())
        for (i32 i = 0; i < s_cs.soundCount; ++i)
            if (soundIsActive(s_cs.sounds[i])) soundStop(s_cs.sounds[i]);
    s_cs.soundCount = 0;
    s_cs.lastEnd = static_cast<i32>(gameLevelTicks);
    // A cutscene that was not skipped goes straight to idle. One that was fading or black goes to
    // state 4, so that the picture comes back gradually.
    if (s_cs.skipState == 1) s_cs.skipState = 0;
    else if (s_cs.skipState == 2 || s_cs.skipState == 3) s_cs.skipState = 4;
    markSeen(script);
    s_cs.script = 0;
    s_cs.flags = 0;
}

// The participants' test of wait bit 9: true once the cutscene may start or has failed.
bool vmCutsceneParticipantsReady(lvVm* vm) {
    // The cutscene has already ended or belongs to another script, so there is nothing left to
    // wait for.
    if (s_cs.script != vm->id) return true;
    bool ready = true, failed = false;
    for (i32 i = 0; i < s_cs.count && !failed; ++i) {
        VmCutsceneParticipant& r = s_cs.rows[i];
        // The test is repeated while the script waits. A row without a handle has not been
        // claimed; later passes only ask whether the claimed character has settled.
        if (!r.handle) {
            // The player character's row is played by its double, made by the global tick; a
            // double that cannot be made by the start deadline counts as an absent participant.
            const bool playerRow = r.tag && r.tag == chrTag(activePlayerChr());
            PropRecord* chr = playerRow ? doubleProp() : chrFindByTag(r.tag);
            if (playerRow && !chr && static_cast<i32>(gameLevelTicks) <= s_cs.deadline) {
                ready = false;
                continue;
            }
            if (!chr) {
                // A missing required participant is awaited until the deadline and then fails the
                // cutscene. An optional one does not hold the start, but is looked for again on
                // each further pass.
                if (r.required) {
                    if (static_cast<i32>(gameLevelTicks) > s_cs.deadline) failed = true;
                    else ready = false;
                }
                continue;
            }
            const ChrRecord* c = chrRecordOf(chr);
            const u64 pending = c ? aiWord(c->pendingBehaviour) : 0;
            // A character about to enter its spawned or dormant behaviour is not claimed yet; the
            // row is tried again on the next pass.
            if (pending == aiBit(AIB_SPAWNED) || pending == aiBit(AIB_DORMANT)) {
                ready = false;
                continue;
            }
            // A character cannot be in a conversation and a cutscene together, so its conversation
            // is stopped before it is held.
            if (const u32 conv = vmConversationGetVm(chr)) vmEndConversation(conv, 1);
            chrHoldForCutscene(chr, static_cast<i32>(r.taken));
            r.handle = chr->handle;
            if (playerRow) doubleBegin(chr);
            // A newly claimed row delays the start until at least the next pass, unless it was
            // marked as taken.
            ready = ready && r.taken;
            continue;
        }
        if (r.taken) continue;
        PropRecord* p = vmPropFromHandle(r.handle);
        // Answer 0 means settled, 1 not yet and 2 that the character cannot be taken; one that has
        // vanished counts as 2.
        const i32 answer = p ? chrTakeForScript(p, 0) : 2;
        if (!p) r.handle = 0;
        // A row with settled off does not hold the start while its character is still on the way,
        // but an answer of 2 still fails a required one.
        if (answer == 0 || (!r.settled && answer != 2)) continue;
        if (answer == 2) {
            if (r.required) failed = true;
            continue;
        }
        ready = false;
    }
    if (failed) {
        // Ending first releases the participants already claimed and removes the double; then the
        // script is failed.
        vmCutsceneEnd();
        vmFail(vm);
        return true;
    }
    if (ready) cutsceneStart();
    return ready;
}

// Command 72.
void vmEndCutscene(lvVm* vm) {
    if (s_cs.script != vm->id) return;
    vmCutsceneEnd();
    vm->messagePriority = 2;
}

void vmSetCutsceneFlags(lvVm* vm) {
    // Popped before the ownership test, so the stack is the same whether or not the flags apply.
    // Only the low two bits are accepted, and they can be set but not cleared.
    const u32 flags = vmPopOr(vm, 0);
    if (s_cs.script == vm->id) s_cs.flags |= flags & 3;
}

void vmSetDoubleStandAnim(lvVm* vm) {
    const u32 anim = vmPopOr(vm, DOUBLE_STAND_ANIM);
    if (s_cs.script == vm->id) s_cs.doubleStandAnim = anim;
}

void vmChrReleaseFromCutscene(lvVm* vm) {
    PropRecord* chr = vmPopChrProp(vm);
    // The row stays in the list after the release; vmCutsceneEnd passes over it because the held
    // flag is gone.
    if (chr && heldByCutscene(chr)) chrReleaseFromCutscene(chr);
}

// ---- The skip sequence ----------------------------------------------------------------------------
void vmSkipUpdate() {
    // Measured on each call in every state, so the fade back starts with one frame's step and not
    // with all the time since the last skip.
    const i32 realStep = realTicks - s_cs.lastRealTicks;
    s_cs.lastRealTicks = realTicks;
    switch (s_cs.skipState) {
    case 0:
    case 1: {
        s_cs.fade = 0.0f;
        // Buttons are ignored while game time stands still.
        if (s_cs.skipState == 0 || gameTicks <= 0) break;
        const PlayerRecord* player = playerGetActive();
        if (!player || !s_cs.script) break;
        const u32 mask = VM_CUTSCENE_SKIP_BUTTONS | SKIP_SHOULDERS;
        if (!(ctrlButtonsPressed(static_cast<i32>(player->controller)) & mask) || !mayBeSkipped(s_cs.script)) break;
        if (s_cs.flags & VM_CUTSCENE_SKIP_AT_ONCE) {
            // Looked up before vmCutsceneEnd, which clears the script id.
            lvVm* vm = vmLookup(s_cs.script);
            vmCutsceneEnd();
            if (vm) {
                vm->flags |= VM_FLAG_SKIP_ENDS;
                vmSetState(vm, VM_STATE_FINISHED);
            }
            ctrlConsumeButtons(0, mask);
        } else {
            s_cs.skipState = 2;
        }
        break;
    }
    case 2:
        if (gameTicks <= 0) break;
        // At two ticks a frame this adds 1/15, so black is reached after 15 frames.
        s_cs.fade += static_cast<f32>(gameTicks) / FADE_TICKS;
        if (s_cs.fade >= 1.0f) {
            s_cs.fade = 1.0f;
            s_cs.skipState = 3;
            // Speech and sound run on under the fading volume and are stopped only once the screen
            // is black.
            if (lvVm* vm = vmLookup(s_cs.script)) {
                if (ChrSpeechBlock* speaker = static_cast<ChrSpeechBlock*>(vm->speech.get())) chrSpeechStop(speaker);
                if (vm->soundHandle > 0 && soundIsActive(vm->soundHandle)) soundStop(vm->soundHandle);
            }
            // The script learns of the skip only now, so what it rushes through stays hidden.
            // State 3 then lasts until vmCutsceneEnd.
            s_cs.flags |= VM_CUTSCENE_SKIPPED;
        }
        break;
    case 4:
        // Uses real ticks, so the picture returns even while game time stands still; a clock that
        // went backwards counts as no step.
        s_cs.fade -= static_cast<f32>(realStep > 0 ? realStep : 0) / FADE_TICKS;
        if (s_cs.fade <= 0.0f) {
            s_cs.fade = 0.0f;
            // Another cutscene may have begun during the fade back; state 1 lets it be skipped in
            // turn.
            s_cs.skipState = s_cs.script ? 1 : 0;
        }
        break;
    default:
        break;
    }
}

// ---- The overlay ----------------------------------------------------------------------------------
u32 vmSkipIconStepDue() {
    // The first test covers a clock that has restarted below the stored tick, which would
    // otherwise hold the icon still for a long time.
    return realTicks < s_cs.iconStep || realTicks - s_cs.iconStep > ICON_STEP_TICKS ? 1 : 0;
}

void vmDrawSkipOverlay() {
    if (ingamemenuIsOpen()) return;
    f32 black = 0.0f;
    if (s_cs.skipState == 3) black = ICON_ALPHA_FULL;
    else if (s_cs.skipState == 2 || s_cs.skipState == 4) black = std::trunc(s_cs.fade * ICON_ALPHA_FULL + 0.5f);
    const lvVm* vm = vmLookup(s_cs.script);
    const bool waiting = vm && (vmGetState(vm) & ICON_WAITS);
    // The icon goes from clear to full, or back, in 18 game ticks.
    const f32 step = ICON_ALPHA_FULL * static_cast<f32>(gameTicks) / 18.0f;
    s_cs.iconAlpha += waiting ? step : -step;
    if (s_cs.iconAlpha < 0.0f) s_cs.iconAlpha = 0.0f;
    if (s_cs.iconAlpha > ICON_ALPHA_FULL) s_cs.iconAlpha = ICON_ALPHA_FULL;
    // Leaves before any draw state is touched when neither the black nor the icon would show.
    if (black < 1.0f && s_cs.iconAlpha < 1.0f) return;
    const Viewport& v = *g_viewCurrent;
    const i32 depth = dlGetDepthMode(), blend = dlGetBlendMode();
    dlSetDepthMode(0);
    dlSetBlendMode(1);
    if (black > 0.0f) dlDrawRect(v.x0, v.y0, v.x1 + 1, v.y1 + 1, static_cast<u32>(black) & 0xFFu);
    const i32 tex = guiGetSpriteTexture(VM_SKIP_ICON_SPRITE);
    // Half the texture size, or half of 16 pixels when the sprite has no texture.
    const f32 w = (tex >= 0 ? static_cast<f32>(dlGetTextureWidth(tex)) : 16.0f) * 0.5f;
    const f32 h = (tex >= 0 ? static_cast<f32>(dlGetTextureHeight(tex)) : 16.0f) * 0.5f;
    // Puts the unturned icon against the bottom right corner: a 32 pixel texture is drawn 16 wide
    // with its centre 8 pixels in from the edge.
    const f32 cx = static_cast<f32>(v.x1 + 1) - w * 0.5f, cy = static_cast<f32>(v.y1 + 1) - h * 0.5f;
    const f32 c = std::cos(s_cs.iconAngle), s = std::sin(s_cs.iconAngle);
    // The icon is at least as opaque as the black behind it, so it shows throughout the skip fade.
    const f32 alpha = black > s_cs.iconAlpha ? black : s_cs.iconAlpha;
    const u32 colour = ICON_COLOUR | (static_cast<u32>(alpha) & 0xFFu);
    // The four corners turned about the centre: top left, top right, bottom left, bottom right.
    const f32 cornerX[4] = {-w * 0.5f, w * 0.5f, -w * 0.5f, w * 0.5f};
    const f32 cornerY[4] = {-h * 0.5f, -h * 0.5f, h * 0.5f, h * 0.5f};
    DlStripVertex verts[4];
    DlStripTexel texels[4];
    struct TexturedVertex {
        DlStripVertex v;
        DlStripTexel t;
    } strip[4];
    const i32 texW = tex >= 0 ? dlGetTextureWidth(tex) : 16, texH = tex >= 0 ? dlGetTextureHeight(tex) : 16;
    for (i32 i = 0; i < 4; ++i) {
        verts[i] = {colour, static_cast<i32>(std::lround(cx + cornerX[i] * c - cornerY[i] * s)),
                    static_cast<i32>(std::lround(cy + cornerX[i] * s + cornerY[i] * c))};
        // Bit 0 of the index picks the right side and bit 1 the bottom, matching the corner
        // tables; texel coordinates are in sixteenths.
        texels[i] = {(i & 1) ? texW * 16 : 0, (i & 2) ? texH * 16 : 0};
        strip[i] = {verts[i], texels[i]};
    }
    dlSetTexture(tex);
    dlDrawStrip2D(strip, 4, 1);
    dlSetDepthMode(depth);
    dlSetBlendMode(blend);
    // The icon turns half a radian at a time from the draw itself, so it keeps its angle while
    // nothing is drawn or the PDA is open.
    if (vmSkipIconStepDue() && !pdaIsOpen()) {
        s_cs.iconAngle += ICON_STEP;
        if (s_cs.iconAngle >= TWO_PI) s_cs.iconAngle -= TWO_PI;
        s_cs.iconStep = realTicks;
    }
}

void vmDrawOverlay() { vmDrawSkipOverlay(); }

i32 vmCutsceneSkipTick() { return s_cs.iconStep; }

// ---- Conversations --------------------------------------------------------------------------------
const VmConversationRow* vmConversationRows(i32* count) {
    if (count) *count = s_convCount;
    return s_conv;
}

u32 vmConversationGetVm(PropRecord* chr) {
    if (!chr) return 0;
    for (i32 i = 0; i < s_convCount; ++i)
        if (placeholderChr(s_conv[i].placeholder) == chr) return s_conv[i].script;
    return 0;
}

void vmConversationAddChr(lvVm* vm, VmWaitList*, PropRecord* chr, u32) {
    char tag[5];
    tagText(chrTag(chr), tag);
    // Both tests are needed: the handle finds a participant already claimed, the tag one that is
    // listed but not claimed yet.
    if (heldByCutscene(chr) || vmIsTagInCutscene(chrTag(chr))) {
        vmError(vm->id,
                "Can't start conversation, can't use chr `%s` in this conversation as he's currently in a cutscene\n",
                tag);
        vmFail(vm);
        return;
    }
    if (s_convCount >= VM_CONVERSATION_CHRS) {
        vmError(vm->id,
                "Can't start conversation, no free conversation chrs remaining, increase MAX_CONVERSATION_CHRS\n");
        vmFail(vm);
        return;
    }
    const u32 placeholder = chrHoldForConversation(chr);
    // The row is added before the character is asked to settle, so that if this fails
    // vmEndConversation can still find and release it.
    s_conv[s_convCount++] = {vm->id, placeholder};
    ChrRecord* c = chrRecordOf(chr);
    if (c && !(vm->flags & VMF_CONV_NO_MARK)) c->flags2 |= AI_FLAGS2_CONVERSATION_MARK;
    // An answer of 1 is no error here, since vmConversationReady asks again until the character
    // has settled.
    if (chrTakeForScript(chr, vm->id) == 2) {
        vmError(vm->id, "Can't start conversation, chr `%s` failed to prepare for scripting (curstate %s)\n", tag,
                c ? aiBehaviourName(c->behaviour[0], c->behaviour[1]) : "");
        vmFail(vm);
    }
}

void vmConversationStarted(lvVm* vm, VmWaitList*, u32 success, u32) {
    // A script that vmConversationAddChr has failed must keep its failed state and not be put back
    // into a wait.
    if (success && !(vmGetState(vm) & VM_STATE_FAILED)) vmSetWait(vm, VM_WAIT_CONVERSATION_READY, 0);
}

// The test of wait bit 33: every participant has settled into the scripts.
bool vmConversationReady(lvVm* vm) {
    for (i32 i = 0; i < s_convCount; ++i) {
        if (s_conv[i].script != vm->id) continue;
        PropRecord* chr = placeholderChr(s_conv[i].placeholder);
        const i32 answer = chr ? chrTakeForScript(chr, vm->id) : 2;
        // Returns at the first participant that is still on the way, so a failure further down the
        // list is seen only after the earlier ones have settled.
        if (answer == 1) return false;
        if (answer == 2) {
            vmFail(vm);
            return true;
        }
    }
    return true;
}

// With stop set the script itself is finished too; otherwise it carries on without the
// conversation. The rows are removed and the characters released even if the script no longer
// exists.
void vmEndConversation(u32 id, i32 stop) {
    lvVm* vm = vmLookup(id);
    if (vm) {
        if (stop) {
            vm->flags |= VM_FLAG_CONVERSATION_STOPPED;
            vmSetState(vm, VM_STATE_FINISHED);
        } else {
            vm->flags &= ~VM_FLAG_CONVERSATION_STOPPED;
        }
        vm->flags &= ~VM_FLAG_CONVERSATION;
    }
    for (i32 i = 0; i < s_convCount;) {
        if (s_conv[i].script != id) {
            ++i;
            continue;
        }
        PropRecord* chr = placeholderChr(s_conv[i].placeholder);
        // The character is fetched first because this overwrites row i, and i is not advanced
        // because another row may have moved in. By the time of the release, lookups no longer
        // find the row.
        removeConversationRow(i);
        if (chr) chrReleaseFromConversation(chr);
    }
}

void vmConversationWatchdog() {
    for (i32 i = 0; i < s_convCount; ++i) {
        // A copy, because vmEndConversation rearranges the rows while the script id is still
        // needed.
        const VmConversationRow row = s_conv[i];
        const lvVm* vm = vmLookup(row.script);
        PropRecord* chr = placeholderChr(row.placeholder);
        const ChrRecord* c = chrRecordOf(chr);
        bool end = !vm || !c;
        if (!end) {
            // Participants that are still settling would look disturbed, so a conversation is not
            // judged until its start waits are over.
            if (vmGetState(vm) & CONVERSATION_STARTING) continue;
            end = disturbed(c, vm->flags) || ((c->flags2 & AI_FLAGS2_SUSPENDED) && !(vm->flags & VMF_CONV_KEEP_UNUSABLE));
        }
        if (!end) continue;
        vmEndConversation(row.script, 1);
        // Rows of this conversation that lost their script are dropped with it.
        for (i32 k = 0; k < s_convCount;)
            if (s_conv[k].script == row.script) removeConversationRow(k);
            else ++k;
        // The removals have reordered the rows. The restarts come to an end because each one
        // follows the loss of at least one row.
        i = -1;  // the scan starts again
    }
}

// Command 75.
void vmEndConversationCommand(lvVm* vm) {
    vmError(vm->id, "endConversation\n");
    vm->messagePriority = 2;
    vmEndConversation(vm->id, 0);
}

// Command 76.
void vmChrInConversation(lvVm* vm) {
    PropRecord* chr = vmPopChrProp(vm);
    vmPush(vm, chr && vmConversationGetVm(chr) ? 1 : 0);
}

// ---- Speech queues --------------------------------------------------------------------------------
VmSpeechQueue* vmSpeechQueueAlloc(u32 id) {
    if (!vmLookup(id)) return nullptr;
    // A script may own one queue; asking for a second gives null, the same answer as when none is
    // free.
    for (const VmSpeechQueue& q : s_queues)
        if (q.owner == id) return nullptr;
    for (VmSpeechQueue& q : s_queues)
        if (!q.owner) {
            q = {};
            q.owner = id;
            q.voice = -1;
            q.skippedTo = -1;
            return &q;
        }
    return nullptr;
}

i32 vmSpeechQueueAdd(u32 id, VmSpeechQueue* q, i32 soundId) {
    if (!q || !id || q->owner != id) return 0;  // only the owner adds to its queue
    // Accepts only ids within the sound table that are flagged as speech; 0 is not a valid line.
    if (soundId <= 0 || soundId >= SOUND_DEF_COUNT || !(g_soundDefs[soundId].flags & SOUNDDEF_SPEECH)) return 0;
    // Played lines stay in the array, so this limits the total over the queue's life, not the
    // number still waiting.
    if (q->count >= VM_SPEECH_QUEUE_LINES) return 0;
    q->sounds[q->count++] = soundId;
    return 1;
}

u32 vmSpeechQueueDone(const VmSpeechQueue* q) {
    if (!q) return 1;
    // A held voice does not count as playing, so a queue with no lines left is done even while its
    // voice is held.
    const bool playing = q->playing && soundIsActive(q->voice) && !soundIsHeld(q->voice);
    return !playing && q->next >= q->count ? 1 : 0;
}

i32 vmSpeechQueueSkipTo(VmSpeechQueue* q, i32 soundId) {
    if (!q) return -1;
    i32 voice = -1;
    // If the wanted line is playing, its voice passes to the caller. The queue forgets it and will
    // no longer stop it on release.
    if (q->playing && q->voiceSound == soundId) {
        voice = q->voice;
        q->playing = 0;
        q->voice = -1;
    }
    for (i32 i = q->next; i < q->count; ++i)
        if (q->sounds[i] == soundId) {
            q->next = i + 1;
            q->skippedTo = i;
            break;
        }
    return voice;
}

void vmSpeechQueueRelease(void* record) {
    VmSpeechQueue* q = static_cast<VmSpeechQueue*>(record);
    // The record arrives as an untyped pointer, so anything outside the queue array is ignored.
    if (!q || q < s_queues || q >= s_queues + VM_SPEECH_QUEUES) return;
    if (q->playing && soundIsActive(q->voice)) soundStop(q->voice);
    *q = {};
}

void vmSpeechQueuesTick() {
    for (VmSpeechQueue& q : s_queues) {
        if (!q.owner) continue;
        if (q.playing && !soundIsActive(q.voice)) q.playing = 0;
        // Goes on within the same tick until a line starts or the queue runs out, so lines that
        // cannot start cause no gap.
        while (!q.playing && q.next < q.count) {
            const i32 sound = q.sounds[q.next++];
            const SoundHandle voice = soundPlay(sound);
            if (voice < 0) continue;  // it could not start: the next line
            q.voice = voice;
            q.voiceSound = sound;
            q.playing = 1;
        }
    }
}

// ---- The global tick -------------------------------------------------------------------------------
void vmCutsceneGlobalTick() {
    doubleCreate();
    // The queues stand still while fast forwarding, so no new line is started then.
    if (!bossIsFastForwarding()) vmSpeechQueuesTick();
    vmSkipUpdate();
    vmConversationWatchdog();
}

// Scripts reach these handlers by number, so a changed number would send existing scripts to
// another command.
void vmCutsceneCommandsInstall() {
    vmCommandInstall(71, vmBeginCutscene);
    vmCommandInstall(72, vmEndCutscene);
    vmCommandInstall(75, vmEndConversationCommand);
    vmCommandInstall(76, vmChrInConversation);
    vmCommandInstall(120, vmSetCutsceneFlags);
    vmCommandInstall(121, vmSetDoubleStandAnim);
    vmCommandInstall(122, vmChrReleaseFromCutscene);
}
