// The flush binds again only the stages whose texture changed since the last flush, as long as
// nothing else touched the device's bindings: over a long random mix of stage changes, entries
// changing their address modes, bindings and sampler states changed on the device behind the
// drawing state's back and draws, every draw sees what it sees when each flush binds all stages.
#include <cstring>
#include <vector>

#include "platform/dl_fixture.h"
#include "platform/win32_gfxstate.h"

namespace {

class GfxstateBind : public DlDevice {
protected:
    void SetUp() override {
        DlDevice::SetUp();
        createDevice(4);
    }
};

// What a draw saw of the stages: the textures and the sampler states of each.
struct Seen {
    GfxTexture* textures[4];
    u32 samplers[4][GFX_SAMPLER_STATES];
};

enum Act : u8 { STAGE, CLAMP, BEHIND_TEXTURE, BEHIND_SAMPLER, DRAW_TEXTURED, DRAW_PLAIN };
struct Step {
    Act act;
    u8 stage, which, flag;
};

TEST_F(GfxstateBind, StagesBoundOnlyWhenChangedSeeWhatBindingEveryStageSees) {
    const i32 tex[3] = {renderTexture(64, 64), renderTexture(32, 16), renderTexture(16, 16)};
    for (i32 t : tex) ASSERT_GE(t, 0);
    u32 seed = 12345u;
    const auto next = [&seed](u32 n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    std::vector<Step> steps;
    for (i32 i = 0; i < 3000; ++i) {
        const u32 r = next(100);
        const Act act = r < 40   ? STAGE
                        : r < 50 ? CLAMP
                        : r < 57 ? BEHIND_TEXTURE
                        : r < 62 ? BEHIND_SAMPLER
                        : r < 85 ? DRAW_TEXTURED
                                 : DRAW_PLAIN;
        // Stage 0 changes most, as in play; the others now and then.
        const u8 stage = static_cast<u8>(next(3) ? 0 : 1 + next(3));
        steps.push_back({act, stage, static_cast<u8>(next(4)), static_cast<u8>(next(2))});
    }
    const auto run = [&](bool reuse) {
        const bool was = gfxstateSetBindingReuse(reuse);
        for (u32 s = 0; s < 4; ++s) {
            dlSetStageTexture(static_cast<i32>(s), -1);
            g_dev->SetTexture(s, nullptr);
            g_dev->SetSamplerState(s, GFXSAMP_ADDRESSU, GFXTADDRESS_WRAP);
            g_dev->SetSamplerState(s, GFXSAMP_ADDRESSV, GFXTADDRESS_WRAP);
        }
        for (i32 t : tex) emGetEntry(t)->clampU = emGetEntry(t)->clampV = 0;
        dlSetBlendMode(1);
        const size_t first = draws().size();
        for (const Step& s : steps) {
            const i32 index = s.which < 3 ? tex[s.which] : -1;
            switch (s.act) {
            case STAGE: dlSetStageTexture(s.stage, index); break;
            case CLAMP: {
                TextureEntry* e = emGetEntry(tex[s.which % 3]);
                (s.flag ? e->clampU : e->clampV) ^= 1;
                break;
            }
            case BEHIND_TEXTURE:
                g_dev->SetTexture(s.stage, index >= 0 ? emGetEntry(index)->texture.get() : nullptr);
                break;
            case BEHIND_SAMPLER:
                g_dev->SetSamplerState(s.stage, s.flag ? GFXSAMP_ADDRESSU : GFXSAMP_ADDRESSV,
                                       s.which & 1 ? GFXTADDRESS_CLAMP : GFXTADDRESS_WRAP);
                break;
            case DRAW_TEXTURED: dlDrawVavRectF(0, 0, 8, 8, 0, 0, 256, 256, 0x7F7F7F7Fu); break;
            case DRAW_PLAIN: dlDrawRect(0, 0, 4, 4, 0x7F00007Fu); break;
            }
        }
        gfxstateSetBindingReuse(was);
        std::vector<Seen> seen;
        for (size_t i = first; i < draws().size(); ++i) {
            Seen k;
            std::memcpy(k.textures, draws()[i].textures, sizeof k.textures);
            std::memcpy(k.samplers, draws()[i].samplerStates, sizeof k.samplers);
            seen.push_back(k);
        }
        return seen;
    };
    const std::vector<Seen> kept = run(true), plain = run(false);
    ASSERT_EQ(kept.size(), plain.size());
    ASSERT_GT(kept.size(), 1000u);
    size_t bound = 0;  // draws with a second stage bound: the mix reaches past the first
    for (size_t i = 0; i < kept.size(); ++i) {
        for (u32 t = 0; t < 4; ++t) ASSERT_EQ(kept[i].textures[t], plain[i].textures[t]) << "draw " << i << " stage " << t;
        ASSERT_EQ(std::memcmp(kept[i].samplers, plain[i].samplers, sizeof kept[i].samplers), 0) << "draw " << i;
        bound += kept[i].textures[1] || kept[i].textures[2] || kept[i].textures[3];
    }
    EXPECT_GT(bound, 100u);
    for (u32 s = 0; s < 4; ++s) dlSetStageTexture(static_cast<i32>(s), -1);
}

}  // namespace
