// Shared fixture of the animation tests: a fresh game buffer and data folder (FileFixture),
// empty animation tables, and helpers that write kit-made paks and open them whole into
// level memory, where registration uses the files in place.
#pragma once
#include "anim/anim.h"
#include "anim/streamanim.h"
#include "core/filetest.h"
#include "datakit/anim.h"
#include "datakit/pak.h"
#include "game/game.h"

#include <string>
#include <vector>

class AnimFixture : public FileFixture {
protected:
    void SetUp() override {
        FileFixture::SetUp();
        g_gameSetupCurrent.level = 10;
        g_gameSetupCurrent.flowRow = -1;
        g_gamePlayMode = PLAYMODE_NORMAL;
        animClearLoaded();
        animClearDataTable();
        animClearMarkerTable();
        animMarkerPoolForget();
        animSetLevelWeaponsForTests(nullptr, -1);
        for (i32 id = 0; id < ANIM_FLAG_IDS; ++id) animSetFlags(id, 0, 0), animSetClass(id, 0, 0);
        streamanimReset();
        streamanimSetTable(nullptr, 0);
    }
    void TearDown() override {
        animClearDataTable();
        animClearMarkerTable();
        animMarkerPoolForget();
        animSetLevelWeaponsForTests(nullptr, -1);
        g_gamePlayMode = PLAYMODE_NORMAL;
        FileFixture::TearDown();
    }

    // Writes the pak and opens it whole into level memory; its slot.
    static i32 openPak(const std::string& name, const datakit::PakWriter& pak) {
        put(name, pak.build());
        return packfileOpen(name.c_str(), 1, MEM_LEVEL);
    }
    // One animation file in a pak of its own, with an optional marker text; registered.
    static i32 registerOne(const std::string& base, const datakit::AnimFileIn& in, i32 id,
                           uint32_t faults = datakit::ANIM_FAULT_NONE, const std::string& markers = "") {
        datakit::PakWriter pak;
        pak.add(datakit::animMemberName(base), datakit::writeAnim(in, faults));
        if (!markers.empty()) pak.addText(datakit::ANIM_MARKER_MEMBER, markers);
        if (openPak("pak/anim/" + base + ".pak", pak) < 0) return -1;
        return animFileRegister(datakit::animMemberName(base).c_str(), id, 0);
    }
};
