// The character records: the level array, the module's level hooks and the handlers of the
// character object type.
#include "character/damage.h"
#include "character/chranim.h"
#include "character/chrrayhit.h"
#include "character/chrrecord.h"
#include "character/chrspeech.h"
#include "character/chrmove.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "anim/lipsync.h"
#include "camera/camera.h"
#include "core/mem.h"
#include "enemy/ai.h"
#include "game/game.h"
#include "model/obinstance.h"
#include "props/prop.h"

namespace {
// Owns the array of character records for one level and a separate list of pointers to the active
// ones. chrAllocRecords takes the array from level memory and clears it through chrResetRecords;
// chrLevelEnd lets go of it unless the game is restarting. The AI core adds to and removes from
// the active list, and the queries on indexes and distances read it. chrModuleInit registers three
// handlers, through which the object system drives the AI, inventory and animation of each
// character.
constexpr u32 CAM_OVERRIDE_NO_CHR_UPDATE = 9;
constexpr u32 CHR_FLAG2_SUSPENDED = 0x8;

ChrRecord* s_records = nullptr;
i32 s_recordCount = 0;
u32 s_clearedA[40];
u32 s_clearedB[1320];

// The AI core's active list.
ChrRecord* s_active[CHR_RECORDS];
i32 s_activeCount = 0;

i32 playerCount() { return g_gameSetupCurrent.playerCount; }
}  // namespace

ChrRecord* chrRecords() { return s_records; }
// Reads 0 while no array exists, so loops bounded by it never touch a null array.
i32 chrRecordCount() { return s_records ? s_recordCount : 0; }

// A record counts as live when either behaviour word is nonzero and the dying bit is clear; a
// zeroed record is therefore not live.
bool chrIsLive(const ChrRecord* chr) {
    return chr && (chr->behaviour[0] | chr->behaviour[1]) && !(chr->moveMode & CHR_MOVE_DYING);
}

bool chrIsPlayer(const ChrRecord* chr) { return chr && chr->slot < playerCount(); }

// AI slots in use: until the AI core hands out slots, every record after the players.
i32 chrAiSlotCount() {
    const i32 n = chrRecordCount() - playerCount();
    return n < 0 ? 0 : (n > 50 ? 50 : n);
}

void chrModuleInit() {
    propRegisterHandler(PROP_TYPE_CHR, PROP_SLOT_EARLY_UPDATE, chrEarlyUpdate);
    propRegisterHandler(PROP_TYPE_CHR, PROP_SLOT_LATE_TICK, chrLateTick);
    propRegisterHandler(PROP_TYPE_CHR, PROP_SLOT_ANIM_ENDED, chrAnimEnded);
}

// Clears the records in place and keeps the array, so pointers to them stay valid but find empty
// records.
void chrResetRecords() {
    chrHitMemoryReset();
    if (s_records) std::memset(s_records, 0, sizeof(ChrRecord) * static_cast<size_t>(s_recordCount));
    damageChrStateReset();
    chrSlotsClear();
    chrSpeechClockReset();
}

void chrAllocRecords() {
    if (g_gameState == 0) return;
    std::memset(s_clearedA, 0, sizeof s_clearedA);
    std::memset(s_clearedB, 0, sizeof s_clearedB);
    s_recordCount = g_gameSetupCurrent.level == LEVEL_MENUS ? CHR_RECORDS_MENUS : CHR_RECORDS;
    s_records = static_cast<ChrRecord*>(memAlloc(sizeof(ChrRecord) * static_cast<u32>(s_recordCount), MEM_LEVEL));
    // With the count at 0, the reset below clears no bytes and the queries see no characters.
    if (!s_records) s_recordCount = 0;
    std::memset(chrAttachLoadedWords(), 0, sizeof(u32) * CHR_BODIES);
    // The old entries point into the previous array, so they are dropped along with it.
    s_activeCount = 0;
    chrResetRecords();
}

// A restart keeps the array and its count. Otherwise only the pointer is dropped, as the memory
// belongs to the level.
void chrLevelEnd() {
    if (!g_gameRestart) {
        s_records = nullptr;
        s_recordCount = 0;
        chrSlotsClear();
    }
}

void chrActiveClear() { s_activeCount = 0; }

// Null, a record already listed and a full list are all ignored without a report.
void aiActiveAdd(ChrRecord* chr) {
    if (!chr || s_activeCount >= CHR_RECORDS) return;
    for (i32 i = 0; i < s_activeCount; ++i)
        if (s_active[i] == chr) return;
    s_active[s_activeCount++] = chr;
}

// The order isn't kept: removing B from A, B, C, D leaves A, D, C. A forward loop that removes as
// it goes must look at the same index again.
void aiActiveRemove(ChrRecord* chr) {
    for (i32 i = 0; i < s_activeCount; ++i) {
        if (s_active[i] != chr) continue;
        s_active[i] = s_active[--s_activeCount];  // the last entry takes the freed place
        return;
    }
}

i32 aiActiveCount() { return s_activeCount; }
ChrRecord* aiActiveAt(i32 index) { return index >= 0 && index < s_activeCount ? s_active[index] : nullptr; }
ChrRecord* const* aiActiveList() { return s_active; }

void chrCopyPoses() {
    for (i32 i = 0; i < s_activeCount; ++i)
        if (PropRecord* obj = s_active[i]->obj.get()) obCopyPoseMatrices(obj);
}

i32 chrActiveIndexOfSlot(i32 slot) {
    for (i32 i = 0; i < s_activeCount; ++i)
        if (s_active[i]->slot == slot) return i;
    return -1;
}

// An index without a character or object answers FLT_MAX, so it loses any search for the nearest.
f32 chrDistanceToActive(const f32* pos, i32 index) {
    const ChrRecord* chr = aiActiveAt(index);
    const PropRecord* obj = chr ? chr->obj.get() : nullptr;
    if (!obj) return FLT_MAX;
    const f32 dx = obj->position[0] - pos[0], dy = obj->position[1] - pos[1], dz = obj->position[2] - pos[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void chrSetAiSide(ChrRecord* chr) {
    if (chr) chr->side = 1;
}

// Records from the player count onwards are searched, so a player standing on the pad doesn't
// count.
i32 chrAnyAiOnPad(i32 pad) {
    const i32 first = playerCount();
    const i32 end = first + chrAiSlotCount();
    for (i32 i = first; i < end && i < chrRecordCount(); ++i)
        if (chrIsLive(&s_records[i]) && s_records[i].curPad == pad) return 1;
    return 0;
}

// The AI runs only outside the menus, for characters that are neither players nor suspended, and
// not under camera override 9.
u32 chrEarlyUpdate(PropRecord* object, uptr) {
    if (camGetOverride() == CAM_OVERRIDE_NO_CHR_UPDATE) return 0;
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return 0;
    // The statistics hook for an armed character is an empty function: nothing to call.
    if (g_gameSetupCurrent.level != LEVEL_MENUS && !chrIsPlayer(chr) && !(chr->flags2 & CHR_FLAG2_SUSPENDED))
        aiUpdate(object);
    return 0;
}

// Has none of the early update's conditions: shake and inventory advance for players and suspended
// characters too.
u32 chrLateTick(PropRecord* object, uptr) {
    if (ChrRecord* chr = chrRecordOf(object)) {
        animShakeAdvance(chr);
        chrInventoryTick(&chr->inventory);
    }
    return 0;
}

// Whatever animation ended, the character falls back to standing, with blend 0 and speed 1.
u32 chrAnimEnded(PropRecord* object, uptr) {
    chrPlayStandAnim(object, 0.0f, 1.0f);
    return 0;
}
