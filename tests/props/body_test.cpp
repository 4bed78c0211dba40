// Bodies on a model fixture: the registry's limit and recycling, who may be a victim, the
// checkpoint records, and the guard against a restored definition past the table.
#include "props/proplevel_fixture.h"

#include "camera/camera.h"
#include "core/time.h"
#include "game/save.h"
#include "props/body.h"

#include <cstring>
#include <vector>

namespace {

constexpr i32 DEF = 40;

class Bodies : public PropLevelFixture {
protected:
    void SetUp() override {
        PropLevelFixture::SetUp();
        bodyInit();
        bodyReset();
        savedTicks_ = gameTicks;
        gameTicks = 1;
    }
    void TearDown() override {
        gameTicks = savedTicks_;
        PropLevelFixture::TearDown();
    }
    static PropRecord* body(f32 x, u32 flags = 0, u32 mayExpire = 1) {
        const Vector3 at = {x, 0.0f, 0.0f};
        return bodyCreateEx(DEF, -1, 0, &at, 0.0f, 0.0f, 0.0f, flags, nullptr, 8, mayExpire, 0);
    }
    static bool fading(PropRecord* b) { return bodyOf(b) && !(bodyOf(b)->flags & BODY_KEPT); }
    i32 savedTicks_ = 0;
};

TEST_F(Bodies, LevelLimits) {
    const std::pair<i32, i32> cases[] = {{10, 10}, {67, 3}, {77, 7}, {81, 5}};
    for (const auto& [level, limit] : cases) {
        g_gameSetupCurrent.level = level;
        bodyReset();
        EXPECT_EQ(bodyGetLimit(), limit) << level;
    }
}

// On level 67 the third body starts another's fade; the fourth replaces an undrawn one first,
// and a drawn one only after every undrawn one has gone.
TEST_F(Bodies, TheLimitRecyclesTheLeastVisible) {
    g_gameSetupCurrent.level = 67;
    bodyReset();
    PropRecord* a = body(1.0f);
    PropRecord* b = body(2.0f);
    ASSERT_TRUE(a && b);
    a->viewMask = b->viewMask = 1;  // both drawn
    EXPECT_FALSE(fading(a) || fading(b));
    PropRecord* c = body(3.0f);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(fading(a) || fading(b)) << "a slot is kept in reserve";
    c->viewMask = 0;
    const u32 cHandle = c->handle;
    PropRecord* d = body(4.0f);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE((c->flags & PROP_FLAG_FREE) || c->handle != cHandle) << "the undrawn body made room";
    EXPECT_TRUE(bodyOf(a) && bodyOf(b));
}

TEST_F(Bodies, VictimsAreFreeLyingAndUntargetedOnly) {
    PropRecord* keep = body(50.0f, 0, 0);  // permanent
    PropRecord* up = body(60.0f);
    PropRecord* near = body(1.0f);
    PropRecord* far = body(9.0f);
    ASSERT_TRUE(keep && up && near && far);
    for (PropRecord* p : {keep, up, near, far}) p->viewMask = 1;
    static CameraRecord cam;
    cam.position = {0.0f, 0.0f, 0.0f};
    CameraRecord* saved = currentCamera;
    currentCamera = &cam;
    bodyOf(up)->drop.state = BODY_CARRIED;
    EXPECT_FALSE(bodyIsFree(keep));
    EXPECT_FALSE(bodyIsFree(up));
    const i32 v = bodyPickVictim(-1);
    ASSERT_GE(v, 0);
    EXPECT_EQ(bodySlot(v), far) << "all drawn: the farthest from the camera";
    currentCamera = saved;
    far->viewMask = 0;
    near->viewMask = 0;
    EXPECT_EQ(bodySlot(bodyPickVictim(-1)), near) << "the first undrawn in slot order";
    bodyExpireAll();
    EXPECT_FALSE(fading(keep));
    EXPECT_FALSE(fading(up));
    EXPECT_TRUE(fading(near) && fading(far));
}

// Only saved bodies that may be saved are written; restored ones post no event and come back
// permanent when their stored flags lack the event flag.
TEST_F(Bodies, CheckpointRecords) {
    PropRecord* saved = body(1.0f, 0, 1);
    PropRecord* never = body(2.0f, BODY_NEVER_SAVED, 1);
    PropRecord* lasting = body(3.0f, 0, 0);
    ASSERT_TRUE(saved && never && lasting);
    bodyOf(lasting)->flags &= ~BODY_EVENT_DONE;
    std::vector<u8> buf(4096);
    SaveContext w{1, buf.data(), 0, static_cast<u32>(buf.size())};
    bodySaveAll(&w);
    EXPECT_EQ(w.bytes, 4u + 2u * 42u);
    propReset();
    bodyReset();
    SaveContext r{0, buf.data(), w.bytes, w.bytes};
    bodySaveAll(&r);
    EXPECT_EQ(r.bytes, 0u);
    std::vector<PropRecord*> back;
    for (i32 i = 0; i < BODY_SLOTS; ++i)
        if (bodySlot(i)) back.push_back(bodySlot(i));
    ASSERT_EQ(back.size(), 2u);
    for (PropRecord* p : back) EXPECT_TRUE(bodyOf(p)->flags & BODY_QUIET);
    EXPECT_FALSE(bodyOf(back[0])->flags & BODY_PERMANENT);
    EXPECT_TRUE(bodyOf(back[1])->flags & BODY_PERMANENT);
}

// A stored definition past the table is read and skipped; the next record still restores.
TEST_F(Bodies, ARestoredDefinitionPastTheTableIsSkipped) {
    body(1.0f);
    body(2.0f);
    std::vector<u8> buf(4096);
    SaveContext w{1, buf.data(), 0, static_cast<u32>(buf.size())};
    bodySaveAll(&w);
    const u16 bad = 1300;
    std::memcpy(buf.data() + 4 + 4, &bad, 2);  // the first record's definition
    propReset();
    bodyReset();
    SaveContext r{0, buf.data(), w.bytes, w.bytes};
    bodySaveAll(&r);
    EXPECT_EQ(r.bytes, 0u);
    i32 n = 0;
    for (i32 i = 0; i < BODY_SLOTS; ++i) n += bodySlot(i) ? 1 : 0;
    EXPECT_EQ(n, 1);
}

}  // namespace
