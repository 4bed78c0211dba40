// Programs and draws of the GL output: the prelude of every shader, render and sampler
// states turned into GL state, the vertex layout, and the draw itself.
#include "host/sdl/sdl_gl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const VERTEX_PRELUDE = R"(#version 330 core
layout(location = 0) in vec4 in_position;
layout(location = 1) in vec4 in_color0;
layout(location = 2) in vec4 in_color1;
layout(location = 3) in vec4 in_normal;
layout(location = 4) in vec4 in_texcoord0;
layout(location = 5) in vec4 in_texcoord1;
layout(location = 6) in vec4 in_texcoord2;
layout(location = 7) in vec4 in_texcoord3;
layout(location = 8) in vec4 in_blendweight;
layout(location = 9) in vec4 in_blendindices;
uniform vec4 host_target;        // viewport x, y, 1 / width, 1 / height
uniform vec4 host_depth;         // viewport min z, max z
uniform int host_pretransformed; // positions are x, y in pixels, z, rhw
uniform int host_attributes;     // a bit per location above that the vertex layout supplies
uniform int host_colorindices;   // the blend indices come as a colour (bytes reversed)
bool hostPretransformed() { return host_pretransformed != 0; }
bool hostHas(int location) { return ((host_attributes >> location) & 1) != 0; }
ivec4 hostBlendIndices() {
    vec4 b = in_blendindices;
    return host_colorindices != 0 ? ivec4(b.zyxw * 255.0 + 0.5) : ivec4(b + 0.5);
}
// Clip position with depth 0..w into the output's: rows flipped, pixel centres on
// integers, depth into the viewport's range; depth outside 0..w is clipped.
vec4 hostClip(vec4 c) {
    gl_ClipDistance[0] = c.z;
    gl_ClipDistance[1] = c.w - c.z;
    float z = (2.0 * host_depth.x - 1.0) * c.w + 2.0 * (host_depth.y - host_depth.x) * c.z;
    return vec4(c.x + c.w * host_target.z, -c.y + c.w * host_target.w, z, c.w);
}
// A position in target pixels (rows from the top) with its depth and rhw.
vec4 hostFromScreen(vec4 p) {
    float w = p.w != 0.0 ? 1.0 / p.w : 1.0;
    float x = (p.x - host_target.x) * 2.0 * host_target.z - 1.0;
    float y = 1.0 - (p.y - host_target.y) * 2.0 * host_target.w;
    gl_ClipDistance[0] = p.z * w;
    gl_ClipDistance[1] = w - p.z * w;
    return vec4((x + host_target.z) * w, (-y + host_target.w) * w, (2.0 * p.z - 1.0) * w, w);
}
vec4 hostTransform(vec4 position, mat4 modelview, mat4 projection) {
    if (hostPretransformed()) return hostFromScreen(position);
    return hostClip(projection * (modelview * vec4(position.xyz, 1.0)));
}
#line 1
)";

// Alpha is rounded to 0..255 before it is compared, so equality with the integer reference works:
// 0.5 becomes 128 and passes "equal" for a reference of 128. The clamp comes first, so values
// above 1 compare as 255. A shader that writes host_colour without going through hostOutput gets
// no alpha test.
const char* const PIXEL_PRELUDE = R"(#version 330 core
uniform int host_alphatest;   // 0 off, else the comparison (never 1 .. always 8)
uniform float host_alpharef;  // 0..255
uniform vec4 host_tfactor;
uniform int host_textures;    // a bit per texture stage that has a texture bound
layout(location = 0) out vec4 host_colour;
vec4 hostTextureFactor() { return host_tfactor; }
bool hostTextured(int stage) { return ((host_textures >> stage) & 1) != 0; }
void hostOutput(vec4 c) {
    c = clamp(c, 0.0, 1.0);
    if (host_alphatest != 0) {
        float a = floor(c.a * 255.0 + 0.5);
        bool pass = true;
        switch (host_alphatest) {
        case 1: pass = false; break;
        case 2: pass = a < host_alpharef; break;
        case 3: pass = a == host_alpharef; break;
        case 4: pass = a <= host_alpharef; break;
        case 5: pass = a > host_alpharef; break;
        case 6: pass = a != host_alpharef; break;
        case 7: pass = a >= host_alpharef; break;
        default: break;
        }
        if (!pass) discard;
    }
    host_colour = c;
}
#line 1
)";

// The program of draws without one: the diffuse colour, modulated by stage 0's texture.
const char* const OWN_SOURCE = R"(
uniform sampler2D host_tex0;
#ifdef ORVANE_VERTEX
out vec4 v_colour;
out vec2 v_uv;
void main() {
    gl_Position = hostPretransformed() ? hostFromScreen(in_position) : hostClip(vec4(in_position.xyz, 1.0));
    v_colour = in_color0;
    v_uv = in_texcoord0.xy;
}
#else
in vec4 v_colour;
in vec2 v_uv;
void main() {
    vec4 c = v_colour;
    if (hostTextured(0)) c *= texture(host_tex0, v_uv);
    hostOutput(c);
}
#endif
)";

// A factor without a case here becomes GL_ONE.
GLenum glBlendFactor(u32 v) {
    switch (v) {
    case GFXBLEND_ZERO: return GL_ZERO;
    case GFXBLEND_ONE: return GL_ONE;
    case GFXBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case GFXBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case GFXBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case GFXBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case GFXBLEND_DESTALPHA: return GL_DST_ALPHA;
    case GFXBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case GFXBLEND_DESTCOLOR: return GL_DST_COLOR;
    case GFXBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case GFXBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

// A value without a case falls back to addition, the ordinary blend.
GLenum glBlendEquationOf(u32 v) {
    switch (v) {
    case GFXBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case GFXBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case GFXBLENDOP_MIN: return GL_MIN;
    case GFXBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// Serves both the depth and the stencil test; a value without a case passes always.
GLenum glCompare(u32 v) {
    switch (v) {
    case GFXCMP_NEVER: return GL_NEVER;
    case GFXCMP_LESS: return GL_LESS;
    case GFXCMP_EQUAL: return GL_EQUAL;
    case GFXCMP_LESSEQUAL: return GL_LEQUAL;
    case GFXCMP_GREATER: return GL_GREATER;
    case GFXCMP_NOTEQUAL: return GL_NOTEQUAL;
    case GFXCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// The names cross over: GL's plain GL_INCR and GL_DECR stop at the ends of the range, so they
// stand for the SAT operations, and the plain operations need the WRAP forms.
GLenum glStencilOpOf(u32 v) {
    switch (v) {
    case GFXSTENCILOP_ZERO: return GL_ZERO;
    case GFXSTENCILOP_REPLACE: return GL_REPLACE;
    case GFXSTENCILOP_INCRSAT: return GL_INCR;
    case GFXSTENCILOP_DECRSAT: return GL_DECR;
    case GFXSTENCILOP_INVERT: return GL_INVERT;
    case GFXSTENCILOP_INCR: return GL_INCR_WRAP;
    case GFXSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

// GL 3.3 core has no mirror-once mode, so it is treated as clamping to the edge texel. Values
// without a case repeat.
GLenum glAddress(u32 v) {
    switch (v) {
    case GFXTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case GFXTADDRESS_CLAMP: case GFXTADDRESS_MIRRORONCE: return GL_CLAMP_TO_EDGE;
    case GFXTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

// A type without a case is drawn as a triangle list.
GLenum glPrimitive(u32 type) {
    switch (type) {
    case GFXPT_POINTLIST: return GL_POINTS;
    case GFXPT_LINELIST: return GL_LINES;
    case GFXPT_LINESTRIP: return GL_LINE_STRIP;
    case GFXPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case GFXPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

// The attribute location of an element, or -1 for one no shader reads.
GLint attributeLocation(const GfxVertexElement& e) {
    // The numbers must agree with the layout locations in VERTEX_PRELUDE and with the rows of
    // ATTRIBUTE_DEFAULTS. Texture coordinate set 2, for example, goes to location 4 + 2 = 6, and a
    // fifth set has no location and is ignored.
    switch (e.usage) {
    case GFXDECLUSAGE_POSITION: case GFXDECLUSAGE_POSITIONT: return e.usageIndex == 0 ? 0 : -1;
    case GFXDECLUSAGE_COLOR: return e.usageIndex < 2 ? 1 + e.usageIndex : -1;
    case GFXDECLUSAGE_NORMAL: return e.usageIndex == 0 ? 3 : -1;
    case GFXDECLUSAGE_TEXCOORD: return e.usageIndex < 4 ? 4 + e.usageIndex : -1;
    case GFXDECLUSAGE_BLENDWEIGHT: return e.usageIndex == 0 ? 8 : -1;
    case GFXDECLUSAGE_BLENDINDICES: return e.usageIndex == 0 ? 9 : -1;
    default: return -1;
    }
}

// One more than the highest location in VERTEX_PRELUDE; the table below is indexed by location.
// Its first colour is opaque white, so modulating by a missing diffuse colour changes nothing, and
// its blend weight gives everything to the first index.
constexpr GLint ATTRIBUTES = 10;
// What an attribute reads when the layout has none for it.
const f32 ATTRIBUTE_DEFAULTS[ATTRIBUTES][4] = {
    {0, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1},
    {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, 0, 0},
};

// Does nothing without a buffer or with size 0. Longer text is cut to fit, and the result is
// always terminated.
void copyLog(char* out, u32 size, const char* what, const char* log) {
    if (out && size) std::snprintf(out, size, "%s%s", what, log);
}

}  // namespace

const char* sdlGlVertexPrelude() { return VERTEX_PRELUDE; }
const char* sdlGlPixelPrelude() { return PIXEL_PRELUDE; }

// Compiles both stages and links them. On failure it returns 0 with the reason in errors and
// leaves no GL object behind; on success the caller owns the program. It doesn't check the
// context, which is up to the caller.
GLuint SdlGlOutput::linkProgram(const char* vs, const char* ps, char* errors, u32 size) {
    auto compile = [&](GLenum kind, const char* prelude, const char* source, const char* what) -> GLuint {
        GLuint s = glCreateShader(kind);
        // GL joins the two strings, which keeps the prelude's #version at the very start as GLSL
        // demands. The source that follows therefore must not bring a #version of its own.
        const char* parts[2] = {prelude, source};
        glShaderSource(s, 2, parts, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[1536] = {};
            glGetShaderInfoLog(s, sizeof log, nullptr, log);
            copyLog(errors, size, what, log);
            glDeleteShader(s);
            return 0;
        }
        return s;
    };
    GLuint v = compile(GL_VERTEX_SHADER, VERTEX_PRELUDE, vs, "vertex shader: ");
    if (!v) return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, PIXEL_PRELUDE, ps, "pixel shader: ");
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Deleting an attached shader only marks it: GL frees it together with the program, so nobody
    // has to keep the shader names. This holds whether or not the link succeeded.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1536] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        copyLog(errors, size, "link: ", log);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

namespace {

// A uniform that the linked shaders don't use gets location -1, which glUniform calls ignore. That
// is why setUniforms can set these without checking.
void hostUniforms(GlProgram& gp) {
    gp.target = glGetUniformLocation(gp.name, "host_target");
    gp.depth = glGetUniformLocation(gp.name, "host_depth");
    gp.pretransformed = glGetUniformLocation(gp.name, "host_pretransformed");
    gp.alphaTest = glGetUniformLocation(gp.name, "host_alphatest");
    gp.alphaRef = glGetUniformLocation(gp.name, "host_alpharef");
    gp.textureFactor = glGetUniformLocation(gp.name, "host_tfactor");
    gp.attributes = glGetUniformLocation(gp.name, "host_attributes");
    gp.colorIndices = glGetUniformLocation(gp.name, "host_colorindices");
    gp.textures = glGetUniformLocation(gp.name, "host_textures");
}

}  // namespace

// Builds both stages from one source, with ORVANE_VERTEX choosing the vertex half. If it fails,
// own_.name stays 0 and draw() skips the calls that have no program.
void SdlGlOutput::makeOwnProgram() {
    std::string vs = std::string("#define ORVANE_VERTEX 1\n") + OWN_SOURCE;
    std::string ps = std::string("#define ORVANE_PIXEL 1\n") + OWN_SOURCE;
    char log[1024];
    own_.name = linkProgram(vs.c_str(), ps.c_str(), log, sizeof log);
    if (!own_.name) {
        std::fprintf(stderr, "host(sdl): the output's own program fails: %s\n", log);
        return;
    }
    hostUniforms(own_);
    glUseProgram(own_.name);
    glUniform1i(glGetUniformLocation(own_.name, "host_tex0"), 0);
}

// Returns the slot's index + 1, so 0 is free to mean failure. The output keeps its own copy of the
// uniform list, which setUniforms walks at every draw.
u32 SdlGlOutput::createProgram(const GfxProgram& program, const GfxProgramDesc& desc, char* errors, u32 size) {
    if (!live()) {
        copyLog(errors, size, "", "no OpenGL context");
        return 0;
    }
    GlProgram gp;
    gp.name = linkProgram(desc.vertexSource, desc.pixelSource, errors, size);
    if (!gp.name) return 0;
    hostUniforms(gp);
    // glUniform calls act on the program in use, so it has to be current before the samplers are
    // assigned below.
    glUseProgram(gp.name);
    gp.uniforms.assign(program.uniforms(), program.uniforms() + program.uniformCount());
    for (const GfxUniform& u : gp.uniforms) {
        GLint loc = glGetUniformLocation(gp.name, u.name);
        // Stored even when it is -1: locations and uniforms are read by the same index in
        // setUniforms, so they must stay the same length.
        gp.locations.push_back(loc);
        // A sampler's unit is the stage it belongs to and never changes afterwards, so it is set
        // once here and setUniforms skips samplers.
        if (u.type == GFXUNIFORM_SAMPLER && loc >= 0) glUniform1i(loc, u.stage);
    }
    // Freed slots are filled first: after program 2 of 3 is destroyed, the next one gets id 2
    // again. An id kept after its program was destroyed may therefore come to name another
    // program.
    for (size_t i = 0; i < programs_.size(); ++i)
        if (!programs_[i].name) {
            programs_[i] = std::move(gp);
            return static_cast<u32>(i + 1);
        }
    programs_.push_back(std::move(gp));
    return static_cast<u32>(programs_.size());
}

// Unknown and already freed ids are ignored. When the context has been replaced, the GL name
// belonged to the old one and could now denote something else, so only the slot is cleared.
void SdlGlOutput::destroyProgram(u32 id) {
    if (id == 0 || id > programs_.size() || !programs_[id - 1].name) return;
    if (live()) glDeleteProgram(programs_[id - 1].name);
    programs_[id - 1] = GlProgram();
}

// Sets the state afresh for every draw, without comparing it with the previous one. It reads
// currentDepth_ to decide whether depth and stencil can be used at all.
void SdlGlOutput::applyStates(const GfxDrawCall& c) {
    const u32* rs = c.renderStates;
    // Only the rectangle goes to GL here; minZ and maxZ reach the shaders through host_depth
    // instead.
    glViewport(static_cast<GLint>(c.viewport.x), static_cast<GLint>(c.viewport.y),
               static_cast<GLsizei>(c.viewport.width), static_cast<GLsizei>(c.viewport.height));
    // applyScissorBox is handed only the switch, so the draw's box is stored before the call.
    scissor_ = c.scissor;
    applyScissorBox(rs[GFXRS_SCISSORTESTENABLE] != 0);

    if (rs[GFXRS_ALPHABLENDENABLE]) {
        glEnable(GL_BLEND);
        // The same factors and operation apply to colour and alpha; there is no separate alpha
        // blend.
        glBlendFunc(glBlendFactor(rs[GFXRS_SRCBLEND]), glBlendFactor(rs[GFXRS_DESTBLEND]));
        glBlendEquation(glBlendEquationOf(rs[GFXRS_BLENDOP]));
    } else {
        glDisable(GL_BLEND);
    }
    u32 mask = rs[GFXRS_COLORWRITEENABLE];
    // The masks stay in force after the draw, and GL applies them to glClear as well, as it does
    // the depth and stencil masks set further down.
    glColorMask((mask & GFXCOLORWRITE_RED) != 0, (mask & GFXCOLORWRITE_GREEN) != 0,
                (mask & GFXCOLORWRITE_BLUE) != 0, (mask & GFXCOLORWRITE_ALPHA) != 0);

    // Rows run downward in every target and the shaders flip y, so a triangle's winding
    // on the screen is GL's reversed: what looks clockwise is GL's counter-clockwise.
    switch (rs[GFXRS_CULLMODE]) {
    // Clockwise triangles on the screen are the front faces here, so culling the front drops them;
    // the next case keeps the same front and drops the others.
    case GFXCULL_CW:
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glCullFace(GL_FRONT);
        break;
    case GFXCULL_CCW:
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glCullFace(GL_BACK);
        break;
    default: glDisable(GL_CULL_FACE); break;
    }

    // currentDepth_ has three kinds of value: GFX_OUTPUT_NO_DEPTH for none, 0 for the back
    // buffer's own depth, and otherwise an id that is an index into depth_ plus 1.
    const bool depth = currentDepth_ != GFX_OUTPUT_NO_DEPTH;
    if (depth && rs[GFXRS_ZENABLE]) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(glCompare(rs[GFXRS_ZFUNC]));
        glDepthMask(rs[GFXRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    } else {
        // GL writes no depth while the test is off, so ZWRITEENABLE has no effect without ZENABLE.
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    }
    // The back buffer always has stencil bits, a created surface only as D24S8. The order of the
    // tests matters: depth_ is indexed only once the "none" value and 0 are ruled out.
    const bool stencil = depth && (currentDepth_ == 0 || depth_[currentDepth_ - 1].format == GFXFMT_D24S8);
    if (stencil && rs[GFXRS_STENCILENABLE]) {
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(glCompare(rs[GFXRS_STENCILFUNC]), static_cast<GLint>(rs[GFXRS_STENCILREF] & 0xFF),
                      rs[GFXRS_STENCILMASK]);
        glStencilOp(glStencilOpOf(rs[GFXRS_STENCILFAIL]), glStencilOpOf(rs[GFXRS_STENCILZFAIL]),
                    glStencilOpOf(rs[GFXRS_STENCILPASS]));
        glStencilMask(rs[GFXRS_STENCILWRITEMASK]);
    } else {
        glDisable(GL_STENCIL_TEST);
    }
    switch (rs[GFXRS_FILLMODE]) {
    case 1: glPolygonMode(GL_FRONT_AND_BACK, GL_POINT); break;
    case 2: glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); break;
    default: glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); break;
    }
    // The shaders write both clip distances in any case, but GL cuts by them only when enabled.
    // They matter when the viewport's range is narrower than 0..1: with minZ 0.5 and maxZ 1, a
    // depth of -0.2 maps to 0.4, which GL's own clip volume lets through.
    if (rs[GFXRS_CLIPPING]) {
        glEnable(GL_CLIP_DISTANCE0);
        glEnable(GL_CLIP_DISTANCE1);
    } else {
        glDisable(GL_CLIP_DISTANCE0);
        glDisable(GL_CLIP_DISTANCE1);
    }
}

// Filtering and addressing go into a sampler object per stage, which overrides the texture's own
// parameters, so one texture can be used on two stages with different settings.
void SdlGlOutput::bindTextures(const GfxDrawCall& c) {
    for (u32 i = 0; i < GFX_MAX_TEXTURE_STAGES; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        const GlTexture* t = c.textures[i] ? texture(c.textures[i]->backendId()) : nullptr;
        glBindTexture(GL_TEXTURE_2D, t ? t->name : 0);
        // An empty stage keeps its old sampler settings; setUniforms clears the stage's bit, so
        // hostTextured() answers false for it.
        if (!t) continue;
        const u32* ss = c.samplerStates[i];
        GLuint s = samplers_[i];
        glBindSampler(i, s);
        glSamplerParameteri(s, GL_TEXTURE_WRAP_S, static_cast<GLint>(glAddress(ss[GFXSAMP_ADDRESSU])));
        glSamplerParameteri(s, GL_TEXTURE_WRAP_T, static_cast<GLint>(glAddress(ss[GFXSAMP_ADDRESSV])));
        // Filter values above linear are treated as linear too, here and for the mip and
        // magnification filters.
        const bool linearMin = ss[GFXSAMP_MINFILTER] >= GFXTEXF_LINEAR;
        GLint minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
        // Mip levels are used only if the texture has more than one and the mip filter asks for
        // them; otherwise level 0 alone is read. Linear minification with a point mip filter, for
        // example, gives GL_LINEAR_MIPMAP_NEAREST.
        if (t->levels > 1 && ss[GFXSAMP_MIPFILTER] == GFXTEXF_POINT)
            minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else if (t->levels > 1 && ss[GFXSAMP_MIPFILTER] >= GFXTEXF_LINEAR)
            minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, minFilter);
        glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, ss[GFXSAMP_MAGFILTER] >= GFXTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        // The colour is packed as 0xAARRGGBB and GL wants red first: 0x80FF0000 becomes {1, 0, 0,
        // 0.502}.
        u32 b = ss[GFXSAMP_BORDERCOLOR];
        const f32 border[4] = {((b >> 16) & 0xFF) / 255.0f, ((b >> 8) & 0xFF) / 255.0f, (b & 0xFF) / 255.0f,
                               (b >> 24) / 255.0f};
        glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
    }
    // Leaves unit 0 active, so a later glBindTexture that picks no unit doesn't land on the last
    // stage.
    glActiveTexture(GL_TEXTURE0);
}

// Expects p to be the program in use, which draw() sees to just before.
void SdlGlOutput::setUniforms(const GlProgram& p, const GfxDrawCall& c) {
    const GfxViewport& vp = c.viewport;
    // The reciprocals save the shaders a division; an empty viewport sends 0 instead of dividing
    // by zero.
    glUniform4f(p.target, static_cast<f32>(vp.x), static_cast<f32>(vp.y), vp.width ? 1.0f / vp.width : 0.0f,
                vp.height ? 1.0f / vp.height : 0.0f);
    glUniform4f(p.depth, vp.minZ, vp.maxZ, 0.0f, 0.0f);
    bool pretransformed = false, colorIndices = false;
    GLint attributes = 0;
    for (u32 i = 0; i < c.elementCount; ++i) {
        const GfxVertexElement& e = c.elements[i];
        if (e.usage == GFXDECLUSAGE_POSITIONT) pretransformed = true;
        if (e.usage == GFXDECLUSAGE_BLENDINDICES && e.usageIndex == 0 && e.type == GFXDECLTYPE_COLOR) colorIndices = true;
        GLint loc = attributeLocation(e);
        // Builds the bits that hostHas() tests. A layout with position, first colour and first
        // texture coordinates gives 1 + 2 + 16 = 19. Elements whose type has no size don't count.
        if (loc >= 0 && gfxDeclTypeBytes(e.type)) attributes |= 1 << loc;
    }
    glUniform1i(p.pretransformed, pretransformed ? 1 : 0);
    glUniform1i(p.attributes, attributes);
    glUniform1i(p.colorIndices, colorIndices ? 1 : 0);
    const u32* rs = c.renderStates;
    // 0 switches the test off in the shader, so the enable flag and the comparison share one
    // uniform. Values above 8 are held at 8, which passes always.
    glUniform1i(p.alphaTest, rs[GFXRS_ALPHATESTENABLE] ? static_cast<GLint>(std::min<u32>(rs[GFXRS_ALPHAFUNC], 8)) : 0);
    glUniform1f(p.alphaRef, static_cast<f32>(rs[GFXRS_ALPHAREF] & 0xFF));
    u32 tf = rs[GFXRS_TEXTUREFACTOR];
    glUniform4f(p.textureFactor, ((tf >> 16) & 0xFF) / 255.0f, ((tf >> 8) & 0xFF) / 255.0f, (tf & 0xFF) / 255.0f,
                (tf >> 24) / 255.0f);
    GLint bound = 0;
    // Uses the same lookup as bindTextures, so a bit is set exactly when that stage has a GL
    // texture bound.
    for (u32 i = 0; i < GFX_MAX_TEXTURE_STAGES; ++i)
        if (c.textures[i] && texture(c.textures[i]->backendId())) bound |= 1 << i;
    glUniform1i(p.textures, bound);
    for (size_t i = 0; i < p.uniforms.size(); ++i) {
        const GfxUniform& u = p.uniforms[i];
        GLint loc = p.locations[i];
        if (loc < 0 || u.type == GFXUNIFORM_SAMPLER) continue;
        // A uniform that would reach past the end of the constant block is skipped and keeps the
        // value the program last had.
        if (u.offset + gfxUniformBytes(u) > c.constantBytes) continue;
        const u8* v = c.constants + u.offset;
        const GLsizei n = u.count;
        switch (u.type) {
        case GFXUNIFORM_FLOAT: glUniform1fv(loc, n, reinterpret_cast<const f32*>(v)); break;
        case GFXUNIFORM_VEC4: glUniform4fv(loc, n, reinterpret_cast<const f32*>(v)); break;
        // Row-major matrices taken as they are: GLSL's `m * v` is then the row vector v
        // times the matrix, as the callers multiply.
        case GFXUNIFORM_MAT4: glUniformMatrix4fv(loc, n, GL_FALSE, reinterpret_cast<const f32*>(v)); break;
        case GFXUNIFORM_INT: glUniform1iv(loc, n, reinterpret_cast<const GLint*>(v)); break;
        // A packed 0xAARRGGBB colour is spread into a vec4 with red first. memcpy reads it without
        // assuming that the constants are aligned for a u32.
        case GFXUNIFORM_COLOR: {
            u32 w;
            std::memcpy(&w, v, 4);
            glUniform4f(loc, ((w >> 16) & 0xFF) / 255.0f, ((w >> 8) & 0xFF) / 255.0f, (w & 0xFF) / 255.0f,
                        (w >> 24) / 255.0f);
            break;
        }
        default: break;
        }
    }
}

// Uploads only the vertices the draw uses, so firstVertex becomes vertex 0 of the buffer, and
// draw() has to allow for that. Needs vao_ bound, since the attribute pointers are recorded in it.
void SdlGlOutput::setVertexLayout(const GfxDrawCall& c) {
    const u8* first = c.vertices + static_cast<size_t>(c.firstVertex) * c.stride;
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(static_cast<size_t>(c.vertexCount) * c.stride), first,
                 GL_STREAM_DRAW);
    bool used[ATTRIBUTES] = {};
    for (u32 i = 0; i < c.elementCount; ++i) {
        const GfxVertexElement& e = c.elements[i];
        GLint loc = attributeLocation(e);
        // If two elements map to the same location, the first one with a supported type wins.
        if (loc < 0 || used[loc]) continue;
        // With a buffer bound to GL_ARRAY_BUFFER, GL takes this pointer argument as a byte offset
        // into it.
        const void* offset = reinterpret_cast<const void*>(static_cast<uptr>(e.offset));
        const GLsizei stride = static_cast<GLsizei>(c.stride);
        const GLuint l = static_cast<GLuint>(loc);
        switch (e.type) {
        case GFXDECLTYPE_FLOAT1: case GFXDECLTYPE_FLOAT2: case GFXDECLTYPE_FLOAT3: case GFXDECLTYPE_FLOAT4:
            // Relies on the four float types having consecutive values: FLOAT3 - FLOAT1 + 1 gives
            // 3 components.
            glVertexAttribPointer(l, e.type - GFXDECLTYPE_FLOAT1 + 1, GL_FLOAT, GL_FALSE, stride, offset);
            break;
        // GL_BGRA reads the bytes of a little-endian 0xAARRGGBB value into red, green, blue, alpha
        // order; GL accepts it only with normalising on.
        case GFXDECLTYPE_COLOR: glVertexAttribPointer(l, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, offset); break;
        // Not normalised, so an index byte of 3 arrives as 3.0, which hostBlendIndices() rounds
        // back to an integer.
        case GFXDECLTYPE_UBYTE4: glVertexAttribPointer(l, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, offset); break;
        case GFXDECLTYPE_UBYTE4N: glVertexAttribPointer(l, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, offset); break;
        case GFXDECLTYPE_SHORT2: glVertexAttribPointer(l, 2, GL_SHORT, GL_FALSE, stride, offset); break;
        case GFXDECLTYPE_SHORT4: glVertexAttribPointer(l, 4, GL_SHORT, GL_FALSE, stride, offset); break;
        // This continues the element loop, so the location stays unused and gets its default
        // below.
        default: continue;
        }
        glEnableVertexAttribArray(l);
        used[loc] = true;
    }
    for (GLint loc = 0; loc < ATTRIBUTES; ++loc) {
        if (used[loc]) continue;
        // Enabled arrays are remembered by vao_, so one left on by an earlier layout would go on
        // reading the buffer in place of the default.
        glDisableVertexAttribArray(static_cast<GLuint>(loc));
        const f32* d = ATTRIBUTE_DEFAULTS[loc];
        glVertexAttrib4f(static_cast<GLuint>(loc), d[0], d[1], d[2], d[3]);
    }
}

// Binds the target and vao_ first, then sets states, textures, uniforms and vertices. The call is
// dropped without a report if the context was replaced or complete_ is false.
void SdlGlOutput::draw(const GfxDrawCall& c) {
    if (!live() || !complete_) return;
    const GlProgram* p = &own_;
    if (c.program) {
        u32 id = c.program->backendId();
        // A program whose id isn't valid drops the draw; it doesn't fall back to own_, which
        // serves only calls that name no program.
        if (id == 0 || id > programs_.size() || !programs_[id - 1].name) return;
        p = &programs_[id - 1];
    }
    if (!p->name) return;
    bindTarget();
    glBindVertexArray(vao_);
    applyStates(c);
    bindTextures(c);
    glUseProgram(p->name);
    setUniforms(*p, c);
    setVertexLayout(c);
    GLenum mode = glPrimitive(c.primitive);
    if (c.indices) {
        // The element buffer binding is part of the vertex array object, so this has to come after
        // vao_ is bound.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
        const size_t size = c.index32 ? 4 : 2;
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(c.indexCount * size), c.indices, GL_STREAM_DRAW);
        // The buffer starts at firstVertex, so the base is lowered by it. With baseVertex 100 and
        // firstVertex 120, index 25 means source vertex 125, which is at 25 - 20 = 5 in the
        // buffer.
        glDrawElementsBaseVertex(mode, static_cast<GLsizei>(c.indexCount),
                                 c.index32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr,
                                 c.baseVertex - static_cast<GLint>(c.firstVertex));
    } else {
        // Starts at 0 because setVertexLayout has already skipped to firstVertex.
        glDrawArrays(mode, 0, static_cast<GLsizei>(c.vertexCount));
    }
}
