// Profiles: a folder's save file and information file as the front end reads them (the
// save as it is, and cut or padded to the record's size so that its contents are read),
// the profile list, then the key bindings taken from the loaded profile.
#include "fuzz/fuzz.h"

#include "core/ctrl.h"
#include "core/ctrlhooks.h"
#include "game/game.h"
#include "game/stats.h"
#include "platform/win32_profile.h"

#include <algorithm>
#include <cstring>
#include <vector>

void fuzzOne(const uint8_t* data, size_t size) {
    static const bool hooked = [] {
        gameHooksInstall();
        return true;
    }();
    (void)hooked;
    statsInit();
    ctrlKeyInit();
    std::vector<uint8_t> whole(data, data + std::min(size, sizeof(PlayerProfile)));
    whole.resize(sizeof(PlayerProfile));
    std::vector<uint8_t> info(data, data + std::min<size_t>(size, PROFILE_INFO_SIZE));
    info.resize(PROFILE_INFO_SIZE);
    fuzzPut("profiles/Given/orvane.sav", data, size);
    fuzzPut("profiles/Given/orvane.nfo", data, size);
    fuzzPut("profiles/Whole/orvane.sav", whole.data(), whole.size());
    fuzzPut("profiles/Whole/orvane.nfo", info.data(), info.size());
    profileEnumerate(nullptr, [](void*, const char*) {});
    u8 nfo[PROFILE_INFO_SIZE];
    profileInfoRead("profiles/Given/", nfo);
    profileInfoRead("profiles/Whole/", nfo);
    PlayerProfile* p = statsBindProfile(0, "Whole", nullptr);
    saveFileRead("profiles/Given/", p, sizeof *p);
    saveFileRead("profiles/Whole/", p, sizeof *p);
    ctrlLoadBindingsFromProfile();
    ctrlBuildKeyTexts();
    gameSubtitlesEnabled();
}
