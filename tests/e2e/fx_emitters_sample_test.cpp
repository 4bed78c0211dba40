// The sample level's particle emitters in the game run headless on the null device: the
// level's own steam vent, ripple ring and lamp sparks (with streaks, glow and flash), and
// the emitters its models carry from the data kit, the dust under the floor lamp and the
// sparks of the cracked alarm panel, which follow their props and draw where the player
// looks at them.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "core/gui.h"
#include "core/maths.h"
#include "fx/fxemitter.h"
#include "fx/screenfx.h"
#include "host/null/null_output.h"
#include "mkdata/sample_mission.h"
#include "mkdata/sample_props.h"
#include "platform/win32_em.h"
#include "platform/win32_flare.h"
#include "props/prop.h"
#include "props/propmodel.h"
#include "lv/lvservices.h"
#include "vm/vm.h"

#include <cmath>
#include <vector>

namespace {

constexpr i32 ROW_STEAM = 155, ROW_SPARK = 156, ROW_GLOW = 157, ROW_RIPPLE = 158;
constexpr f32 TWO_PI = 6.28318531f;

PropRecord* liveOfDef(i32 def) {
    for (i32 i = 0; i < propGetCount(); ++i) {
        PropRecord* p = propGetByIndex(i);
        if (p && propIsLive(p) && p->def == def) return p;
    }
    return nullptr;
}

FxEmitter* emitterOf(PropRecord* p, i32 i = 0) {
    if (!p || i >= p->emitterCount || !p->emitters) return nullptr;
    return static_cast<FxEmitterSlot*>(p->emitters.get())[i].get();
}

const GfxTexture* sprite(i32 row) {
    const i32 id = guiGetSpriteTexture(row);
    return id >= 0 ? g_texturePool->entries[id].texture.get() : nullptr;
}

// The draws of the frame just recorded that use a sprite's texture.
size_t drawsWith(i32 row) {
    const GfxTexture* t = sprite(row);
    size_t n = 0;
    for (const NullDraw& d : nullDraws())
        if (t && d.textures[0] == t) ++n;
    return n;
}

class FxEmittersSampleLevel : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    }
    // Puts the player's character at a point, facing a point (its camera follows behind).
    static void place(f32 x, f32 y, f32 z, f32 lookX, f32 lookZ) {
        PlayerRecord* r = playerGet(0);
        ASSERT_NE(r, nullptr);
        PropRecord* c = r->chrProp.get();
        ASSERT_NE(c, nullptr);
        f32 facing = std::atan2(lookX - x, lookZ - z);
        if (facing < 0.0f) facing += TWO_PI;
        r->pos = {x, y, z};
        c->position[0] = x, c->position[1] = y, c->position[2] = z;
        c->yaw = c->yaw2 = r->facing = r->turnAngle = facing;
    }
    void framesAt(i32 n, f32 x, f32 y, f32 z, f32 lookX, f32 lookZ) {
        for (i32 k = 0; k < n; ++k) {
            place(x, y, z, lookX, lookZ);
            runFrames(1);
        }
    }
    // Frames until `done` holds for the frame just drawn (at most `limit`); whether it did.
    template <class F> bool framesUntil(i32 limit, F done) {
        for (i32 k = 0; k < limit; ++k) {
            nullOutputClearCalls();
            runFrames(1);
            if (done()) return true;
        }
        return false;
    }
};

// Each model emitter is spawned with its prop, linked to it and placed through the prop's
// matrix: the panel's sparks leave its face along the room (-x), the dust hangs under the
// lamp's shade. The object's list switches them; a released prop takes its emitters with it.
TEST_F(FxEmittersSampleLevel, TheModelsEmittersAreMadeWithTheirPropsAndFollowThem) {
    startLevel(setupFor(10));
    runFrames(3);
    struct Case {
        i32 def;
        Vector3 offset;  // the set-up's point in the model
        i32 kind;
    };
    const Case cases[] = {{mkdata::SAMPLE_DEF_ALARM_PANEL, {0.17f, 0.22f, 0.09f}, FXE_KIND_STREAKS},
                          {mkdata::SAMPLE_DEF_LAMP, {0.0f, 1.15f, 0.0f}, FXE_KIND_SPRITES}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.def);
        PropRecord* p = liveOfDef(k.def);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->emitterCount, 1);
        FxEmitter* e = emitterOf(p);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->object.get(), p);
        EXPECT_EQ(e->owner.get(), &static_cast<FxEmitterSlot*>(p->emitters.get())[0]);
        ASSERT_NE(e->setup->desc.get(), nullptr);
        EXPECT_EQ(e->setup->desc->kind, k.kind);
        EXPECT_EQ(e->setup->desc->texture, k.kind == FXE_KIND_STREAKS ? ROW_SPARK : ROW_STEAM);
        Matrix4 m;
        propBuildMatrix(&m, p, 1, 0);
        Vector3 want = k.offset;
        mtxTransformPoint(&m, &want);
        EXPECT_NEAR(e->position.x, want.x, 1e-4f);
        EXPECT_NEAR(e->position.y, want.y, 1e-4f);
        EXPECT_NEAR(e->position.z, want.z, 1e-4f);
        EXPECT_EQ(e->roomCount, p->roomCount > FX_EMITTER_ROOMS ? FX_EMITTER_ROOMS : p->roomCount);
        EXPECT_GE(e->roomCount, 1) << "the prop's rooms";
    }
    const FxEmitter* fizz = emitterOf(liveOfDef(mkdata::SAMPLE_DEF_ALARM_PANEL));
    const f32 len = std::sqrt(fizz->direction.x * fizz->direction.x + fizz->direction.y * fizz->direction.y +
                              fizz->direction.z * fizz->direction.z);
    EXPECT_LT(fizz->direction.x / len, -0.8f) << "out of the panel, which faces down the storehall";
    EXPECT_GT(fizz->direction.y, 0.0f);

    // The object's list switches its emitters off and on.
    PropRecord* panel = liveOfDef(mkdata::SAMPLE_DEF_ALARM_PANEL);
    fxEmitterStopOnObject(panel);
    EXPECT_EQ(emitterOf(panel)->active, 0);
    fxEmitterStartOnObject(panel);
    EXPECT_EQ(emitterOf(panel)->active, 1);
    // And so do the script commands, by the object's tag.
    constexpr i32 TAG = 9324;
    lvTagObject(TAG, panel);
    static lvVm vm;
    vm = lvVm{};
    vmPush(&vm, TAG);
    g_vmCommands[324].fn.get()(&vm);
    EXPECT_EQ(emitterOf(panel)->active, 0) << "stopped by command 324";
    vmPush(&vm, TAG);
    g_vmCommands[325].fn.get()(&vm);
    EXPECT_EQ(emitterOf(panel)->active, 1) << "started by command 325";
    EXPECT_EQ(vm.sp, 0) << "each took its tag";
    vmPush(&vm, TAG + 1);
    g_vmCommands[324].fn.get()(&vm);  // no object of that tag: nothing happens
    EXPECT_EQ(emitterOf(panel)->active, 1);

    // Released, a prop frees its emitters.
    PropRecord* lamp = liveOfDef(mkdata::SAMPLE_DEF_LAMP);
    FxEmitter* dust = emitterOf(lamp);
    const i32 active = fxEmitterActiveCount();
    propFree(lamp);
    EXPECT_EQ(fxEmitterActiveCount(), active - 1);
    EXPECT_EQ(dust->setup.get(), nullptr) << "back in the pool";
}

// From the player's start: the steam vent's puffs, the ripple ring's flat quads (format 146,
// six vertices a quad), the lamp's sparks as streaks, their screen streaks and the glow:
// occlusion samples for the glow in the flare ring, its sprite as a screen rectangle and its
// flash in the view's screen record. After a burst the active count falls back to the
// emitters that stay.
TEST_F(FxEmittersSampleLevel, TheLevelsOwnEmittersDrawWithStreaksGlowAndFlash) {
    startLevel(setupFor(10));
    // The first burst, in the first frame, finds no camera yet; the next comes 1.5 s later.
    i32 persistent = 0, bursts = 0;
    ASSERT_TRUE(framesUntil(120, [&] {
        persistent = bursts = 0;
        for (const FxEmitter* e = fxEmitterFirstActive(); e; e = e->next) ++((e->flags & FXE_ONE_SHOT) ? bursts : persistent);
        return bursts > 0;
    }));
    EXPECT_EQ(persistent, 4) << "steam, ripples, dust and the panel's sparks";
    EXPECT_EQ(bursts, 1) << "the lamp's sparks";

    bool glowSampled = false, steam = false, ripple = false, sparks = false, glow = false, flash = false;
    for (i32 k = 0; k < 30 && !(glowSampled && steam && ripple && sparks && glow && flash); ++k) {
        nullOutputClearCalls();
        runFrames(1);
        const FlareRingSlot* slot = flareRingSlot(flareCurrentSlot());
        for (u32 i = 0; slot && slot->sources && i < slot->count; ++i) {
            const FlareSource& f = slot->sources.get()[i];
            if ((f.id[1] & 0xFF000000u) == 0xE0000000u && f.sampleCount == 5) glowSampled = true;
        }
        steam = steam || drawsWith(ROW_STEAM) > 0;
        sparks = sparks || drawsWith(ROW_SPARK) > 0;
        glow = glow || drawsWith(ROW_GLOW) > 0;
        const GfxTexture* ring = sprite(ROW_RIPPLE);
        for (const NullDraw& d : nullDraws())
            if (ring && d.textures[0] == ring && d.vertexCount >= 6 && d.vertexCount % 6 == 0) ripple = true;
        // The flash's red into the view's screen record, while the burst is young.
        if (const ScreenFx* fx = fxScreenGetCurrent()) flash = flash || fx->word[12] > 0;
    }
    EXPECT_TRUE(glowSampled) << "the sparks' glow took its five occlusion samples";
    EXPECT_TRUE(steam);
    EXPECT_TRUE(ripple);
    EXPECT_TRUE(sparks);
    EXPECT_TRUE(glow) << "the glow's sprite, drawn once its samples came back visible";
    EXPECT_TRUE(flash);
    // The streaks of the bursts go with their own sprite, 182.
    EXPECT_TRUE(framesUntil(90, [] { return drawsWith(182) > 0; }));
    // Between bursts (each lives at most 1.1 s, the next comes after 1.5 s) only the others stay.
    EXPECT_TRUE(framesUntil(120, [&] { return fxEmitterActiveCount() == persistent; }));
}

// Looking at the floor lamp, its dust is one more sprite batch of the puff than with the lamp
// hidden (an emitter of a hidden object is not drawn); looking at the alarm panel, its fizz
// of sparks draws as streaks though the lamp's bursts are out of sight.
TEST_F(FxEmittersSampleLevel, TheDustAndThePanelsSparksDrawWhereThePlayerLooks) {
    startLevel(setupFor(10));
    runFrames(2);
    PropRecord* lamp = liveOfDef(mkdata::SAMPLE_DEF_LAMP);
    ASSERT_NE(lamp, nullptr);
    framesAt(90, 14.0f, 1.0f, 6.0f, lamp->position[0], lamp->position[2]);
    FxEmitter* dust = emitterOf(lamp);
    ASSERT_NE(dust, nullptr);
    EXPECT_TRUE(dust->visibleCameras & 1u) << "the view sees the lamp's room";
    EXPECT_GT(dust->count, 0);
    nullOutputClearCalls();
    framesAt(1, 14.0f, 1.0f, 6.0f, lamp->position[0], lamp->position[2]);
    const size_t seen = drawsWith(ROW_STEAM);
    lamp->flags &= ~1u;
    nullOutputClearCalls();
    framesAt(1, 14.0f, 1.0f, 6.0f, lamp->position[0], lamp->position[2]);
    const size_t hidden = drawsWith(ROW_STEAM);
    lamp->flags |= 1u;
    EXPECT_EQ(seen, hidden + 1);
    // The lamp is pushed along: the refresh of a moved prop takes its dust with it.
    const f32 dustZ = dust->position.z;
    lamp->position[2] -= 1.0f;
    propRefreshMoved(lamp);
    EXPECT_NEAR(dust->position.z, dustZ - 1.0f, 1e-4f);
    lamp->position[2] += 1.0f;
    propRefreshMoved(lamp);

    const f32* at = mkdata::SAMPLE_ALARM_PANEL_AT;
    const f32 x = at[0] - 4.0f, z = at[2];
    framesAt(10, x, 1.0f, z, at[0], at[2]);
    bool fizzed = false;
    for (i32 k = 0; k < 220 && !fizzed; ++k) {  // every 2 to 3 s
        nullOutputClearCalls();
        framesAt(1, x, 1.0f, z, at[0], at[2]);
        fizzed = drawsWith(ROW_SPARK) > 0;
    }
    EXPECT_TRUE(fizzed);
}

}  // namespace
