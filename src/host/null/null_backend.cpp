// The null backend: no window and no screen. The output keeps a software back buffer
// and records every call, so tests can see what reached the "screen".
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/common/backend.h"
#include "host/null/null_output.h"
#include "host/null/null_sound.h"

namespace {

// The recording holds the frame before the current one and the current one: a present
// ends a frame, and the frame before the one it ends is dropped, so a run of any length
// keeps the same memory. Calls [0, g_frameCall) and draws [0, g_frameDraw) are that
// earlier frame.
std::vector<NullCall> g_calls;
size_t g_frameCall = 0;
size_t g_frameDraw = 0;
u32 g_presents = 0;
NullFrameHook g_frameHook = nullptr;
void* g_frameHookUser = nullptr;
bool g_windowOpen = false;
// One-shot, like the other two fail flags: the next create call of its kind clears it and fails,
// and the one after works again.
bool g_failNextOutput = false;
GfxGammaRamp g_identityRamp;

// Covers calls described by up to four integers. Clears, viewports, stretches and texture
// creations also carry flags, colour or depth, so they fill a NullCall themselves.
void nullRecord(NullCallKind kind, i32 a = 0, i32 b = 0, i32 c = 0, i32 d = 0) {
    NullCall call = {};
    call.kind = kind;
    call.a = a;
    call.b = b;
    call.c = c;
    call.d = d;
    g_calls.push_back(call);
}

// Only the id and size are kept; no pixels exist for a separate depth surface, which is why clear
// skips depth and stencil while one is set.
struct NullDepth {
    u32 id;
    u32 width, height;
};

struct NullTexture {
    u32 id;
    u32 width, height, levels, usage;
    GfxFormat format;
    std::vector<std::vector<u32>> targets;  // render targets: one colour buffer per level
    std::vector<std::vector<u8>> uploads;   // other textures: the last upload per level
    std::vector<bool> uploaded;
};

struct NullProgram {
    u32 id;
    std::string name;
    std::vector<GfxUniform> uniforms;
};

std::vector<NullDraw> g_draws;
// Zero at start: calls are logged regardless, while NULL_RECORD_DRAWS adds the draw records and
// NULL_RECORD_PIXELS makes clear, stretchRect and present work on pixels.
u32 g_recording = 0;  // NULL_RECORD_*
// Counts draws even while they are not recorded, and runs on across presents until
// nullOutputClearCalls.
u32 g_drawsSeen = 0;
bool g_failNextTexture = false;

// A present ended the current frame: the frame hook sees it whole, then the frame before
// it goes and the draw numbers of what stays are renumbered.
void nullEndFrame() {
    ++g_presents;
    // Runs before anything is dropped, so [0, g_frameCall) is still the earlier frame and the rest
    // is the one just ended, its present included. The offsets are read again afterwards, so a
    // hook may call nullOutputClearCalls.
    if (g_frameHook) g_frameHook(g_frameHookUser);
    if (g_frameCall > 0) g_calls.erase(g_calls.begin(), g_calls.begin() + static_cast<std::ptrdiff_t>(g_frameCall));
    if (g_frameDraw > 0) {
        g_draws.erase(g_draws.begin(), g_draws.begin() + static_cast<std::ptrdiff_t>(g_frameDraw));
        // A draw call's `a` is an index into g_draws, so it must move with the erase. If the
        // earlier frame had 3 draws, the first draw of the ended frame was number 3 and becomes 0.
        // The earlier frame's own draw calls are already gone at this point.
        for (NullCall& c : g_calls)
            if (c.kind == NULLCALL_DRAW) c.a -= static_cast<i32>(g_frameDraw);
    }
    // What is left is the frame just ended; it becomes the earlier frame. With 5 calls in the
    // first frame and 7 in the second, the second present erases 5 and sets this to 7.
    g_frameCall = g_calls.size();
    g_frameDraw = g_draws.size();
}
bool g_failNextProgram = false;

// Each mip level halves the size, but not below 1: a width of 5 gives 5, 2, 1 and again 1 at level
// 3, where the shift alone would give 0.
u32 levelSize(u32 size, u32 level) {
    u32 s = size >> level;
    return s ? s : 1;
}

// Splits "effect/technique/pass".
void nullSplitProgram(NullDraw& d) {
    const std::string& n = d.program;
    size_t a = n.find('/');
    size_t b = a == std::string::npos ? std::string::npos : n.find('/', a + 1);
    // Without two slashes the whole name becomes the effect, and technique and pass stay empty.
    // With more than two, the pass keeps the rest: "a/b/c/d" has the pass "c/d".
    if (b == std::string::npos) {
        d.effect = n;
        return;
    }
    d.effect = n.substr(0, a);
    d.technique = n.substr(a + 1, b - a - 1);
    d.pass = n.substr(b + 1);
}

// columns[x] = x * srcW / w for x in 0 .. w - 1, without a division per column.
void nullStepColumns(i32* columns, i32 w, i32 srcW) {
    const i32 step = srcW / w, rest = srcW % w;
    i32 q = 0, r = 0;
    for (i32 x = 0; x < w; ++x) {
        columns[x] = q;
        q += step;
        r += rest;
        if (r >= w) {
            ++q;
            r -= w;
        }
    }
}

// Fills the part of `r` inside the w x h surface, a row at a time.
template <class T> void fillRect(T* c, u32 w, u32 h, const GfxRect& r, T value) {
    i32 x0 = std::max(r.left, 0), y0 = std::max(r.top, 0);
    i32 x1 = std::min(r.right, static_cast<i32>(w)), y1 = std::min(r.bottom, static_cast<i32>(h));
    // An empty, inverted or fully outside rectangle ends here, before a negative extent could turn
    // into a huge size_t.
    if (x0 >= x1 || y0 >= y1) return;
    if (x0 == 0 && x1 == static_cast<i32>(w)) {
        // One row, then copies of what is filled already, doubling: large copies run faster
        // than a store loop.
        T* from = c + static_cast<size_t>(y0) * w;
        const size_t total = static_cast<size_t>(y1 - y0) * w;
        size_t done = std::min<size_t>(w, total);
        std::fill(from, from + done, value);
        while (done < total) {
            // Copying no more than is already filled keeps source and destination apart, as memcpy
            // requires. For 3 rows of 4 pixels, done goes 4, 8, 12, the last copy being cut to the
            // 4 that remain.
            const size_t n = std::min(done, total - done);
            std::memcpy(from + done, from, n * sizeof(T));
            done += n;
        }
        return;
    }
    for (i32 y = y0; y < y1; ++y) {
        T* row = c + static_cast<size_t>(y) * w;
        std::fill(row + x0, row + x1, value);
    }
}

// A depth or stencil plane: a clear of all of it only notes the value; its pixels are
// written when a clear covers part of it.
template <class T> struct NullPlane {
    std::vector<T> pixels;
    size_t count = 0;
    T solid{};
    bool isSolid = true;

    void reset(size_t n, T value) {
        pixels.clear();
        count = n;
        solid = value;
        isSolid = true;
    }
    void fill(u32 w, u32 h, const GfxRect& r, T value) {
        if (r.left <= 0 && r.top <= 0 && r.right >= static_cast<i32>(w) && r.bottom >= static_cast<i32>(h)) {
            reset(count, value);
            return;
        }
        if (isSolid) {
            // The first partial clear has to write out the noted value, so that pixels outside the
            // rectangle keep what the last whole clear gave them.
            pixels.assign(count, solid);
            isSolid = false;
        }
        fillRect(pixels.data(), w, h, r, value);
    }
};

class NullOutput;
NullOutput* g_current = nullptr;

// Stands in for the screen: it logs calls into the globals above and, when pixel recording is on,
// carries out clears, stretches and presents in memory. Draws are only recorded, so they change no
// pixel. Texture or target id 0 means the back buffer, which is why the ids handed out start at 1.
class NullOutput final : public GfxOutput {
public:
    explicit NullOutput(const GfxPresentParameters& pp) {
        for (u32 i = 0; i < 256; ++i)
            gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = static_cast<u16>(i * 257);
        allocate(pp.backBufferWidth, pp.backBufferHeight);
        // A run that saves a screenshot needs the pixels it shows.
        if (std::getenv("ORVANE_SCREENSHOT")) g_recording |= NULL_RECORD_PIXELS;
        nullRecord(NULLCALL_CREATE_OUTPUT, static_cast<i32>(width_), static_cast<i32>(height_));
        g_current = this;
    }
    ~NullOutput() override {
        nullRecord(NULLCALL_DESTROY_OUTPUT);
        // If a newer output was created before this one is destroyed, g_current already points to
        // the newer one and must stay.
        if (g_current == this) g_current = nullptr;
    }

    // Contents of the back buffer, depth and stencil are lost, even when the size is unchanged.
    // Textures, targets and the last presented image stay.
    void resize(u32 width, u32 height) override {
        nullRecord(NULLCALL_RESIZE, static_cast<i32>(width), static_cast<i32>(height));
        allocate(width, height);
    }

    void clear(const GfxRect* rect, u32 flags, u32 argb, f32 z, u32 stencil) override {
        u32 tw = 0, th = 0;
        const bool backBuffer = targetId_ == 0;
        GfxRect whole = {0, 0, 0, 0};
        // The size is taken from the members here because colourOf(0) would first bring the back
        // buffer up to date, a copy that a whole clear makes pointless. A target that cannot be
        // found leaves the rectangle empty.
        if (backBuffer) whole = GfxRect{0, 0, static_cast<i32>(width_), static_cast<i32>(height_)};
        else if (colourOf(targetId_, targetLevel_, &tw, &th)) whole = GfxRect{0, 0, static_cast<i32>(tw), static_cast<i32>(th)};
        GfxRect r = rect ? *rect : whole;
        NullCall call = {NULLCALL_CLEAR, r.left, r.top, r.right, r.bottom, flags, argb, z, stencil, rect != nullptr};
        g_calls.push_back(call);
        if (!(g_recording & NULL_RECORD_PIXELS)) return;
        if (flags & GFXCLEAR_TARGET) {
            // A clear of the whole back buffer needs nothing of what the last present left.
            if (backBuffer && r.left <= 0 && r.top <= 0 && r.right >= static_cast<i32>(width_) &&
                r.bottom >= static_cast<i32>(height_))
                backStale_ = false;
            if (std::vector<u32>* colour = currentColour(&tw, &th)) fillRect(colour->data(), tw, th, r, argb);
        }
        // Depth and stencil are kept for the back buffer's own surface only.
        if (depthId_ != 0 || (flags & (GFXCLEAR_ZBUFFER | GFXCLEAR_STENCIL)) == 0) return;
        if (flags & GFXCLEAR_ZBUFFER) depth_.fill(width_, height_, r, z);
        // The stencil plane has 8 bits, so only the low byte of the value is kept: 0x1FF is stored
        // as 0xFF.
        if (flags & GFXCLEAR_STENCIL) stencil_.fill(width_, height_, r, static_cast<u8>(stencil));
    }

    // The frame goes to the presented image by a swap; the back buffer is given the same
    // pixels again only when something reads it or draws into part of it before a clear of
    // the whole of it.
    void present() override {
        nullRecord(NULLCALL_PRESENT);
        if (!(g_recording & NULL_RECORD_PIXELS)) {
            // No pixels kept: the presented image stays what it was.
            nullEndFrame();
            return;
        }
        // With two presents in a row and nothing drawn between, colour_ still holds an older
        // buffer; without this copy the swap would show that one instead of repeating the last
        // frame.
        backBufferFresh();
        presented_.swap(colour_);
        // After the swap colour_ is the previous presented buffer: empty at the first present, or
        // of the old size after a resize. Only its size is put right here, as backStale_ marks its
        // pixels as not valid yet.
        if (colour_.size() != presented_.size()) colour_.resize(presented_.size());
        backStale_ = true;
        presentedWidth_ = width_;
        presentedHeight_ = height_;
        hasPresented_ = true;
        nullEndFrame();
    }

    // Answers with the last presented image, not with what has been drawn since. The size must
    // match the one at that present, so after a resize the old size remains the right one to ask
    // for until the next present with pixel recording on.
    bool readBackBuffer(u32* pixels, u32 width, u32 height) override {
        if (!hasPresented_ || !pixels || width != presentedWidth_ || height != presentedHeight_) return false;
        std::memcpy(pixels, presented_.data(), presented_.size() * sizeof(u32));
        return true;
    }

    void setGammaRamp(const GfxGammaRamp& ramp) override {
        nullRecord(NULLCALL_SET_GAMMA);
        gamma_ = ramp;
    }

    u32 createDepthSurface(u32 width, u32 height, GfxFormat format) override {
        u32 id = nextDepthId_++;
        depths_.push_back(NullDepth{id, width, height});
        nullRecord(NULLCALL_CREATE_DEPTH, static_cast<i32>(width), static_cast<i32>(height),
                   static_cast<i32>(format), static_cast<i32>(id));
        return id;
    }

    void destroyDepthSurface(u32 id) override {
        nullRecord(NULLCALL_DESTROY_DEPTH, static_cast<i32>(id));
        depths_.erase(std::remove_if(depths_.begin(), depths_.end(),
                                     [id](const NullDepth& d) { return d.id == id; }),
                      depths_.end());
    }

    void setDepthSurface(u32 id) override {
        depthId_ = id;
        nullRecord(NULLCALL_SET_DEPTH, static_cast<i32>(id));
    }

    void setViewport(const GfxViewport& vp) override {
        NullCall call = {NULLCALL_SET_VIEWPORT, static_cast<i32>(vp.x), static_cast<i32>(vp.y),
                         static_cast<i32>(vp.width), static_cast<i32>(vp.height), 0, 0, vp.minZ, 0, false};
        g_calls.push_back(call);
    }

    void setScissor(const GfxRect& r) override {
        nullRecord(NULLCALL_SET_SCISSOR, r.left, r.top, r.right, r.bottom);
    }

    u32 createTexture(const GfxTexture& t) override {
        // A refused texture uses up no id and leaves no call in the log; the caller sees only the
        // id 0.
        if (g_failNextTexture) {
            g_failNextTexture = false;
            return 0;
        }
        NullTexture n = {};
        n.id = nextTextureId_++;
        n.width = t.width();
        n.height = t.height();
        n.levels = t.GetLevelCount();
        n.usage = t.usage();
        n.format = t.format();
        // Only render targets get colour buffers, all zero at first. For other textures `targets`
        // stays empty, and colourOf relies on that to refuse them.
        if (n.usage & GFXUSAGE_RENDERTARGET) {
            for (u32 l = 0; l < n.levels; ++l)
                n.targets.emplace_back(static_cast<size_t>(levelSize(n.width, l)) * levelSize(n.height, l), 0u);
        }
        n.uploads.resize(n.levels);
        n.uploaded.assign(n.levels, false);
        textures_.push_back(std::move(n));
        NullCall call = {NULLCALL_CREATE_TEXTURE, static_cast<i32>(t.width()), static_cast<i32>(t.height()),
                         static_cast<i32>(t.format()), static_cast<i32>(textures_.back().id), t.usage(), 0, 0, 0, false};
        g_calls.push_back(call);
        return textures_.back().id;
    }

    void destroyTexture(u32 id) override {
        nullRecord(NULLCALL_DESTROY_TEXTURE, static_cast<i32>(id));
        // Drawing falls back to the back buffer, so later clears and draw records do not name a
        // texture that is gone.
        if (targetId_ == id) targetId_ = 0;
        textures_.erase(std::remove_if(textures_.begin(), textures_.end(),
                                       [id](const NullTexture& t) { return t.id == id; }),
                        textures_.end());
    }

    void uploadTexture(u32 id, u32 level, const u8* data, u32 pitch) override {
        // Logged before the checks, so an upload to an unknown id or level still shows up in the
        // calls although no data is kept.
        nullRecord(NULLCALL_UPLOAD_TEXTURE, static_cast<i32>(id), static_cast<i32>(level));
        NullTexture* t = find(id);
        if (!t || level >= t->levels) return;
        // Rows are counted by format, as a block-compressed format stores several pixel rows in
        // one row of data; `data` must hold pitch * rows bytes. Data sent to a render target is
        // kept as an upload too and does not change its colour buffer.
        u32 rows = gfxFormatRows(t->format, levelSize(t->height, level));
        t->uploads[level].assign(data, data + static_cast<size_t>(pitch) * rows);
        t->uploaded[level] = true;
    }

    // The id is not looked up here. With an unknown one, colourOf finds no surface later and a
    // clear changes no colour.
    void setRenderTarget(u32 id, u32 level) override {
        targetId_ = id;
        targetLevel_ = level;
        nullRecord(NULLCALL_SET_TARGET, static_cast<i32>(id), static_cast<i32>(level));
    }

    void stretchRect(u32 sourceId, u32 sourceLevel, const GfxRect& s, u32 destId, u32 destLevel,
                     const GfxRect& d, u32 filter) override {
        NullCall call = {NULLCALL_STRETCH, static_cast<i32>(sourceId), static_cast<i32>(destId), 0, 0, filter, 0, 0, 0, false};
        g_calls.push_back(call);
        if (!(g_recording & NULL_RECORD_PIXELS)) return;
        u32 sw = 0, sh = 0, dw = 0, dh = 0;
        std::vector<u32>* src = colourOf(sourceId, sourceLevel, &sw, &sh);
        std::vector<u32>* dst = colourOf(destId, destLevel, &dw, &dh);
        if (!src || !dst) return;
        const i32 w = d.right - d.left, h = d.bottom - d.top;
        const i32 srcW = s.right - s.left, srcH = s.bottom - s.top;
        if (w <= 0 || h <= 0 || srcW <= 0 || srcH <= 0) return;
        // Rows are read from a copy of the source rectangle when the two are one buffer.
        const u32* from = src->data() + static_cast<size_t>(s.top) * sw + static_cast<size_t>(s.left);
        size_t fromPitch = sw;
        // Copying within one buffer could overwrite source rows before they are read, and memcpy
        // must not overlap. The copy is packed tightly, so from here on the pitch is the
        // rectangle's width and no longer the surface's.
        if (src == dst) {
            scratch_.resize(static_cast<size_t>(srcW) * static_cast<size_t>(srcH));
            for (i32 y = 0; y < srcH; ++y)
                std::memcpy(scratch_.data() + static_cast<size_t>(y) * srcW, from + static_cast<size_t>(y) * fromPitch,
                            static_cast<size_t>(srcW) * sizeof(u32));
            from = scratch_.data();
            fromPitch = static_cast<size_t>(srcW);
        }
        u32* to = dst->data() + static_cast<size_t>(d.top) * dw + static_cast<size_t>(d.left);
        // At equal size no sampling is needed and whole rows are copied.
        if (w == srcW && h == srcH) {
            for (i32 y = 0; y < h; ++y)
                std::memcpy(to + static_cast<size_t>(y) * dw, from + static_cast<size_t>(y) * fromPitch,
                            static_cast<size_t>(w) * sizeof(u32));
            return;
        }
        // Point sampling: destination x takes source x * srcW / w, stepped as a whole part
        // and a remainder instead of divided per pixel.
        columns_.resize(static_cast<size_t>(w));
        nullStepColumns(columns_.data(), w, srcW);
        // Rows step the same way as the columns: sy is y * srcH / h and ry its remainder. Scaling
        // 2 rows to 4 takes source rows 0, 0, 1, 1.
        i32 sy = 0, ry = 0;
        const i32 stepY = srcH / h, restY = srcH % h;
        for (i32 y = 0; y < h; ++y) {
            const u32* row = from + static_cast<size_t>(sy) * fromPitch;
            u32* out = to + static_cast<size_t>(y) * dw;
            for (i32 x = 0; x < w; ++x) out[x] = row[columns_[static_cast<size_t>(x)]];
            sy += stepY;
            ry += restY;
            if (ry >= h) {
                ++sy;
                ry -= h;
            }
        }
    }

    bool readTarget(u32 id, u32 level, u32* pixels, u32 width, u32 height) override {
        u32 w, h;
        if (id == 0) backBufferFresh();
        std::vector<u32>* c = colourOf(id, level, &w, &h);
        // w and h are set only when colourOf finds a surface, so the null test has to come first.
        // The size asked for must be that of the level, not of the whole texture.
        if (!c || w != width || h != height) return false;
        std::memcpy(pixels, c->data(), c->size() * sizeof(u32));
        return true;
    }

    u32 createProgram(const GfxProgram& program, const GfxProgramDesc&, char* errors, u32 size) override {
        if (g_failNextProgram) {
            g_failNextProgram = false;
            // The text is cut to `size` and ends with a zero; a caller without an error buffer
            // learns of the failure from the id 0 alone.
            if (errors && size) std::snprintf(errors, size, "null: program refused for a test");
            return 0;
        }
        NullProgram p;
        p.id = nextProgramId_++;
        p.name = program.name();
        // Copied by value, so the entry does not depend on the caller's program staying alive.
        p.uniforms.assign(program.uniforms(), program.uniforms() + program.uniformCount());
        programs_.push_back(std::move(p));
        nullRecord(NULLCALL_CREATE_PROGRAM, static_cast<i32>(programs_.back().id));
        return programs_.back().id;
    }

    void destroyProgram(u32 id) override {
        nullRecord(NULLCALL_DESTROY_PROGRAM, static_cast<i32>(id));
        programs_.erase(std::remove_if(programs_.begin(), programs_.end(),
                                       [id](const NullProgram& p) { return p.id == id; }),
                        programs_.end());
    }

    // Copies everything the call points to, since the record is read long after the caller's
    // buffers may have changed. When draws are not recorded, only the counter moves and no
    // NULLCALL_DRAW is logged.
    void draw(const GfxDrawCall& c) override {
        ++g_drawsSeen;
        if (!(g_recording & NULL_RECORD_DRAWS)) return;
        NullDraw d = {};
        d.primitive = c.primitive;
        d.primitiveCount = c.primitiveCount;
        d.fvf = c.fvf;
        d.elements.assign(c.elements, c.elements + c.elementCount);
        d.stride = c.stride;
        d.firstVertex = c.firstVertex;
        d.vertexCount = c.vertexCount;
        // Only the vertices in use are copied, so byte 0 of the record is vertex firstVertex;
        // NullDraw::vertex subtracts it again.
        const u8* from = c.vertices + static_cast<size_t>(c.firstVertex) * c.stride;
        d.vertices.assign(from, from + static_cast<size_t>(c.vertexCount) * c.stride);
        if (c.indices) {
            d.indices.resize(c.indexCount);
            // Both index sizes end up as 32 bits, so tests read one type. The values stay as
            // given, with baseVertex stored beside them and not added.
            for (u32 i = 0; i < c.indexCount; ++i) {
                if (c.index32) {
                    std::memcpy(&d.indices[i], static_cast<const u8*>(c.indices) + 4 * static_cast<size_t>(i), 4);
                } else {
                    u16 v;
                    std::memcpy(&v, static_cast<const u8*>(c.indices) + 2 * static_cast<size_t>(i), 2);
                    d.indices[i] = v;
                }
            }
        }
        d.baseVertex = c.baseVertex;
        for (u32 i = 0; i < GFX_MAX_TEXTURE_STAGES; ++i) d.textures[i] = c.textures[i];
        if (c.program) {
            d.program = c.program->name();
            d.uniforms.assign(c.program->uniforms(), c.program->uniforms() + c.program->uniformCount());
            nullSplitProgram(d);
        }
        d.constants.assign(c.constants, c.constants + c.constantBytes);
        std::memcpy(d.renderStates, c.renderStates, sizeof d.renderStates);
        std::memcpy(d.samplerStates, c.samplerStates, sizeof d.samplerStates);
        d.viewport = c.viewport;
        d.scissor = c.scissor;
        d.target = targetId_;
        d.targetLevel = targetLevel_;
        d.inScene = c.inScene;
        g_draws.push_back(std::move(d));
        // Must follow the push_back, as the last index is the number that links this call to its
        // record.
        nullRecord(NULLCALL_DRAW, static_cast<i32>(g_draws.size() - 1));
    }

    const GfxGammaRamp& gamma() const { return gamma_; }
    // The pointer is into the live back buffer, which a present swaps with the presented image and
    // a resize allocates anew, so it should be fetched again after either.
    const u32* colour(u32* w, u32* h) {
        backBufferFresh();
        if (w) *w = width_;
        if (h) *h = height_;
        return colour_.data();
    }
    // w and h must not be null here, unlike in colour(): colourOf writes through them.
    // nullOutputTarget passes its own locals for that reason.
    const u32* target(u32 id, u32 level, u32* w, u32* h) {
        if (id == 0) backBufferFresh();
        std::vector<u32>* c = colourOf(id, level, w, h);
        return c ? c->data() : nullptr;
    }
    const std::vector<u8>* upload(u32 id, u32 level) {
        NullTexture* t = find(id);
        // A level that exists but has had no upload gives null, so tests can tell it from one that
        // received data.
        if (!t || level >= t->levels || !t->uploaded[level]) return nullptr;
        return &t->uploads[level];
    }

private:
    void allocate(u32 width, u32 height) {
        // Old presented pixels must not be copied into the new buffer. presented_ and its size are
        // left alone, so readBackBuffer goes on answering with the last frame shown.
        backStale_ = false;
        width_ = width;
        height_ = height;
        size_t n = static_cast<size_t>(width) * height;
        // Opaque black; the depth below starts at the far end, 1.0, and the stencil at 0.
        colour_.assign(n, 0xFF000000u);
        depth_.reset(n, 1.0f);
        stencil_.reset(n, 0);
    }

    // The pointer goes into textures_, so it holds only until the next texture is created or
    // destroyed.
    NullTexture* find(u32 id) {
        for (NullTexture& t : textures_)
            if (t.id == id) return &t;
        return nullptr;
    }

    // The back buffer holds the last presented frame again (see present).
    void backBufferFresh() {
        if (!backStale_) return;
        backStale_ = false;
        if (presented_.size() == colour_.size()) std::memcpy(colour_.data(), presented_.data(), colour_.size() * sizeof(u32));
    }

    // Every caller but a clear of the whole back buffer reads or keeps its pixels.
    std::vector<u32>* colourOf(u32 id, u32 level, u32* w, u32* h) {
        if (id == 0) {
            backBufferFresh();
            *w = width_;
            *h = height_;
            return &colour_;
        }
        NullTexture* t = find(id);
        if (!t || level >= t->targets.size()) return nullptr;
        *w = levelSize(t->width, level);
        *h = levelSize(t->height, level);
        return &t->targets[level];
    }

    std::vector<u32>* currentColour(u32* w, u32* h) { return colourOf(targetId_, targetLevel_, w, h); }

    u32 width_ = 0, height_ = 0;
    std::vector<u32> colour_;
    NullPlane<f32> depth_;
    NullPlane<u8> stencil_;
    std::vector<u32> presented_;
    u32 presentedWidth_ = 0, presentedHeight_ = 0;
    bool hasPresented_ = false;
    bool backStale_ = false;  // the back buffer's pixels are in presented_
    std::vector<u32> scratch_;
    std::vector<i32> columns_;
    GfxGammaRamp gamma_;
    std::vector<NullDepth> depths_;
    u32 nextDepthId_ = 1;
    u32 depthId_ = 0;
    std::vector<NullTexture> textures_;
    u32 nextTextureId_ = 1;
    u32 targetId_ = 0, targetLevel_ = 0;
    std::vector<NullProgram> programs_;
    u32 nextProgramId_ = 1;
};

// Fixed values, not asked of a real device, so tests see the same capabilities on every machine.
GfxCaps nullDefaultCaps() {
    GfxCaps c = {};
    c.deviceType = GFX_DEVTYPE_HAL;
    c.adapterOrdinal = 0;
    c.caps2 = GFXCAPS2_CANCALIBRATEGAMMA | GFXCAPS2_FULLSCREENGAMMA;
    c.presentationIntervals = 0x80000001u;  // immediate and one
    c.textureCaps = GFXPTEXTURECAPS_POW2 | GFXPTEXTURECAPS_NONPOW2CONDITIONAL;
    c.maxTextureWidth = c.maxTextureHeight = 4096;
    c.maxTextureAspectRatio = 4096;
    c.maxAnisotropy = 16;
    c.maxTextureBlendStages = 8;
    c.maxSimultaneousTextures = 8;
    c.maxActiveLights = 8;
    c.maxUserClipPlanes = 6;
    c.maxVertexBlendMatrices = 4;
    c.maxVertexBlendMatrixIndex = 255;
    c.maxPointSize = 64.0f;
    c.maxPrimitiveCount = 0xFFFFF;
    c.maxVertexIndex = 0xFFFFFF;
    c.maxStreams = 16;
    c.maxStreamStride = 255;
    c.vertexShaderVersion = 0xFFFE0000u | gfxShaderVersion(2, 0);
    c.maxVertexShaderConst = 256;
    c.pixelShaderVersion = 0xFFFF0000u | gfxShaderVersion(2, 0);
    c.numSimultaneousRTs = 1;
    return c;
}

// Keeps no state of its own: the window flag, the call log and the fail flags are globals, so they
// outlast each output and the functions at the end can reach them.
class NullBackend final : public HostBackend {
public:
    const char* name() const override { return "null"; }

    bool openWindow(const char*, i32 width, i32 height) override {
        nullRecord(NULLCALL_OPEN_WINDOW, width, height);
        g_windowOpen = true;
        return true;
    }
    void closeWindow() override {
        nullRecord(NULLCALL_CLOSE_WINDOW);
        g_windowOpen = false;
    }
    void setWindowMode(i32 width, i32 height, bool fullScreen) override {
        nullRecord(NULLCALL_SET_WINDOW_MODE, width, height, fullScreen ? 1 : 0);
    }
    void pumpEvents() override { nullSoundPump(); }  // tests inject messages, key events and input themselves

    void describeAdapter(GfxSystem* system) override {
        static const u32 SIZES[4][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
        static const u32 RATES[3] = {60, 75, 85};
        // Must have room for every size and rate, 4 * 3 = 12. They are filled size by size, so
        // modes[4] is 800 x 600 at 75 Hz.
        GfxDisplayMode modes[12];
        u32 n = 0;
        for (const auto& s : SIZES)
            for (u32 hz : RATES) modes[n++] = GfxDisplayMode{s[0], s[1], hz, GFXFMT_X8R8G8B8};
        system->setModes(modes, n);
        system->setCaps(nullDefaultCaps());
        GfxAdapterIdentifier id = {};
        std::snprintf(id.driver, sizeof id.driver, "orvane_null");
        std::snprintf(id.description, sizeof id.description, "Orvane null graphics device");
        std::snprintf(id.deviceName, sizeof id.deviceName, "null0");
        id.driverVersionHigh = 1;
        system->setIdentifier(id);
        system->setDesktopMode(GfxDisplayMode{640, 480, 60, GFXFMT_X8R8G8B8});
    }

    GfxOutput* createOutput(const GfxPresentParameters& pp) override {
        if (g_failNextOutput) {
            g_failNextOutput = false;
            return nullptr;
        }
        // The caller takes over the object; deleting it logs the destroy call and clears
        // g_current.
        return new NullOutput(pp);
    }

    SoundOutput* createSoundOutput() override { return nullCreateSoundOutput(); }
};

}  // namespace

HostBackend* hostNullBackend() {
    static NullBackend backend;
    return &backend;
}

const std::vector<NullCall>& nullOutputCalls() { return g_calls; }
// The frame offsets go to zero along with the lists, because nullEndFrame erases up to them and
// old ones would reach past the end. The recording choice, the frame hook and the output's pixels
// stay as they are.
void nullOutputClearCalls() {
    g_calls.clear();
    g_draws.clear();
    g_drawsSeen = 0;
    g_frameCall = g_frameDraw = 0;
    g_presents = 0;
}

size_t nullOutputFrameStart() { return g_frameCall; }
u32 nullOutputPresents() { return g_presents; }

void nullOutputSetFrameHook(NullFrameHook hook, void* user) {
    g_frameHook = hook;
    g_frameHookUser = user;
}

// Sees only the calls still kept, at most the earlier frame and the current one, so it is no total
// for a long run; nullOutputPresents gives that for presents.
u32 nullOutputCount(NullCallKind kind) {
    return static_cast<u32>(std::count_if(g_calls.begin(), g_calls.end(),
                                          [kind](const NullCall& c) { return c.kind == kind; }));
}

bool nullOutputActive() { return g_current != nullptr; }

const GfxGammaRamp& nullOutputGammaRamp() {
    if (g_current) return g_current->gamma();
    for (u32 i = 0; i < 256; ++i)
        g_identityRamp.red[i] = g_identityRamp.green[i] = g_identityRamp.blue[i] = static_cast<u16>(i * 257);
    return g_identityRamp;
}

const u32* nullOutputBackBuffer(u32* width, u32* height) {
    if (!g_current) {
        if (width) *width = 0;
        if (height) *height = 0;
        return nullptr;
    }
    return g_current->colour(width, height);
}

bool nullWindowOpen() { return g_windowOpen; }
void nullFailNextOutput() { g_failNextOutput = true; }

void nullFailNextTexture() { g_failNextTexture = true; }
void nullFailNextProgram() { g_failNextProgram = true; }

// Later draws, presents and clears of the log change this list, so a reference or pointer to a
// single record should not be held across them.
const std::vector<NullDraw>& nullDraws() { return g_draws; }
// Replaces the earlier choice and drops unknown bits. It can change in mid-run: with pixels off,
// present leaves the presented image as it was.
void nullOutputRecord(u32 what) { g_recording = what & NULL_RECORD_ALL; }
u32 nullOutputRecording() { return g_recording; }
u32 nullOutputDrawsSeen() { return g_drawsSeen; }

// Id 0 gives the back buffer. When there is no output, or the id and level name no render target,
// the result is null and both sizes are set to 0.
const u32* nullOutputTarget(u32 textureId, u32 level, u32* width, u32* height) {
    u32 w = 0, h = 0;
    const u32* p = g_current ? g_current->target(textureId, level, &w, &h) : nullptr;
    if (width) *width = p ? w : 0;
    if (height) *height = p ? h : 0;
    return p;
}

const std::vector<u8>* nullOutputTextureLevel(u32 textureId, u32 level) {
    return g_current ? g_current->upload(textureId, level) : nullptr;
}

// ---- Draw records ----------------------------------------------------------------------

const GfxUniform* NullDraw::uniform(const char* name) const {
    for (const GfxUniform& u : uniforms)
        if (std::strcmp(u.name, name) == 0) return &u;
    return nullptr;
}

const f32* NullDraw::floats(const char* name) const {
    const GfxUniform* u = uniform(name);
    // The uniform must lie wholly inside the copied constants, so a draw that passed fewer bytes
    // gives null. A sampler is refused as it has no floats to return. The pointer is into this
    // record and lives as long as it does.
    if (!u || u->type == GFXUNIFORM_SAMPLER || u->offset + gfxUniformBytes(*u) > constants.size()) return nullptr;
    return reinterpret_cast<const f32*>(constants.data() + u->offset);
}

// Returns the four bytes as they are, so a float uniform comes back as its bit pattern. A missing
// uniform gives 0, the same as a stored zero; uniform() tells the two apart.
u32 NullDraw::word(const char* name) const {
    const GfxUniform* u = uniform(name);
    if (!u || u->type == GFXUNIFORM_SAMPLER || u->offset + 4 > constants.size()) return 0;
    u32 v;
    std::memcpy(&v, constants.data() + u->offset, 4);
    return v;
}

// `i` counts as in the caller's vertex buffer. With firstVertex 10, vertexCount 4 and a stride of
// 20, vertex 12 starts at byte 40, while 9 and 14 give null. Testing i < firstVertex first keeps
// the subtraction from wrapping.
const u8* NullDraw::vertex(u32 i) const {
    if (i < firstVertex || i - firstVertex >= vertexCount) return nullptr;
    return vertices.data() + static_cast<size_t>(i - firstVertex) * stride;
}

f32 NullDraw::vertexFloat(u32 i, u32 byteOffset) const {
    const u8* v = vertex(i);
    f32 f = 0.0f;
    // All four bytes must fit in the vertex: with a stride of 20 the last offset accepted is 16,
    // and beyond it the result is 0. memcpy is used because the offset need not be aligned for a
    // float.
    if (v && byteOffset + 4 <= stride) std::memcpy(&f, v + byteOffset, 4);
    return f;
}

u32 NullDraw::vertexWord(u32 i, u32 byteOffset) const {
    const u8* v = vertex(i);
    u32 w = 0;
    if (v && byteOffset + 4 <= stride) std::memcpy(&w, v + byteOffset, 4);
    return w;
}
