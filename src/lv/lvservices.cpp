/*
 * Holds the state a running level shares with the game flow (functions run per tick, installed
 * variables, tagged objects, objective states) and turns game events into level endings, pauses,
 * alarm answers, gifts and checkpoints. The tables are file-wide, so they outlast a level unless
 * the clear and reset calls empty them. Endings meet in the result bits of g_gameSetupCurrent: the
 * first of completed or failed stays, and later endings and checkpoint requests do nothing.
 * Variables, tick list and objectives each have a checkpoint call, while per-level tables such as
 * alarm responses are looked up in the running level's descriptor when needed.
 */
#include "lv/lvservices.h"

#include "boss/boss.h"
#include "character/chr.h"
#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "core/lang.h"
#include "core/rand.h"
#include "core/time.h"
#include "enemy/q7alarm.h"
#include "fx/weather.h"
#include "game/game.h"
#include "game/save.h"
#include "hud/hud.h"
#include "hud/hudmenu.h"
#include "hud/ingamemenu.h"
#include "hud/pda.h"
#include "levels/lvhooks.h"
#include "lv/lvdesc.h"
#include "lv/lvplace.h"
#include "platform/win32_log.h"
#include "player/player.h"
#include "player/playercam.h"
#include "props/pickup.h"
#include "props/prop.h"
#include "sound/music.h"
#include "vm/vm.h"

#include <cstring>

LevelTickList g_lvTicks;
u32 g_lvObjectives[LV_OBJECTIVES];

namespace {
constexpr u32 PAD_START = 0x200;      // the information-device button
constexpr u32 PAD_ESCAPE = 0x20000;   // the pause button

bool s_tickFullLogged;  // once per level

// The arrays belong to the installer and are only pointed at here, so they must stay alive until
// lvVarsReset or lvVarsRestart. Each value is one 4-byte word, read as an integer or a float as
// its type byte says.
struct LevelVars {
    void* values;
    i32 count;
    u8* types;
} s_vars;

// Packs the filled slots to the front, keeping their order; the number of filled slots.
i32 lvTickCompact() {
    // Each hole takes the next filled slot after it, so a, null, b becomes a, b, null and the
    // answer is 2.
    i32 i = 0;
    for (; i < LV_TICK_SLOTS; ++i) {
        if (g_lvTicks.slots[i]) continue;
        i32 j = i + 1;
        while (j < LV_TICK_SLOTS && !g_lvTicks.slots[j]) ++j;
        // Nothing filled follows the hole at i, so i is the number of filled slots.
        if (j == LV_TICK_SLOTS) return i;
        g_lvTicks.slots[i] = g_lvTicks.slots[j];
        g_lvTicks.slots[j] = nullptr;
    }
    return i;
}

// The pause is lifted before the result bit is set and gameLevelEnded runs, so an ending reached
// from a paused state does not leave the game stopped.
void lvLevelEnds(u32 resultBit) {
    if (g_gameSetupCurrent.result & (GAME_RESULT_COMPLETED | GAME_RESULT_FAILED)) return;
    g_ingamemenuPauseFlag = 0;
    timeSetPause(0);
    g_gameSetupCurrent.result |= resultBit;
    gameLevelEnded();
}

}  // namespace

// Null would match a free slot, which is why lvTickAdd tests for null before asking here.
i32 lvTickHas(LvTickFn fn) {
    for (const Fn32<LvTickFn>& f : g_lvTicks.slots)
        if (f.get() == fn) return 1;
    return 0;
}

// A full list stores nothing and still answers 1, as callers have always been told; the
// first time in a level it says so in the log.
i32 lvTickAdd(LvTickFn fn) {
    if (!fn || lvTickHas(fn)) return 0;
    // While lvTickRun is working, count is the number of functions in this run, so a new one goes
    // behind them and first runs on the next tick. Between runs count is 0 and the first hole is
    // taken.
    for (i32 i = g_lvTicks.count < 0 ? 0 : g_lvTicks.count; i < LV_TICK_SLOTS; ++i) {
        if (!g_lvTicks.slots[i]) {
            g_lvTicks.slots[i] = fn;
            return 1;
        }
    }
    if (!s_tickFullLogged) {
        logPrintf("lvTickAdd: the level tick list is full (%d)\n", static_cast<int>(LV_TICK_SLOTS));
        s_tickFullLogged = true;
    }
    return 1;
}

// The slot is only emptied, never closed up here: the run loop may be walking the list, and moving
// entries would make it skip one. lvTickCompact closes the hole at the next run.
i32 lvTickRemove(LvTickFn fn) {
    for (Fn32<LvTickFn>& f : g_lvTicks.slots) {
        if (f.get() == fn) {
            f = nullptr;
            return 1;
        }
    }
    return 0;
}

// A listed function may add or remove entries while the loop runs. Removed ones read as null and
// are skipped, and count is read again on each turn, so lvTickClear called from inside ends the
// run.
void lvTickRun() {
    g_lvTicks.count = lvTickCompact();
    for (i32 i = 0; i < g_lvTicks.count; ++i)
        if (LvTickFn f = g_lvTicks.slots[i]) f();
    g_lvTicks.count = 0;
}

void lvTickClear() {
    std::memset(&g_lvTicks, 0, sizeof g_lvTicks);
    s_tickFullLogged = false;
}

// The values are zeroed at installation, so a level starts from 0 and 0.0f. A negative count is
// taken as 0 before it is multiplied into a byte size.
void lvVarsInit(void* values, i32 count, u8* types) {
    s_vars = {values, count < 0 ? 0 : count, types};
    if (values) std::memset(values, 0, static_cast<size_t>(s_vars.count) * 4);
}

// Forgets the arrays without touching their contents; until the next lvVarsInit the getters answer
// 0 and the setters do nothing.
void lvVarsReset() { s_vars = LevelVars{}; }

void lvVarsSave(SaveContext* ctx) {
    if (!s_vars.values || s_vars.count <= 0) return;
    const u32 n = static_cast<u32>(s_vars.count) * 4;
    ctx->cursor = saveSync(ctx, s_vars.values, n, s_vars.values, n);
}

// The running count is left out because lvTickRun works it out afresh. The asserted size keeps
// this part of the checkpoint at a fixed length.
void lvTickSave(SaveContext* ctx) {
    static_assert(sizeof g_lvTicks.slots == 100);
    ctx->cursor = saveSync(ctx, g_lvTicks.slots, sizeof g_lvTicks.slots, g_lvTicks.slots, sizeof g_lvTicks.slots);
}

void objSave(SaveContext* ctx) {
    static_assert(sizeof g_lvObjectives == 40);
    ctx->cursor = saveSync(ctx, g_lvObjectives, sizeof g_lvObjectives, g_lvObjectives, sizeof g_lvObjectives);
}
void lvVarsRestart() { s_vars = LevelVars{}; }

namespace {
// The bounds first, then the type byte.
u32* lvVar(i32 i, u8 type) {
    if (!s_vars.values || !s_vars.types || i < 0 || i >= s_vars.count || s_vars.types[i] != type) return nullptr;
    return static_cast<u32*>(s_vars.values) + i;
}
}  // namespace

// An index out of range or a variable of the other type reads as 0, and the setters ignore it in
// the same way.
i32 lvVarGetInt(i32 i) {
    const u32* v = lvVar(i, 0);
    return v ? static_cast<i32>(*v) : 0;
}
void lvVarSetInt(i32 i, i32 value) {
    if (u32* v = lvVar(i, 0)) *v = static_cast<u32>(value);
}
// The word is copied as raw bits, not converted: an integer view of the same variable would show
// the float's pattern.
f32 lvVarGetFloat(i32 i) {
    const u32* v = lvVar(i, 1);
    f32 f = 0.0f;
    if (v) std::memcpy(&f, v, 4);
    return f;
}
void lvVarSetFloat(i32 i, f32 value) {
    if (u32* v = lvVar(i, 1)) std::memcpy(v, &value, 4);
}

// Chooses at random among the rows whose age has reached the threshold, then makes the choice
// wait. With a threshold of 3, a chosen row drops to age 0, sits out the next three calls and can
// be chosen again on the fourth. At most the first 256 eligible rows take part.
i32 lvPickStale(LvStaleTable* t, u32* a, u32* b) {
    if (!t) return -1;
    i32 picked[256];
    i32 n = 0;
    for (u32 i = 0; i < t->count && n < 256; ++i)
        if (t->rows[i].age >= t->threshold) picked[n++] = static_cast<i32>(i);
    // Ages rise after the candidates are gathered, and even when none was found, so a table with
    // no eligible row gets one after enough calls.
    for (u32 i = 0; i < t->count; ++i) ++t->rows[i].age;
    // Nothing has aged enough: nothing to choose, and no division by an empty set.
    if (n == 0) return -1;
    const i32 k = picked[randNext() % static_cast<u32>(n)];
    t->rows[k].age = 0;
    if (a) *a = t->rows[k].a;
    if (b) *b = t->rows[k].b;
    return k;
}

// Puts every row at the threshold, so all of them can be chosen on the next call.
void lvStaleReset(LvStaleTable* t) {
    if (!t) return;
    for (u32 i = 0; i < t->count; ++i) t->rows[i].age = t->threshold;
}

// ---- Tags -------------------------------------------------------------------------------------

namespace {
struct LvTagNode {
    u32 handle;  // 0 free
    LvTagNode* next;
};
struct LvTagSlot {
    i32 tag;     // -1 free
    LvTagNode* first;
};
// Slots hold one tag each and the head of a chain of nodes; the nodes come from one pool shared by
// all tags. Tag 0 is a valid tag, so free slots must be set to -1 and zeroed memory alone is not
// an empty table.
struct LvTagTable {
    LvTagSlot slots[LV_TAG_SLOTS];
    LvTagNode nodes[LV_TAG_NODES];
    i32 nodesInUse;
    i32 rolling;
} s_tags = [] {
    LvTagTable t{};
    for (LvTagSlot& s : t.slots) s.tag = -1;
    return t;
}();

LvTagSlot* lvTagSlotOf(i32 tag) {
    for (LvTagSlot& s : s_tags.slots)
        if (s.tag == tag && s.first) return &s;
    return nullptr;
}

// The search starts at the rolling index and then wraps. With rolling at 3 it tries slots 3 to 99,
// then 0 to 2. Rolling itself is not wrapped: from 100 on the first pass is empty and the second
// covers the whole table.
i32 lvTagFreeSlot() {
    const i32 r = s_tags.rolling;
    for (i32 pass = 0; pass < 2; ++pass) {
        const i32 from = pass == 0 ? (r < 0 ? 0 : r) : 0, to = pass == 0 ? LV_TAG_SLOTS : (r < LV_TAG_SLOTS ? r : LV_TAG_SLOTS);
        for (i32 k = from; k < to; ++k) {
            if (s_tags.slots[k].tag < 0 && !s_tags.slots[k].first) {
                s_tags.rolling = r + 1;
                return k;
            }
        }
    }
    return -1;
}

// Nodes keep handles rather than pointers, so an object removed in the meantime is noticed here
// instead of being reached through an old address.
PropRecord* lvTagCheck(LvTagNode* n) {
    PropRecord* p = propFindByHandle(n->handle);
    if (!p) n->handle = 0;  // stale: the object is gone
    return p;
}
}  // namespace

void lvTagClear() {
    std::memset(&s_tags, 0, sizeof s_tags);
    for (LvTagSlot& s : s_tags.slots) s.tag = -1;
}

// Negative tags are refused because they mark free slots. When slots or nodes run out, the object
// is left untagged without a message.
void lvTagObject(i32 tag, PropRecord* object) {
    if (tag < 0 || !object) return;
    LvTagSlot* slot = lvTagSlotOf(tag);
    if (!slot) {
        const i32 k = lvTagFreeSlot();
        if (k < 0) return;
        slot = &s_tags.slots[k];
    }
    LvTagNode* node = nullptr;
    for (LvTagNode& n : s_tags.nodes) {
        if (n.handle == 0) {
            node = &n;
            break;
        }
    }
    if (!node) return;
    node->handle = object->handle;
    node->next = nullptr;
    // Appending at the end keeps the chain in the order of tagging, so lvFindTagged looks at the
    // oldest entry.
    LvTagNode** end = &slot->first;
    while (*end) end = &(*end)->next;
    *end = node;
    slot->tag = tag;
    ++s_tags.nodesInUse;
}

PropRecord* lvFindTagged(i32 tag) {
    LvTagSlot* slot = lvTagSlotOf(tag);
    return slot ? lvTagCheck(slot->first) : nullptr;
}

// A node whose object is gone still fills a place in out with null, so callers must test each
// entry and not only the number returned.
i32 lvCollectTagged(i32 tag, PropRecord** out, i32 max) {
    LvTagSlot* slot = lvTagSlotOf(tag);
    i32 n = 0;
    for (LvTagNode* node = slot ? slot->first : nullptr; node && n < max; node = node->next) out[n++] = lvTagCheck(node);
    return n;
}

void* lvGetTaggedData(i32 tag) {
    PropRecord* p = lvFindTagged(tag);
    return p ? p->ext.get() : nullptr;
}

// Objects tagged 0 are found too: only free slots (tag -1) are passed over.
void lvTagRemoveObject(u32 handle) {
    // Free nodes carry handle 0, so 0 can never name an object.
    if (handle == 0) return;
    for (LvTagSlot& s : s_tags.slots) {
        if (s.tag < 0) continue;
        // Walking the links instead of the nodes lets the first node be unhooked in the same way
        // as a later one.
        for (LvTagNode** link = &s.first; *link; link = &(*link)->next) {
            LvTagNode* node = *link;
            if (node->handle != handle) continue;
            *link = node->next;
            // The last node gone, the slot becomes free for another tag.
            if (!s.first) s.tag = -1;
            node->handle = 0;
            node->next = nullptr;
            --s_tags.nodesInUse;
            return;
        }
    }
}

i32 lvTagNodesInUse() { return s_tags.nodesInUse; }

// ---- Objectives -------------------------------------------------------------------------------

i32 objFind(const char* name) {
    const LevelDescriptor* d = lvGetDescriptor(g_gameRunningLevel);
    if (!d || !d->objectives || !name) return -1;
    for (i32 i = 0; i < d->objectiveCount; ++i) {
        const char* n = d->objectives[i].name;
        if (n && std::strcmp(n, name) == 0) return i;
    }
    return -1;
}

i32 objFindByName(const char* key) { return objFind(key); }

// The states are 0 untouched, 1 shown, 2 completed and 3 failed; an index outside the table reads
// as 0.
u32 objGetState(i32 i) { return i >= 0 && i < LV_OBJECTIVES ? g_lvObjectives[i] : 0; }
void objShow(i32 i) {
    if (i >= 0 && i < LV_OBJECTIVES) g_lvObjectives[i] = 1;
}
void objComplete(i32 i) {
    if (i >= 0 && i < LV_OBJECTIVES) g_lvObjectives[i] = 2;
}
// A completed objective cannot fail afterwards, while objComplete does turn a failed one into a
// completed one.
void objFail(i32 i) {
    if (i >= 0 && i < LV_OBJECTIVES && g_lvObjectives[i] != 2) g_lvObjectives[i] = 3;
}

void lvLevelComplete() {
    // Tested here as well as in lvLevelEnds, so that a second call does not start the music fade
    // again.
    if (g_gameSetupCurrent.result & (GAME_RESULT_COMPLETED | GAME_RESULT_FAILED)) return;
    lvLevelEnds(GAME_RESULT_COMPLETED);
    musicFadeTo(1, 0.0f, (1.0f / 60.0f) / 3.0f);
}

void lvLevelFailed() { lvLevelEnds(GAME_RESULT_FAILED); }

void lvLevelCompleteUnlessBusy() {
    if (!playerIsOutOfBody()) lvLevelComplete();
}

// No per-level code reports a completion yet: levels end through the state machine.
i32 lvLevelReportsComplete() { return 0; }

i32 lvLevelRunning() { return (g_gameSetupCurrent.result & (GAME_RESULT_COMPLETED | GAME_RESULT_FAILED)) ? 0 : 1; }

i32 lvCanPause() {
    return g_gameState == GAME_STATE_PLAYING && !bossIsFastForwarding() && !vmIsBlockingCutscene() &&
           !(g_gameSetupCurrent.flags & (GAMESETUP_FLAG_CUTSCENE | GAMESETUP_FLAG_INTRO)) && !ingamemenuIsBlocking() &&
           !gamePromptIsOpen() && !g_ingamemenuPauseFlag;
}

// Works through the cases in order: a forced PDA opens without any button, then the information
// button, then pause. If both buttons go down in one tick the PDA wins. A handled button is
// consumed so that the opened screen does not see the same press.
void lvPauseButton() {
    if (!lvCanPause()) return;
    const PlayerRecord* p = currentPlayer;
    if (!p || p->playerNum < 0) return;
    // A player without a character has no health to lose: the buttons work as in play.
    if (g_gameSetupCurrent.gameMode == 2 && p->chrProp && chrGetHealth(p->chrProp) <= 0.0f) return;
    const i32 pad = static_cast<i32>(p->controller);
    if (ingamemenuForcesPda()) {
        ingamemenuClose();
        ingamemenuOpenPda();
        ctrlConsumeButtons(pad, PAD_START);
        return;
    }
    if (!ingamemenuBarsPda() && (ctrlButtonsPressed(pad) & PAD_START)) {
        ingamemenuOpenPda();
        ctrlConsumeButtons(pad, PAD_START);
        return;
    }
    if (pdaIsOpen()) return;
    if (ctrlButtonsPressed(pad) & PAD_ESCAPE) {
        ingamemenuShowPause();
        ctrlConsumeButtons(pad, PAD_ESCAPE);
    }
}

void lvRestartCameras(i32 mode) {
    if (mode == 0) alarmReset();
    else alarmLevelInit();
    weatherCameraReset();
}

void lvResetPlayerMarks() {
    vmResetAfter();
    playercamLevelRestart();
    alarmLevelInit();
}

void lvDrawPlayerMarks() { playerDrawMarks(); }

// ---- Alarm responses, start points, character hooks ------------------------------------------

namespace {
// A row for the zone itself scores 11 to 20 and a wildcard row 1 to 10, so an exact row always
// wins and chance decides only among rows of the same sort. On equal scores the earlier row stays.
i32 lvAlarmResponseOnce(const LevelDescriptor* d, i32 zone, i32 kind, i32* found) {
    i32 best = 0, value = 0;
    // A zone below -1 is no zone of the table: only the wildcard rows can answer it.
    const i32 wildcard = zone < -1 ? -2 : -1;
    for (i32 i = 0; i < d->alarmResponseCount; ++i) {
        const AlarmResponse& r = d->alarmResponses[i];
        if (r.kind != kind) continue;
        i32 score = 0;
        if (r.zone == zone) score = 11 + static_cast<i32>(randNext() % 10);
        else if (r.zone == wildcard) score = 1 + static_cast<i32>(randNext() % 10);
        if (score > best) {
            best = score;
            value = r.value;
        }
    }
    *found = best > 0 ? 1 : 0;
    return value;
}
}  // namespace

i32 lvAlarmResponse(i32 zone, i32 kind, i32* found) {
    i32 dummy = 0;
    if (!found) found = &dummy;
    *found = 0;
    const LevelDescriptor* d = lvGetDescriptor(g_gameRunningLevel);
    if (!d || !d->alarmResponses || d->alarmResponseCount <= 0) return 0;
    const i32 v = lvAlarmResponseOnce(d, zone, kind, found);
    if (*found || (zone != -5 && zone != -6)) return v;
    return lvAlarmResponseOnce(d, -4, kind, found);  // once: -4 never asks again
}

i32 lvPickStartPad(u32 kindBits) {
    const LevelDescriptor* d = lvGetDescriptor(g_gameRunningLevel);
    if (!d || !d->spawnPadRows || d->spawnPadCount <= 0) return -1;
    return lvPickSpawnPad(nullptr, kindBits);
}

// On false, answer is left as it was, although the hook has run and may have written to out.
bool lvChrMessageHookAnswers(LvChrMessageHookFn hook, PropRecord* chr, i32 message, u32 arg, u32* out, i32* answer) {
    if (!hook) return false;
    const i32 a = hook(chr, message, arg, out);
    if (a == 0 || a == -2) return false;
    if (answer) *answer = a;
    return true;
}

i32 lvChrDefMessageHook(PropRecord* chr, u32 message, void* data, i32) {
    const ChrRecord* c = chrRecordOf(chr);
    const ChrSpawnDef* def = c ? static_cast<const ChrSpawnDef*>(c->def.get()) : nullptr;
    // The definition stores the hook as a 32-bit address in one of its words, with 0 for no hook.
    // The data pointer is likewise passed on as a 32-bit word.
    const u32 word = def ? def->w[CHR_DEF_MESSAGE_HOOK_WORD] : 0;
    if (!word) return 0;
    const LvChrMessageHookFn hook = reinterpret_cast<LvChrMessageHookFn>(static_cast<uptr>(word));
    u32 out = 0;
    return hook(chr, static_cast<i32>(message), static_cast<u32>(reinterpret_cast<uptr>(data)), &out);
}

u32 lvChrHostility(LvChrHostilityFn test, PropRecord* chr, PropRecord* other) {
    if (test) return test(chr, other);
    const PlayerRecord* primary = playerGet(0);
    return other && primary && primary->chrProp.get() == other ? 2u : 0u;
}

void gameChrRemoveHook(PropRecord* chrProp) { levelChrRemove(chrProp); }
PropRecord* gameEvictCandidate() { return levelEvictCandidate(); }

void saveCheckpointNow() {
    if (lvLevelRunning()) saveTakeCheckpoint();
}

// ---- Items, characters and notices -----------------------------------------------------------

namespace {
constexpr i32 GIFT_ITEMS[12] = {1, 2, 4, 5, 11, 17, 18, 12, 19, 6, 9, 16};
constexpr i32 TEXT_CHECKPOINT = 1429;
}  // namespace

// Each set bit gives the item at its place in GIFT_ITEMS: mask 5 has bits 0 and 2 and gives items
// 1 and 4.
void gameGiveItems(PropRecord* chrProp, u32 mask) {
    if (!chrProp || mask > 2048) return;
    static const f32 ORIGIN[3] = {0.0f, 0.0f, 0.0f};
    for (i32 bit = 0; bit < 12; ++bit) {
        if (!(mask & (1u << bit))) continue;
        PropRecord* item = pickupCreateAtPad(0, 512, GIFT_ITEMS[bit], -1, 0, -1, 0, -1, 0);
        // An item that could not be made is passed over and the remaining bits are still served.
        if (!item) continue;
        std::memcpy(item->position, ORIGIN, sizeof ORIGIN);
        chrInventoryAddProp(chrGetInventory(chrProp), item);
        pickupMarkTaken(item);
        item->flags &= ~1u;
        // The item's ext names the character that now holds it.
        item->ext = chrProp;
    }
}

// Spawn word 30 is the gift mask. Nothing is given while a checkpoint exists.
void gameChrSpawned(PropRecord* chrProp) {
    if (saveHasCheckpoint()) return;
    const ChrSpawnDef* def = static_cast<const ChrSpawnDef*>(chrGetSpawnDef(chrProp));
    if (def && def->w[30]) gameGiveItems(chrProp, def->w[30]);
}

// Only level 72 has a character hook, and its per-level code is not part of this program yet:
// no level has one to call.
void gameChrHook(PropRecord*) {}

// Unlike saveCheckpointNow, this shows a notice and is also held back by result bit 0x4000.
// Without an active player the notice goes to player 0.
void gameCheckpointReached() {
    if (g_gameSetupCurrent.result & (0x4000u | GAME_RESULT_COMPLETED | GAME_RESULT_FAILED)) return;
    const PlayerRecord* p = playerGetActive();
    hudAddPickupNotice(p ? p->playerNum : 0, textGet(TEXT_CHECKPOINT), 0.0f);
    saveTakeCheckpoint();
}

void gameAskQuestion(const char* text, const char* second, const char* third) {
    hudMenuAskQuestion(text, second, third);
}

// Answers 1 only outside game mode 2 and with GAMESETUP_FLAG_IFACE_A clear.
i32 gameModeTest() {
    if (g_gameSetupCurrent.gameMode == 2) return 0;
    return (g_gameSetupCurrent.flags & GAMESETUP_FLAG_IFACE_A) ? 0 : 1;
}
