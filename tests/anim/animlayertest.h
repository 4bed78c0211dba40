// Fixture of the group and layer tests: the play fixture's figure and animations, plus the
// figure's idles, its reload overlay and its two aim grids registered under their list ids
// with the lists' flags, a double behind the extra character fields, and a way to fix the
// next value of the main random generator.
#pragma once
#include "anim/animchrext.h"
#include "anim/animgroup.h"
#include "animplaytest.h"
#include "core/rand.h"
#include "datakit/figurelayers.h"
#include "weapon/gun.h"

#include <vector>

struct ChrExtDouble {
    i32 targetKind = 0;
    f32 look[3] = {0, 0, 0};
    f32 heading = -999.0f, height = 0.0f;
    u32 settled = 0;
    i32 weapon = 0, weapon2 = 0, handB = -1;
    u32 heardKind = 0;
    i32 aimMode = 0;
    std::vector<PropRecord*> active;
};
inline ChrExtDouble g_ext;

inline const AnimChrExtAccess CHR_EXT_DOUBLE = {
    [](const PropRecord*) { return g_ext.targetKind; },
    [](const PropRecord*, f32 out[3]) { out[0] = g_ext.look[0], out[1] = g_ext.look[1], out[2] = g_ext.look[2]; },
    [](PropRecord*) { return &g_ext.heading; },
    [](PropRecord*) { return &g_ext.height; },
    [](PropRecord*) { return &g_ext.settled; },
    [](const PropRecord*) { return g_ext.weapon; },
    [](const PropRecord*) { return g_ext.weapon2; },
    [](const PropRecord*) { return g_ext.handB; },
    [](const PropRecord*) { return g_ext.heardKind; },
    [](PropRecord*) -> Matrix4* { return nullptr; },
    []() { return static_cast<i32>(g_ext.active.size()); },
    [](i32 i) { return g_ext.active[static_cast<size_t>(i)]; },
    [](const PropRecord*) { return g_ext.aimMode; },
};

constexpr i32 ID_RELOAD = datakit::FIGURE_RELOAD_ID;
constexpr i32 ID_GRID_LOW = 602, ID_GRID_HEAD = 624;
constexpr u32 GRID_LOW_MASK = 0x1c, GRID_HEAD_MASK = 0x18;

// The next randNext() answers v: the low word of the state alone decides the low word of the
// next one.
inline void nextRandomIs(u32 v) {
    u32 inverse = 214013u;
    for (int i = 0; i < 5; ++i) inverse *= 2u - 214013u * inverse;
    randState = static_cast<u64>((v - 2531011u) * inverse);
}

class AnimLayerFixture : public AnimPlayFixture {
protected:
    void SetUp() override {
        AnimPlayFixture::SetUp();
        g_ext = ChrExtDouble{};
        animSetChrExtAccess(&CHR_EXT_DOUBLE);
        animGroupsNormalise();
        datakit::PakWriter pak;
        for (const auto& [name, in] : datakit::figureIdles()) pak.add(datakit::animMemberName(name), datakit::writeAnim(in));
        pak.add(datakit::animMemberName("plyreload_pistol"), datakit::writeAnim(datakit::figureReload()));
        pak.add(datakit::animMemberName("2gnlow"), datakit::writeAnim(datakit::figureAimGrid(GRID_LOW_MASK)));
        pak.add(datakit::animMemberName("headonly_ubix"), datakit::writeAnim(datakit::figureAimGrid(GRID_HEAD_MASK)));
        ASSERT_GE(openPak("pak/anim/kitlayers.pak", pak), 0);
        for (i32 id = datakit::FIGURE_IDLE_FIRST; id < datakit::FIGURE_IDLE_FIRST + datakit::FIGURE_IDLES; ++id)
            registerListed("pak/anim/animq7.pak", id);
        registerListed("pak/anim/animq7.pak", ID_GRID_HEAD);
        registerListed("pak/anim/gun/misc.pak", ID_RELOAD);
        registerListed("pak/anim/gun/misc.pak", ID_GRID_LOW);
    }
    void TearDown() override {
        animSetChrExtAccess(nullptr);
        AnimPlayFixture::TearDown();
    }

    // Registers a listed id from the open paks with its list row's class and flags.
    static void registerListed(const char* pack, i32 id) {
        const AnimPackList* list = animFindPackList(pack);
        ASSERT_NE(list, nullptr);
        for (i32 i = 0; i < list->count; ++i) {
            const AnimListRow& row = list->rows[i];
            if (row.id != id) continue;
            ASSERT_EQ(animFileRegister(datakit::animMemberName(row.name.get()).c_str(), id, 0), 1) << id;
            animSetFlags(id, row.flagsLow, row.flagsHigh);
            animSetClass(id, row.kind, row.cls);
            return;
        }
        FAIL() << id << " is not in " << pack;
    }
};
