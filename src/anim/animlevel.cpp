// Level animation loading: which packs a level needs, opening them whole into level memory,
// registering every open pack's built-in list, and the skeletons' bind poses.
#include "anim/anim.h"
#include "anim/cloth.h"
#include "core/bootprogress.h"
#include "core/mem.h"
#include "core/packfile.h"
#include "cutscene/cutscene.h"
#include "game/game.h"
#include "lv/lvplace.h"
#include "weapon/gundef.h"

#include <cstdio>
#include <cstring>

namespace {

// Gets the current level's animation packs into level memory and registers what they hold.
// animLevelLoad drives the work: with the loaded flag down it clears the old tables, opens packs
// picked by weapon set and level number, registers the bind poses, then loads the lists of
// whichever packs are open. The flag keeps a restart from repeating this, so a level reset has to
// clear it before the next load. Bind-pose buffers outlive the level, but their files are
// registered again after each clearing.
i32 s_loaded;          // the packs of this level are loaded
i32 s_testWeapons[LV_WEAPON_SET_MAX];
i32 s_testWeaponCount = -1;  // a test's own weapon set when >= 0, else the level's
i32 s_bindAllocated;   // the bind-pose buffers exist (they live for the run)
BindPoseRow s_bindPoses[ANIM_SKELETON_TYPES];

struct BindPoseFile {
    i32 type;
    i32 animId;
    const char* file;
    // Sizes the buffer, and agrees with BONE_COUNTS for the same type: type 21 has 23 in both.
    i32 bones;
};
const BindPoseFile BIND_POSES[ANIM_BINDPOSES] = {
    {21, 35, "human_23_bindpose.raw", 23}, {1, 36, "human_21_bindpose.raw", 21},
    {4, 37, "hand_bindpose.raw", 34},      {8, 38, "car_bind.raw", 5},
    {9, 39, "truck_bind.raw", 5},          {50, 40, "duzav_window.raw", 14},
    {10, 41, "Ape_standpose.raw", 19},     {14, 42, "coonan_bind.raw", 6},
    {49, 43, "star.raw", 6},               {15, 44, "dartgun_bind.raw", 4},
    {22, 45, "q7microuzi_bind.raw", 7},    {23, 46, "sawnoff_bindpose.raw", 16},
    {24, 47, "snubnose_bindpose.raw", 21}, {25, 48, "pistol_bindpose.raw", 5},
    {26, 49, "ak47_bind.raw", 8},          {27, 50, "shotgun_bind.raw", 7},
    {28, 51, "sniper_bind.raw", 9},        {31, 52, "wintertranq_bindpose.raw", 5},
    {32, 53, "m16_bindpose.raw", 7},
};

// Bone counts of skeleton types -1..50.
const i32 BONE_COUNTS[52] = {
    0,  19, 21, 0, -1, 34, 9,  19, 8,  5,  5,  19, 7,  12, 18, 6,  4,  18,
    6,  9,  0,  1, 23, 7,  16, 21, 5,  8,  7,  9,  25, 6,  5,  7,  7,  17,
    11, 20, 10, 16, 25, 1, 8,  5,  18, 22, 11, 20, 6,  5,  6,  14,
};

// The level's own packs, by level.
struct LevelPack {
    const char* pak;
    i32 levels[8];  // 0 ends the list
};
const LevelPack LEVEL_PACKS[] = {
    {"pak/anim/wennasad.pak", {52, 72}},
    {"pak/anim/wennasew.pak", {52, 75}},
    {"pak/anim/roda.pak", {63, 67, 68, 71, 76, 77, 78}},
    {"pak/anim/nsa.pak", {61, 75, 76, 80, 81}},
    {"pak/anim/mip.pak", {61, 75, 76, 80, 81}},
    {"pak/anim/gorillas.pak", {66}},
    {"pak/anim/loon.pak", {52, 72, 78, 81}},
    {"pak/anim/insect.pak", {66, 68, 71}},
    {"pak/anim/gang.pak", {68, 71}},
    {"pak/anim/chair.pak", {66, 70}},
    {"pak/anim/kid.pak", {63, 77, 78, 80, 81}},
    {"pak/anim/lv60/revisit.pak", {60, 81}},
};
const i32 LEVELS_WITH_OWN_PAK[] = {52, 60, 61, 63, 66, 67, 70, 72, 75, 76, 77, 78, 80, 81};

// Stops at n entries or at the first 0, so the zero-filled tail of a short list is never compared
// and level 0 never matches.
bool levelIn(const i32* levels, i32 n, i32 level) {
    for (i32 i = 0; i < n && levels[i]; ++i)
        if (levels[i] == level) return true;
    return false;
}

i32 currentLevel() { return g_gameSetupCurrent.level; }

// Not the no-player mode, and a level outside 101..104.
bool isStoryLevel() {
    const i32 level = currentLevel();
    return !(g_gameSetupCurrent.flags & GAMESETUP_FLAG_CUTSCENE) && (level < LEVEL_MENUS || level > LEVEL_CREDITS);
}

bool levelHasCutscene() { return g_gameSetupCurrent.flowRow != -1; }

}  // namespace

// The table starts at type -1, hence the + 1: type 4 reads entry 5, which is 34. Types out of
// range give 0, but type 3 gives -1, so a caller can't take the result as a size unchecked.
i32 animSkeletonBoneCount(i32 type) { return type >= -1 && type <= 50 ? BONE_COUNTS[type + 1] : 0; }

// Any type in range gets a row, even one with no bind pose; such a row stays zeroed, with loaded
// at 0.
BindPoseRow* animBindPose(i32 type) { return type >= 0 && type < ANIM_SKELETON_TYPES ? &s_bindPoses[type] : nullptr; }

void animClearLoaded() { s_loaded = 0; }

// Levels 101..104 and the no-player mode never need a load, so s_loaded stays clear there and each
// animLevelLoad call takes the clearing path again.
i32 animNeedsLoad() { return isStoryLevel() && !s_loaded; }

// Copies at most max weapons and returns how many were written. A test set of count 0 counts as a
// set, an empty one; the level's own is used only when the test count is negative.
i32 animLevelWeapons(i32* out, i32 max) {
    const i32* weapons = s_testWeapons;
    i32 count = s_testWeaponCount;
    if (count < 0) {
        const WeaponSet* set = lvGetWeaponSet();
        if (!set) return 0;
        weapons = set->weapons;
        count = set->count < LV_WEAPON_SET_MAX ? set->count : LV_WEAPON_SET_MAX;
    }
    i32 n = 0;
    for (; n < count && n < max; ++n) out[n] = weapons[n];
    return n;
}

void animSetLevelWeaponsForTests(const i32* weapons, i32 count) {
    // Any negative count becomes -1, which brings back the level's set. The loop below then runs
    // zero times, so weapons may be null in that case.
    s_testWeaponCount = count < 0 ? -1 : (count > LV_WEAPON_SET_MAX ? LV_WEAPON_SET_MAX : count);
    for (i32 i = 0; i < s_testWeaponCount; ++i) s_testWeapons[i] = weapons[i];
}

const char* animHeldWeaponPak(i32 weapon) {
    const HeldWeapon* row = heldWeapon(weapon);
    return row ? row->pack.get() : nullptr;
}

i32 animPakOpen(const char* name) { return packfileOpen(name, 1, MEM_LEVEL) >= 0; }

void animPaksOpen() {
    const i32 level = currentLevel();
    animPakOpen("pak/anim/animq7.pak");
    i32 weapons[20];
    const i32 n = animLevelWeapons(weapons, 20);
    for (i32 i = 0; i < n; ++i) {
        const char* pak = animHeldWeaponPak(weapons[i]);
        if (!pak) continue;
        // Several weapons can share one pack, so the pack names of the earlier weapons are
        // compared and a repeat is skipped. With packs A, B, A the third weapon opens nothing.
        bool earlier = false;
        for (i32 j = 0; j < i && !earlier; ++j) {
            const char* other = animHeldWeaponPak(weapons[j]);
            earlier = other && std::strcmp(other, pak) == 0;
        }
        if (!earlier) animPakOpen(pak);
    }
    animPakOpen("pak/anim/gun/misc.pak");
    // Level 75, for example, opens wennasew, nsa and mip here, then lv75/lv75.pak below. Results
    // of the opens are ignored, since animListsLoadOpen passes over a pack that isn't open.
    for (const LevelPack& p : LEVEL_PACKS)
        if (levelIn(p.levels, 8, level)) animPakOpen(p.pak);
    if (levelIn(LEVELS_WITH_OWN_PAK, sizeof LEVELS_WITH_OWN_PAK / sizeof LEVELS_WITH_OWN_PAK[0], level)) {
        char name[64];
        std::snprintf(name, sizeof name, "pak/anim/lv%d/lv%d.pak", level, level);
        animPakOpen(name);
    }
}

void animBindPoseRegister(i32 type, i32 animId, const char* file, i32 bones, i32 allocated) {
    BindPoseRow* row = animBindPose(type);
    if (!row) return;
    row->loaded = 1;
    row->skeletonType = type;
    // Done on the first registration only: the buffer is eternal memory, so a later level reuses
    // its pointers and animId, and allocating again would use up more of it each time.
    if (!allocated) {
        u8* buffer = static_cast<u8*>(memAlloc(static_cast<u32>(bones) * ANIM_BINDPOSE_BYTES_PER_BONE, MEM_ETERNAL));
        row->matrices = reinterpret_cast<Matrix4*>(buffer);
        // One buffer holds both arrays, all matrices first and then the keys. For 23 bones the
        // keys start 23 matrices in.
        row->keys = reinterpret_cast<AnimKey*>(buffer + bones * sizeof(Matrix4));
        row->animId = animId;
    }
    char name[ANIM_NAME_SIZE];
    std::snprintf(name, sizeof name, "%s%s", ANIM_LIST_DIRECTORY, file);
    animFileRegister(name, animId, 0);
}

void animBindPosesLoad() {
    for (const BindPoseFile& b : BIND_POSES) animBindPoseRegister(b.type, b.animId, b.file, b.bones, s_bindAllocated);
    // Set after the loop, so the whole first pass allocates and later passes just register the
    // files.
    s_bindAllocated = 1;
}

void animSkelPakLoad() {
    animPakOpen("pak/anim/skelq7.pak");
    animBindPosesLoad();
}

void animListsLoadOpen() {
    const AnimPackList* lists = animPackLists();
    // Goes by what is open, not by who opened it, so every pack has to be opened before this runs.
    for (i32 i = 0; i < ANIM_LIST_COUNT; ++i)
        if (packfileFindOpen(lists[i].pak) >= 0) animListLoad(ANIM_LIST_DIRECTORY, lists[i].rows, lists[i].count);
}

void animLevelLoad(i32 showProgress) {
    const bool restart = g_gameRestart != 0;
    const bool needsLoad = animNeedsLoad();
    // A load that starts with the loaded flag clear forgets every registration and marker
    // list of the level before: they point into level memory that has been given back.
    if (!s_loaded) {
        animClearDataTable();
        animClearMarkerTable();
        animMarkerPoolForget();
    }
    // Has to follow the forget above, which would otherwise drop the new pool.
    if (needsLoad) animMarkerPoolAlloc();
    if (showProgress && !restart) {
        bootProgressSetPhase(BOOT_PHASE_ANIMATIONS);
        bootProgressSet(0.0f);
        bootProgressEnable(1);
        bootProgressSet(0.1f);
    }
    if (needsLoad) animPaksOpen();
    if (showProgress) {
        if (levelHasCutscene()) {
            if (!restart) bootProgressSetMark(0.8f);
            cutscenePakOpen();
            if (!restart) bootProgressSet(0.8f);
        }
        // The preload list holds no texture sets on this platform.
        if (!restart) bootProgressSet(0.9f);
    }
    // Tests the flag and not needsLoad, so the bind poses are registered on menu levels too, after
    // the data table was cleared.
    if (!s_loaded) animSkelPakLoad();
    if (needsLoad) {
        animListsLoadOpen();
        clothReset();
        // Raised last, because the steps above still test it.
        s_loaded = 1;
    }
    if (showProgress && !restart) {
        bootProgressSet(1.0f);
        bootProgressEnable(0);
    }
}

void animLevelRestart() {
    animCutsceneFirstFileForget();
    // After a story level was loaded the flag is still up, so this keeps the tables and packs and
    // goes no further than the cutscene pack, when progress is asked for.
    animLevelLoad(g_gamePlayMode == PLAYMODE_CLOSING);
    // The shift binds tighter than the &, so this tests one flag bit. Ids marked level specific
    // lose their data pointer; the others keep theirs.
    for (i32 id = 0; id < ANIM_FLAG_IDS; ++id)
        if (animGetFlags(id) >> ANIMFLAG_LEVEL_SPECIFIC & 1) animSetData(id, nullptr);
}

// ---- Level hooks --------------------------------------------------------------------------

void animLevelReset() { animClearLoaded(); }
void animLevelStateReset() { animClearLoaded(); }

void animLevelReset2(i32 mode) {
    animCutsceneFirstFileForget();
    // Loads afresh only if one of the resets above has cleared the flag since the last load.
    animLevelLoad(mode == 1 && g_gamePlayMode == PLAYMODE_CUTSCENE);
    animCutsceneFilesClear();
    animGroupsNormalise();
}

void animLevelReset3() { animVariantCountersReset(); }
void animRestartAfter() { animLevelRestart(); }
