// The HUD fixture with textures of its own for the panel's corner sprite and the fonts, so that
// the notices' panels and glyphs take their own textures' coordinates.
#pragma once
#include "hud/hud_fixture.h"

#include "core/gui.h"
#include "platform/win32_em.h"

class NoticeFixture : public HudTest {
protected:
    static constexpr i32 SPRITE_PANEL_CORNER = 477;
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        for (i32 i = 0; i < HUD_PLAYERS; ++i) hudResetNotices(i);
        savedSprite_ = guiSprites[SPRITE_PANEL_CORNER].textureId;
        i32 id = -1;
        emCreateRenderTexture(16, 16, &id);
        guiSprites[SPRITE_PANEL_CORNER].textureId = id;
        for (i32 row = 0; row < FONT_TEXTURE_COUNT; ++row) {
            savedFonts_[row] = fontTextures[row].textureId;
            emCreateRenderTexture(128 << (row % 2), 256, &id);
            fontTextures[row].textureId = id;
        }
    }
    void TearDown() override {
        for (i32 i = 0; i < HUD_PLAYERS; ++i) hudResetNotices(i);
        guiSprites[SPRITE_PANEL_CORNER].textureId = savedSprite_;
        for (i32 row = 0; row < FONT_TEXTURE_COUNT; ++row) fontTextures[row].textureId = savedFonts_[row];
        HudTest::TearDown();
    }
    i32 savedSprite_ = -1;
    i32 savedFonts_[FONT_TEXTURE_COUNT] = {};
};
