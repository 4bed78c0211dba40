// Shared set-up of the script machine tests: an empty machine, the level clock at 0, and
// script images copied below 4 GiB where the machine's records may point.
#pragma once
#include "datakit/script.h"
#include "game/gameticks.h"
#include "vm/vm.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

using datakit::ScriptBuilder;

// Static storage of a non-PIE program lies below 4 GiB.
inline u32* vmTestLowCopy(const std::vector<u32>& image) {
    static u32 pool[1 << 16];
    static size_t used;
    if (used + image.size() > sizeof pool / 4) used = 0;
    u32* p = pool + used;
    std::memcpy(p, image.data(), image.size() * 4);
    used += (image.size() + 3) & ~size_t(3);
    return p;
}

class VmFixture : public testing::Test {
protected:
    void SetUp() override {
        vmResetAll();
        gameLevelTicks = 0;
    }
    // A new script running `b`'s image.
    u32 start(const ScriptBuilder& b) {
        std::string error;
        image = b.build(&error);
        EXPECT_FALSE(image.empty()) << error;
        const u32 id = vmAlloc(nullptr);
        vmStartCode(id, vmTestLowCopy(image), static_cast<i32>(image.size()));
        return id;
    }
    std::string listing() const { return datakit::disassembleScript(image); }
    static u32 top(u32 id) {
        const lvVm* vm = vmLookup(id);
        return vm && vm->sp > 0 ? vm->stack[vm->sp - 1] : 0xDEADBEEF;
    }
    static f32 topFloat(u32 id) {
        const u32 w = top(id);
        f32 f;
        std::memcpy(&f, &w, 4);
        return f;
    }
    static u64 state(u32 id) { return vmGetState(vmLookup(id)); }

    std::vector<u32> image;
};
