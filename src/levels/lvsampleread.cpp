// The sample level's readables that tell the level when a page comes into view: the porter's
// roster and his recorder. The level keeps count of the pages shown and which was shown last.
#include "levels/levels.h"

#include "lv/lvdesc.h"
#include "player/readable.h"

namespace {

u32 s_shown;
PropRecord* s_lastShown;
i32 s_lastPage = -1;

void sampleReadableShown(PropRecord* prop) {
    ++s_shown;
    s_lastShown = prop;
    s_lastPage = readablePage();
}

}  // namespace

void sampleReadablesInstall() {
    s_shown = 0;
    s_lastShown = nullptr;
    s_lastPage = -1;
    lvTableSet(LVTAB_READABLE, SAMPLE_READABLE_SHOWN, reinterpret_cast<void*>(&sampleReadableShown), true);
}

u32 sampleReadableShownCount() { return s_shown; }
PropRecord* sampleReadableLastShown() { return s_lastShown; }
i32 sampleReadableLastShownPage() { return s_lastPage; }
