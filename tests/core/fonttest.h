// Shared fixture of the font, UI sprite and loading-bar tests: a null device made by the
// frame driver's callbacks (drawing state, effects, dynamic buffers, texture table), the
// font tables converted, and render textures of the sheets' sizes standing in for the
// font textures. Helpers read back what the drawing layer handed to the device.
#pragma once
#include "core/bootprogress.h"
#include "core/font.h"
#include "core/gamesetup.h"
#include "core/gui.h"
#include "core/preload.h"
#include "core/view.h"
#include "platform/dl_fixture.h"
#include "platform/win32_main.h"

#include <cmath>
#include <string>
#include <vector>

// A quad as the glyph writer or a 2D rectangle wrote it: screen corners, texture corners
// in sixteenths of a texel, colour (A8R8G8B8).
struct SeenQuad {
    f32 x0, y0, x1, y1;
    f32 u0, v0, u1, v1;
    u32 argb;
    size_t draw;  // index into nullDraws()
};

// The texts one glyph draw spells in font texture `row`, one for each pass of the text it
// holds (an outlined or glowing text draws all its passes in one draw, one after another):
// each quad is matched to the glyph whose texture rectangle starts at the quad's first texture
// corner ('?' when none does, so a stray quad shows), a pen gap wider than a third of the line
// height reads as a space, and a pen that goes back left without going down a line, or a new
// colour, starts the next pass.
struct GlyphPass {
    std::string text;
    u32 firstVertex;
    u32 argb;
};
inline std::vector<GlyphPass> glyphDrawPasses(const NullDraw& d, u32 row) {
    std::vector<GlyphPass> out;
    if (d.primitive != GFXPT_TRIANGLELIST || d.stride != 28 || row >= u32(FONT_TEXTURE_COUNT)) return out;
    const FontTexture& t = fontTextures[row];
    const i32 texW = dlGetTextureWidth(t.textureId), texH = dlGetTextureHeight(t.textureId);
    if (!t.glyphs || texW <= 0 || texH <= 0) return out;
    f32 penEnd = 0.0f, lineH = 0.0f, lastX = 0.0f, lastTop = 0.0f;
    for (u32 q = 0; q + 6 <= d.vertexCount; q += 6) {
        const u32 a = d.firstVertex + q, b = a + 5;
        const f32 x0 = d.vertexFloat(a, 0), x1 = d.vertexFloat(b, 0);
        const f32 y0 = d.vertexFloat(a, 4), y1 = d.vertexFloat(b, 4);
        const u32 argb = d.vertexWord(a, 16);
        const f32 u = d.vertexFloat(a, 20) * texW - 0.5f, v = d.vertexFloat(a, 24) * texH - 0.5f;
        char c = '?';
        f32 top = y0, scale = 1.0f;
        for (i32 g = 0; g < FONT_GLYPH_COUNT; ++g)
            if (std::fabs(t.glyphs[g].left - u) < 0.05f && std::fabs(t.glyphs[g].top - v) < 0.05f) {
                c = static_cast<char>(g + 32);
                if (t.glyphs[g].height) scale = (y1 - y0) / t.glyphs[g].height;
                top = y0 - t.glyphs[g].yOffset * scale;  // the line's top
                break;
            }
        if (lineH == 0.0f) lineH = c == '?' ? std::fabs(y1 - y0) : t.lineHeight * scale;
        const bool back = !out.empty() && x0 < lastX - lineH / 3.0f && top < lastTop + lineH * 0.5f;
        if (out.empty() || back || argb != out.back().argb) {
            out.push_back({std::string(), a, argb});
        } else if (x0 - penEnd > lineH / 3.0f) {
            out.back().text += ' ';
        }
        out.back().text += c;
        penEnd = x1;
        lastX = x0;
        lastTop = top;
    }
    return out;
}

// The text of the draw's first pass.
inline std::string glyphDrawText(const NullDraw& d, u32 row) {
    const std::vector<GlyphPass> passes = glyphDrawPasses(d, row);
    return passes.empty() ? std::string() : passes[0].text;
}

class FontDevice : public DlDevice {
protected:
    static constexpr i32 SHEET_W[3] = {512, 256, 256}, SHEET_H[3] = {256, 128, 128};

    void SetUp() override {
        DlDevice::SetUp();
        createDevice();
        viewInit();
        viewReset();
        g_gameSetupCurrent = GameSetup{};
        g_gameSetupCurrent.level = 1;
        g_activeFlag = 1;
        preloadReset();
        textResetForTests();
        textReset();
        const i32 rows[3] = {0, 2, 3};
        for (i32 i = 0; i < 3; ++i) fontTextures[rows[i]].textureId = renderTexture(SHEET_W[i], SHEET_H[i]);
        for (i32& t : guiButtonIcons) t = -1;
        nullOutputClearCalls();
    }
    void TearDown() override {
        textResetForTests();
        preloadReset();
        g_gameSetupCurrent = GameSetup{};
        DlDevice::TearDown();
    }

    static i32 allocWidth(i32 texture) { return dlGetTextureWidth(texture); }

    // The glyph quads of every triangle-list draw since `from` (6 vertices per quad).
    static std::vector<SeenQuad> glyphQuads(size_t from = 0, i32 texW = 512, i32 texH = 256) {
        std::vector<SeenQuad> out;
        const auto& d = nullDraws();
        for (size_t k = from; k < d.size(); ++k) {
            if (d[k].primitive != GFXPT_TRIANGLELIST || d[k].stride != 28) continue;
            for (u32 q = 0; q + 6 <= d[k].vertexCount; q += 6) out.push_back(quad(d[k], q, q + 5, texW, texH, k));
        }
        return out;
    }
    // The 2D rectangles (triangle strips of 4) since `from`.
    static std::vector<SeenQuad> rectQuads(size_t from = 0, i32 texW = 1, i32 texH = 1) {
        std::vector<SeenQuad> out;
        const auto& d = nullDraws();
        for (size_t k = from; k < d.size(); ++k)
            if (d[k].primitive == GFXPT_TRIANGLESTRIP && d[k].vertexCount == 4)
                out.push_back(quad(d[k], 0, 3, texW, texH, k));
        return out;
    }

private:
    static SeenQuad quad(const NullDraw& d, u32 a, u32 b, i32 texW, i32 texH, size_t k) {
        SeenQuad s{};
        s.x0 = d.vertexFloat(d.firstVertex + a, 0);
        s.y0 = d.vertexFloat(d.firstVertex + a, 4);
        s.x1 = d.vertexFloat(d.firstVertex + b, 0);
        s.y1 = d.vertexFloat(d.firstVertex + b, 4);
        s.argb = d.vertexWord(d.firstVertex + a, 16);
        if (d.stride == 28) {
            s.u0 = d.vertexFloat(d.firstVertex + a, 20) * 16.0f * texW - 8.0f;
            s.v0 = d.vertexFloat(d.firstVertex + a, 24) * 16.0f * texH - 8.0f;
            s.u1 = d.vertexFloat(d.firstVertex + b, 20) * 16.0f * texW - 8.0f;
            s.v1 = d.vertexFloat(d.firstVertex + b, 24) * 16.0f * texH - 8.0f;
        }
        s.draw = k;
        return s;
    }
};
