// The test harness's demo recorder: takes each frame's controller records, time words and
// the random generator's check word at the point where playback compares them (right
// after ctrlUpdate), so the demo it writes plays back to the same run.
#pragma once
#include "core/ctrl.h"
#include "core/rand.h"
#include "core/time.h"
#include "datakit/demo.h"

#include <vector>

class CtrlRecorder {
public:
    // Playback seeds the generator with 1 when it starts: so does the recording.
    explicit CtrlRecorder(u32 controllers) : count_(controllers) { randSeed(1); }

    void frame() {
        for (u32 i = 0; i < count_; ++i) {
            const CtrlRecord& r = ctrlRecords[ctrlPadMap[i]];
            datakit::DemoRecord d;
            d.frameStep = static_cast<uint8_t>(frameStep);
            d.gameTicks = static_cast<uint8_t>(gameTicks);
            d.levelTicks = gameLevelTicks;
            d.stepTotal = stepTotal;
            d.previousHeld = static_cast<uint16_t>(r.previousHeld);
            d.held = static_cast<uint16_t>(r.held);
            d.pressed = static_cast<uint16_t>(r.pressed);
            d.released = static_cast<uint16_t>(r.released);
            d.check = randStateLow();
            records.push_back(d);
        }
    }

    std::vector<uint8_t> file(u32 level) const {
        return datakit::buildDemo(datakit::demoSetup(count_, level), records);
    }

    std::vector<datakit::DemoRecord> records;

private:
    u32 count_;
};
