// The character and squad command rows outside a level: none is a stand-in, each keeps the
// stack as its row says when it finds no character or squad, and the shared helpers.
#include "vm/vmtest.h"

#include "vm/vmchrint.h"

namespace {

// The rows of the character movement, state, senses, health, power-effect and squad commands.
const std::pair<int, int> CHARACTER_ROWS[] = {
    {0, 1}, {6, 13}, {24, 27}, {30, 30}, {32, 32}, {36, 36}, {38, 39}, {45, 70}, {82, 85}, {123, 139},
    {141, 142}, {188, 195}, {207, 208}, {211, 214}, {258, 266}, {278, 286}, {288, 292}, {294, 310},
    {323, 323}, {326, 334}, {337, 342}, {380, 380}, {388, 390}, {398, 401}, {404, 409}, {412, 414},
    {453, 453}, {455, 455}, {457, 460}, {473, 474}, {483, 484}};

class ChrRows : public VmFixture {};

TEST_F(ChrRows, NoCharacterOrSquadRowIsAStandIn) {
    vmCommandsInit();
    for (const auto& [from, to] : CHARACTER_ROWS)
        for (int i = from; i <= to; ++i) EXPECT_FALSE(vmCommandIsStandIn(i)) << "row " << i;
    EXPECT_TRUE(vmCommandIsStandIn(287) == false) << "the spawn wait of the level commands";
}

// Without a level every row finds no character and no squad: it takes its arguments, pushes
// its neutral results and never fails the script, whatever the counts say.
TEST_F(ChrRows, WithoutACharacterEveryRowKeepsTheStackBalanced) {
    vmCommandsInit();
    for (const auto& [from, to] : CHARACTER_ROWS) {
        for (int i = from; i <= to; ++i) {
            const VmCommandInfo& c = VM_COMMAND_INFO[i];
            vmResetAll();
            ScriptBuilder b;
            b.push(0xAAAA);
            if (c.variadic) {
                for (int k = 0; k < 3; ++k) b.push(0);
                b.push(3);  // the count word counts the squad and the tags after it
            } else {
                for (int k = 0; k < c.pops; ++k) b.push(0);
            }
            b.op(OP_CMD, {static_cast<u32>(i)}).op(OP_END);
            const u32 id = start(b);
            vmRun(id);
            const lvVm* vm = vmLookup(id);
            ASSERT_NE(vm, nullptr) << c.name;
            EXPECT_EQ(vm->sp, 1 + c.pushes) << i << " " << c.name;
            EXPECT_EQ(vm->stack[0], 0xAAAAu) << i << " " << c.name;
            EXPECT_EQ(vmHasFailed(id), 0) << i << " " << c.name;
        }
    }
}

// The loops over a popped count read at most the frame's words: a count of 2^31 - 1 neither
// stalls nor reads below the frame.
TEST_F(ChrRows, HugeCountsReadOnlyTheFrame) {
    vmCommandsInit();
    for (const int row : {207, 208, 288, 302, 303}) {
        vmResetAll();
        ScriptBuilder b;
        b.push(0xBBBB).opTo(OP_CALL, "f", {0}).label("f").push(21).push(0).push(0x7FFFFFFF);
        b.op(OP_CMD, {static_cast<u32>(row)}).op(OP_END);
        const u32 id = start(b);
        vmRun(id);
        const lvVm* vm = vmLookup(id);
        ASSERT_NE(vm, nullptr);
        EXPECT_EQ(vm->stack[0], 0xBBBBu) << row;
        EXPECT_LE(vm->sp, 3) << row;
    }
}

TEST(ChrHelpers, AnglesAndTagTexts) {
    const f32 o[3] = {0, 0, 0};
    const struct {
        f32 x, z, deg;
    } cases[] = {{0, 1, 0}, {1, 0, 90}, {0, -1, 180}, {-1, 0, 270}, {1, 1, 45}, {-1, 1, 315}};
    for (const auto& c : cases) {
        const f32 to[3] = {c.x, 0, c.z};
        EXPECT_NEAR(vmAngleBetween(o, to), c.deg, 1e-4f) << c.x << "," << c.z;
    }
    EXPECT_EQ(vmWrapDegrees(-10.0f), 350.0f);
    EXPECT_EQ(vmWrapDegrees(360.0f), 0.0f);
    char t[5];
    vmTagText(0x454E434D, t);
    EXPECT_STREQ(t, "ENCM");
    vmTagText(0x0009FF41, t);
    EXPECT_STREQ(t, "09?A") << "bytes 0 to 9 as digits, 0xFF as ?";
}

}  // namespace
