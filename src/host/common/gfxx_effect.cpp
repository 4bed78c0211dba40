// Effects of the extension library: the effect-file parser, parameters (local or shared
// through a pool), techniques and passes, and drawing with them over the device's
// programs and states. The file format is described in host/gfxx.h.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "host/common/gfx_submit.h"
#include "host/gfxx.h"

namespace {

// Builds effects from text and draws with them. The header lines become parameters, techniques and
// passes, the rest is GLSL whose includes are expanded, and each pass is compiled into a device
// program. Setters write into parameter values and raise counters; commit compares those counters,
// copies changed values into one constant block and hands it to the device. Drawing runs Begin,
// BeginPass, CommitChanges after later writes, EndPass and End, or takes the plain path when the
// technique sets no states. Values in a pool, and the write counters, are shared between effects.
constexpr u32 PARAM_NAME_MAX = GFX_UNIFORM_NAME;  // with the terminating zero
// The effect's own text is depth 0, so files can nest eight deep. This also ends the recursion of
// a file that includes itself.
constexpr u32 MAX_INCLUDE_DEPTH = 8;
constexpr u32 MAX_ARRAY = 256;

// The bytes are kept in the form the constant block takes them. For samplers the vector stays
// empty and the texture is used instead.
struct ParamValue {
    std::vector<u8> bytes;
    u32 version = 1;                // counts the writes, so a commit copies only what changed
    GfxUnknown* texture = nullptr;  // samplers: one reference held
};

}  // namespace

// ---- Pools -----------------------------------------------------------------------------

struct PoolSlot {
    // Effects find a slot by this name; declaring it with another type or element count makes the
    // creation of the effect fail.
    std::string name;
    GfxxParameterType type;
    u32 elements;
    ParamValue value;
};

struct GfxxEffectPool::Impl {
    // Held by pointer, because parameters keep the address of a slot's value and the vector moves
    // its elements when it grows.
    std::vector<std::unique_ptr<PoolSlot>> slots;
};

GfxxEffectPool::GfxxEffectPool() : impl_(new Impl) {}
// Frees the shared values. Effects that point at them hold a reference to the pool, so this runs
// after the last of them has let go.
GfxxEffectPool::~GfxxEffectPool() { delete impl_; }
u32 GfxxEffectPool::sharedCount() const { return static_cast<u32>(impl_->slots.size()); }

HResult gfxxCreateEffectPool(GfxxEffectPool** out) {
    if (!out) return HR_GFX_INVALIDCALL;
    *out = new (std::nothrow) GfxxEffectPool();
    return *out ? HR_OK : HR_E_OUTOFMEMORY;
}

// ---- Buffers ---------------------------------------------------------------------------

GfxxBuffer::~GfxxBuffer() { delete[] data_; }

HResult gfxxCreateBuffer(u32 size, GfxxBuffer** out) {
    if (!out) return HR_GFX_INVALIDCALL;
    *out = nullptr;
    GfxxBuffer* b = new (std::nothrow) GfxxBuffer();
    if (!b) return HR_E_OUTOFMEMORY;
    // At least one byte is allocated, so an empty buffer also has a pointer, and the trailing
    // parentheses fill it with zeros.
    b->data_ = new (std::nothrow) u8[size ? size : 1]();
    if (!b->data_) {
        b->Release();
        return HR_E_OUTOFMEMORY;
    }
    b->size_ = size;
    *out = b;
    return HR_OK;
}

// ---- The effect's records ------------------------------------------------------------------

namespace {

// The address of name is given out as the parameter's handle, so a record must stay where it is
// once the effect exists.
struct Param {
    char name[PARAM_NAME_MAX];
    GfxxParameterType type;
    u32 elements;
    u32 stage;       // samplers
    bool shared;
    u32 offset;      // in the constant block
    ParamValue local;
    // For a parameter of its own this points into the same record. Moving or copying the record
    // would leave it aimed at the old place, so it is set after the list has reached its final
    // home.
    ParamValue* value;  // local, or the pool's slot
    // Starts at 0 while a value's version starts at 1, so the first commit copies each value,
    // written or not.
    u32 committed = 0;  // the value's version the constant block holds
    // The size in the constant block: vec4[3] takes 48 bytes and mat4[2] takes 128. A colour is
    // one packed u32, and samplers take no room.
    u32 bytes() const {
        switch (type) {
        case GFXXPT_FLOAT: case GFXXPT_INT: case GFXXPT_COLOR: return 4 * elements;
        case GFXXPT_VEC4: return 16 * elements;
        case GFXXPT_MAT4: return 64 * elements;
        default: return 0;
        }
    }
};

// The record holds one reference to its program but does not count copies of itself; the effect's
// destructor releases it once.
struct Pass {
    char name[PARAM_NAME_MAX];
    std::string vertexFn, pixelFn;
    // Kept in file order and set in that order, so a state named twice ends with the later value.
    std::vector<std::pair<u32, u32>> states;   // render state, value
    struct Sampler { u32 stage, type, value; };
    std::vector<Sampler> samplers;
    GfxProgram* program = nullptr;
};

struct Technique {
    char name[PARAM_NAME_MAX];
    // 0 asks for nothing, and the technique is then not measured against the device's texture
    // count.
    u32 requireTextures = 0;
    std::vector<Pass> passes;
};

// Would cut a longer name short, but the parser passes names that validName has already measured.
void copyName(char* out, const std::string& s) {
    std::snprintf(out, PARAM_NAME_MAX, "%s", s.c_str());
}

// ---- Parsing -------------------------------------------------------------------------------

struct NamedValue { const char* name; u32 value; };

const NamedValue RENDER_STATES[] = {
    {"ZENABLE", GFXRS_ZENABLE}, {"FILLMODE", GFXRS_FILLMODE}, {"SHADEMODE", GFXRS_SHADEMODE},
    {"ZWRITEENABLE", GFXRS_ZWRITEENABLE}, {"ALPHATESTENABLE", GFXRS_ALPHATESTENABLE},
    {"LASTPIXEL", GFXRS_LASTPIXEL}, {"SRCBLEND", GFXRS_SRCBLEND}, {"DESTBLEND", GFXRS_DESTBLEND},
    {"CULLMODE", GFXRS_CULLMODE}, {"ZFUNC", GFXRS_ZFUNC}, {"ALPHAREF", GFXRS_ALPHAREF},
    {"ALPHAFUNC", GFXRS_ALPHAFUNC}, {"DITHERENABLE", GFXRS_DITHERENABLE},
    {"ALPHABLENDENABLE", GFXRS_ALPHABLENDENABLE}, {"FOGENABLE", GFXRS_FOGENABLE},
    {"SPECULARENABLE", GFXRS_SPECULARENABLE}, {"STENCILENABLE", GFXRS_STENCILENABLE},
    {"STENCILFAIL", GFXRS_STENCILFAIL}, {"STENCILZFAIL", GFXRS_STENCILZFAIL},
    {"STENCILPASS", GFXRS_STENCILPASS}, {"STENCILFUNC", GFXRS_STENCILFUNC},
    {"STENCILREF", GFXRS_STENCILREF}, {"STENCILMASK", GFXRS_STENCILMASK},
    {"STENCILWRITEMASK", GFXRS_STENCILWRITEMASK}, {"TEXTUREFACTOR", GFXRS_TEXTUREFACTOR},
    {"WRAP0", GFXRS_WRAP0}, {"WRAP1", GFXRS_WRAP1}, {"WRAP2", GFXRS_WRAP2}, {"WRAP3", GFXRS_WRAP3},
    {"CLIPPING", GFXRS_CLIPPING}, {"LIGHTING", GFXRS_LIGHTING},
    {"COLORWRITEENABLE", GFXRS_COLORWRITEENABLE}, {"BLENDOP", GFXRS_BLENDOP},
    {"SCISSORTESTENABLE", GFXRS_SCISSORTESTENABLE}, {"DEPTHBIAS", GFXRS_DEPTHBIAS},
    {"SLOPESCALEDEPTHBIAS", GFXRS_SLOPESCALEDEPTHBIAS},
};

const NamedValue SAMPLER_STATES[] = {
    {"ADDRESSU", GFXSAMP_ADDRESSU}, {"ADDRESSV", GFXSAMP_ADDRESSV}, {"ADDRESSW", GFXSAMP_ADDRESSW},
    {"BORDERCOLOR", GFXSAMP_BORDERCOLOR}, {"MAGFILTER", GFXSAMP_MAGFILTER},
    {"MINFILTER", GFXSAMP_MINFILTER}, {"MIPFILTER", GFXSAMP_MIPFILTER},
    {"MIPMAPLODBIAS", GFXSAMP_MIPMAPLODBIAS}, {"MAXMIPLEVEL", GFXSAMP_MAXMIPLEVEL},
    {"MAXANISOTROPY", GFXSAMP_MAXANISOTROPY},
};

// Used for the render states that have no table of their own.
const NamedValue BOOL_VALUES[] = {{"FALSE", 0}, {"TRUE", 1}};
const NamedValue BLEND_VALUES[] = {
    {"ZERO", GFXBLEND_ZERO}, {"ONE", GFXBLEND_ONE}, {"SRCCOLOR", GFXBLEND_SRCCOLOR},
    {"INVSRCCOLOR", GFXBLEND_INVSRCCOLOR}, {"SRCALPHA", GFXBLEND_SRCALPHA},
    {"INVSRCALPHA", GFXBLEND_INVSRCALPHA}, {"DESTALPHA", GFXBLEND_DESTALPHA},
    {"INVDESTALPHA", GFXBLEND_INVDESTALPHA}, {"DESTCOLOR", GFXBLEND_DESTCOLOR},
    {"INVDESTCOLOR", GFXBLEND_INVDESTCOLOR}, {"SRCALPHASAT", GFXBLEND_SRCALPHASAT},
};
const NamedValue BLENDOP_VALUES[] = {
    {"ADD", GFXBLENDOP_ADD}, {"SUBTRACT", GFXBLENDOP_SUBTRACT}, {"REVSUBTRACT", GFXBLENDOP_REVSUBTRACT},
    {"MIN", GFXBLENDOP_MIN}, {"MAX", GFXBLENDOP_MAX},
};
const NamedValue CMP_VALUES[] = {
    {"NEVER", GFXCMP_NEVER}, {"LESS", GFXCMP_LESS}, {"EQUAL", GFXCMP_EQUAL},
    {"LESSEQUAL", GFXCMP_LESSEQUAL}, {"GREATER", GFXCMP_GREATER}, {"NOTEQUAL", GFXCMP_NOTEQUAL},
    {"GREATEREQUAL", GFXCMP_GREATEREQUAL}, {"ALWAYS", GFXCMP_ALWAYS},
};
const NamedValue CULL_VALUES[] = {{"NONE", GFXCULL_NONE}, {"CW", GFXCULL_CW}, {"CCW", GFXCULL_CCW}};
const NamedValue STENCILOP_VALUES[] = {
    {"KEEP", GFXSTENCILOP_KEEP}, {"ZERO", GFXSTENCILOP_ZERO}, {"REPLACE", GFXSTENCILOP_REPLACE},
    {"INCRSAT", GFXSTENCILOP_INCRSAT}, {"DECRSAT", GFXSTENCILOP_DECRSAT}, {"INVERT", GFXSTENCILOP_INVERT},
    {"INCR", GFXSTENCILOP_INCR}, {"DECR", GFXSTENCILOP_DECR},
};
const NamedValue ADDRESS_VALUES[] = {
    {"WRAP", GFXTADDRESS_WRAP}, {"MIRROR", GFXTADDRESS_MIRROR}, {"CLAMP", GFXTADDRESS_CLAMP},
    {"BORDER", GFXTADDRESS_BORDER}, {"MIRRORONCE", GFXTADDRESS_MIRRORONCE},
};
const NamedValue FILTER_VALUES[] = {
    {"NONE", GFXTEXF_NONE}, {"POINT", GFXTEXF_POINT}, {"LINEAR", GFXTEXF_LINEAR},
    {"ANISOTROPIC", GFXTEXF_ANISOTROPIC},
};

// Compares the exact spelling, capitals included, and leaves *out alone when nothing matches.
template <size_t N> bool lookup(const NamedValue (&table)[N], const std::string& name, u32* out) {
    for (const NamedValue& v : table)
        if (name == v.name) {
            *out = v.value;
            return true;
        }
    return false;
}

// Base 0 lets the prefix decide: "16" and "0x10" both give 16, while "010" is octal and gives 8.
// The whole word must be used up. "-1" becomes a huge 64-bit value and is refused by the range
// check.
bool parseNumber(const std::string& s, u32* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    unsigned long long v = std::strtoull(s.c_str(), &end, 0);
    if (*end || v > 0xFFFFFFFFull) return false;
    *out = static_cast<u32>(v);
    return true;
}

// A number is taken for any state. A word is looked up in the table that fits the state, because
// the same word can stand for different values: ZERO is a blend factor under SRCBLEND and an
// operation under STENCILPASS.
bool parseStateValue(u32 state, const std::string& s, u32* out) {
    if (parseNumber(s, out)) return true;
    switch (state) {
    case GFXRS_SRCBLEND: case GFXRS_DESTBLEND: return lookup(BLEND_VALUES, s, out);
    case GFXRS_BLENDOP: return lookup(BLENDOP_VALUES, s, out);
    case GFXRS_ZFUNC: case GFXRS_ALPHAFUNC: case GFXRS_STENCILFUNC: return lookup(CMP_VALUES, s, out);
    case GFXRS_CULLMODE: return lookup(CULL_VALUES, s, out);
    case GFXRS_STENCILFAIL: case GFXRS_STENCILZFAIL: case GFXRS_STENCILPASS: return lookup(STENCILOP_VALUES, s, out);
    // States such as FILLMODE end up here too, so beyond TRUE and FALSE they have to be given as
    // numbers.
    default: return lookup(BOOL_VALUES, s, out);
    }
}

bool parseSamplerValue(u32 state, const std::string& s, u32* out) {
    if (parseNumber(s, out)) return true;
    switch (state) {
    case GFXSAMP_ADDRESSU: case GFXSAMP_ADDRESSV: case GFXSAMP_ADDRESSW: return lookup(ADDRESS_VALUES, s, out);
    case GFXSAMP_MAGFILTER: case GFXSAMP_MINFILTER: case GFXSAMP_MIPFILTER: return lookup(FILTER_VALUES, s, out);
    // There is no fallback to TRUE and FALSE here: BORDERCOLOR or MAXANISOTROPY, for example, must
    // be written as a number.
    default: return false;
    }
}

// The carriage return counts as a blank, so files with Windows line ends give the same words.
// Words are split at blanks alone, so the "=" of an initial value has to stand by itself.
std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The names go into the GLSL text as identifiers and into fixed arrays, so they follow the
// identifier rules and leave room for the terminating zero.
bool validName(const std::string& s) {
    if (s.empty() || s.size() >= PARAM_NAME_MAX) return false;
    for (char c : s)
        if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return !(s[0] >= '0' && s[0] <= '9');
}

// The entries of initials match those of params by index, so both lists must grow together.
struct Parsed {
    std::string name;
    std::vector<Param> params;
    std::vector<std::vector<std::string>> initials;  // per parameter, the words after "="
    std::vector<Technique> techniques;
    std::string code;
};

// Returns false so that a parser can report and leave in one statement. Steps that no longer know
// their line pass 0.
bool fail(std::string* error, u32 line, const std::string& what) {
    char head[32];
    std::snprintf(head, sizeof head, "line %u: ", line);
    *error = head + what;
    return false;
}

// Reads one keyword line at a time. A line that belongs to a technique or pass is attached to the
// last one declared, so the order of the lines gives the nesting. A first error ends the parse and
// leaves *out partly filled.
bool parseHeader(const char* text, size_t size, Parsed* out, std::string* error) {
    size_t pos = 0;
    u32 lineNo = 0;
    bool sawGlsl = false;
    while (pos < size) {
        size_t end = pos;
        while (end < size && text[end] != '\n') ++end;
        std::string line(text + pos, end - pos);
        // Steps over the line break, or stops at the end when the last line has none.
        pos = end < size ? end + 1 : end;
        ++lineNo;
        std::vector<std::string> w = splitWords(line);
        // A comment has to start the line; after other words, "//" would count as one more word.
        if (w.empty() || w[0].rfind("//", 0) == 0) continue;
        const std::string& key = w[0];
        if (key == "glsl") {
            // All that follows the keyword's line is taken as it is, so the glsl section has to
            // come last.
            out->code.assign(text + pos, size - pos);
            sawGlsl = true;
            break;
        }
        if (key == "effect") {
            if (w.size() != 2 || !validName(w[1])) return fail(error, lineNo, "effect takes one name");
            out->name = w[1];
        } else if (key == "param") {
            size_t i = 1;
            Param p = {};
            if (i < w.size() && w[i] == "shared") {
                p.shared = true;
                ++i;
            }
            // Both words must be there before the two reads below move past them.
            if (i + 1 >= w.size()) return fail(error, lineNo, "param needs a type and a name");
            const std::string& type = w[i++];
            // A copy, because an array size is cut off it further down.
            std::string name = w[i++];
            p.elements = 1;
            if (type == "sampler") {
                u32 stage = 0;
                // A sampler's texture is kept in the parameter itself and not in a pool, which is
                // why it cannot be shared.
                if (p.shared || i >= w.size() || !parseNumber(w[i], &stage) || stage >= GFX_MAX_TEXTURE_STAGES ||
                    i + 1 != w.size())
                    return fail(error, lineNo, "a sampler takes a stage 0..7 and cannot be shared");
                p.type = GFXXPT_SAMPLER;
                p.stage = stage;
            } else {
                if (type == "float") p.type = GFXXPT_FLOAT;
                else if (type == "vec4") p.type = GFXXPT_VEC4;
                else if (type == "mat4") p.type = GFXXPT_MAT4;
                else if (type == "int") p.type = GFXXPT_INT;
                else if (type == "color") p.type = GFXXPT_COLOR;
                else return fail(error, lineNo, "unknown parameter type '" + type + "'");
                size_t bracket = name.find('[');
                if (bracket != std::string::npos) {
                    u32 n = 0;
                    // For "bones[32]" the bracket is at 5 and the length is 9, so 2 characters
                    // from position 6 are read as the size. The test for "]" comes first: it
                    // guarantees two characters from the bracket on, without which the length
                    // would wrap below zero.
                    if (name.back() != ']' || !parseNumber(name.substr(bracket + 1, name.size() - bracket - 2), &n) ||
                        n == 0 || n > MAX_ARRAY)
                        return fail(error, lineNo, "bad array size in '" + name + "'");
                    p.elements = n;
                    name = name.substr(0, bracket);
                }
            }
            if (!validName(name)) return fail(error, lineNo, "bad parameter name '" + name + "'");
            // Parameters are looked up by name, here and in the pool, so a second one of the same
            // name could not be reached.
            for (const Param& q : out->params)
                if (name == q.name) return fail(error, lineNo, "parameter '" + name + "' declared twice");
            copyName(p.name, name);
            std::vector<std::string> initial;
            if (i < w.size() && p.type != GFXXPT_SAMPLER) {
                if (w[i] != "=") return fail(error, lineNo, "expected '=' after the parameter name");
                initial.assign(w.begin() + static_cast<long>(i) + 1, w.end());
                // Counts single numbers: a mat4[2] takes up to 32, a vec4 up to 4 and a float[3]
                // up to 3. Fewer are allowed, and the rest stay zero.
                u32 most = p.type == GFXXPT_MAT4 ? 16 * p.elements : p.type == GFXXPT_VEC4 ? 4 * p.elements : p.elements;
                if (initial.empty() || initial.size() > most) return fail(error, lineNo, "wrong number of initial values");
            }
            out->params.push_back(p);
            // Added for samplers as well, with an empty list, to keep the two lists in step.
            out->initials.push_back(std::move(initial));
        } else if (key == "technique") {
            if (w.size() != 2 || !validName(w[1])) return fail(error, lineNo, "technique takes one name");
            Technique t;
            copyName(t.name, w[1]);
            out->techniques.push_back(std::move(t));
        } else if (key == "require") {
            u32 n = 0;
            if (out->techniques.empty() || w.size() != 3 || w[1] != "textures" || !parseNumber(w[2], &n))
                return fail(error, lineNo, "require textures N belongs to a technique");
            // The number is kept as written and is compared with the device when the technique is
            // checked.
            out->techniques.back().requireTextures = n;
        } else if (key == "pass") {
            if (out->techniques.empty()) return fail(error, lineNo, "pass outside a technique");
            if (w.size() != 4 || !validName(w[1]) || !validName(w[2]) || !validName(w[3]))
                return fail(error, lineNo, "pass takes a name, a vertex function and a pixel function");
            Pass p;
            copyName(p.name, w[1]);
            p.vertexFn = w[2];
            p.pixelFn = w[3];
            out->techniques.back().passes.push_back(std::move(p));
        } else if (key == "state") {
            u32 state = 0, value = 0;
            if (out->techniques.empty() || out->techniques.back().passes.empty())
                return fail(error, lineNo, "state outside a pass");
            if (w.size() != 3 || !lookup(RENDER_STATES, w[1], &state)) return fail(error, lineNo, "unknown render state");
            // The state is looked up before its value, since it decides which words are valid.
            if (!parseStateValue(state, w[2], &value)) return fail(error, lineNo, "bad value '" + w[2] + "'");
            out->techniques.back().passes.back().states.push_back({state, value});
        } else if (key == "sampler") {
            u32 stage = 0, state = 0, value = 0;
            if (out->techniques.empty() || out->techniques.back().passes.empty())
                return fail(error, lineNo, "sampler outside a pass");
            if (w.size() != 4 || !parseNumber(w[1], &stage) || stage >= GFX_MAX_TEXTURE_STAGES ||
                !lookup(SAMPLER_STATES, w[2], &state))
                return fail(error, lineNo, "sampler takes a stage 0..7, a state and a value");
            if (!parseSamplerValue(state, w[3], &value)) return fail(error, lineNo, "bad value '" + w[3] + "'");
            out->techniques.back().passes.back().samplers.push_back({stage, state, value});
        } else {
            return fail(error, lineNo, "unknown keyword '" + key + "'");
        }
    }
    if (!sawGlsl) return fail(error, lineNo, "no glsl section");
    if (out->name.empty()) return fail(error, 1, "no effect name");
    // The effect starts with technique 0 as its current one and indexes it without a check, so a
    // file without techniques cannot be let through.
    if (out->techniques.empty()) return fail(error, lineNo, "no technique");
    for (const Technique& t : out->techniques)
        if (t.passes.empty()) return fail(error, lineNo, std::string("technique '") + t.name + "' has no pass");
    return true;
}

// Writes four bytes per word from the start of the value. The bytes must already be sized and
// zeroed; words that were not given leave zeros.
bool setInitial(Param& p, const std::vector<std::string>& words, std::string* error) {
    if (words.empty()) return true;
    u8* dst = p.local.bytes.data();
    for (size_t i = 0; i < words.size(); ++i) {
        if (p.type == GFXXPT_INT || p.type == GFXXPT_COLOR) {
            u32 v = 0;
            char* end = nullptr;
            // Read in 64 bits and cut to the low 32, so both -1 and 0xFFFFFFFF give the same bits
            // and a colour with full alpha fits.
            long long s = std::strtoll(words[i].c_str(), &end, 0);
            if (*end) return fail(error, 0, std::string("bad initial value for '") + p.name + "'");
            v = static_cast<u32>(s);
            std::memcpy(dst + 4 * i, &v, 4);
        } else {
            char* end = nullptr;
            f32 f = std::strtof(words[i].c_str(), &end);
            if (*end) return fail(error, 0, std::string("bad initial value for '") + p.name + "'");
            std::memcpy(dst + 4 * i, &f, 4);
        }
    }
    return true;
}

// Replaces `#include "file"` lines with the files the handler gives.
bool expandIncludes(const std::string& code, const void* parent, GfxxInclude* include, u32 depth,
                    std::string* out, std::string* error) {
    size_t pos = 0;
    while (pos < code.size()) {
        size_t end = code.find('\n', pos);
        if (end == std::string::npos) end = code.size();
        std::string line = code.substr(pos, end - pos);
        pos = end < code.size() ? end + 1 : end;
        size_t k = line.find_first_not_of(" \t");
        // The directive counts when it is the first thing on the line after blanks. Other lines
        // are copied and ended with a line break, even the last, so the text that comes next
        // starts on its own line.
        if (k == std::string::npos || line.compare(k, 8, "#include") != 0) {
            *out += line;
            *out += '\n';
            continue;
        }
        // When the first quote is missing, q1 takes over the "not found" value, so one test covers
        // both quotes.
        size_t q0 = line.find('"', k + 8);
        size_t q1 = q0 == std::string::npos ? q0 : line.find('"', q0 + 1);
        if (q1 == std::string::npos) return fail(error, 0, "bad #include line: " + line);
        std::string file = line.substr(q0 + 1, q1 - q0 - 1);
        if (!include) return fail(error, 0, "no include handler for '" + file + "'");
        if (depth >= MAX_INCLUDE_DEPTH) return fail(error, 0, "includes nested too deep at '" + file + "'");
        const void* data = nullptr;
        u32 bytes = 0;
        // An empty file may come without a pointer; a length without data is treated as a failure.
        if (hrFailed(include->Open(GFXXINC_LOCAL, file.c_str(), parent, &data, &bytes)) || (bytes && !data))
            return fail(error, 0, "cannot open include '" + file + "'");
        // The handler's data stays open while the nested includes are expanded, because it is
        // passed to them as their parent.
        std::string text(static_cast<const char*>(data), bytes);
        bool ok = expandIncludes(text, data, include, depth + 1, out, error);
        // Closed before the result is looked at, so a failure further down does not leave the file
        // open.
        include->Close(data);
        if (!ok) return false;
    }
    return true;
}

// A colour is declared as vec4 although its value takes four bytes in the block; the uniform
// records given to the device carry the type that tells the two apart.
const char* glslType(GfxxParameterType t) {
    switch (t) {
    case GFXXPT_FLOAT: return "float";
    case GFXXPT_VEC4: case GFXXPT_COLOR: return "vec4";
    case GFXXPT_MAT4: return "mat4";
    case GFXXPT_INT: return "int";
    default: return "sampler2D";
    }
}

}  // namespace

// ---- The effect ----------------------------------------------------------------------------

struct GfxxEffect::Impl {
    // No reference is taken, so the device has to outlive the effect.
    GfxDevice* device = nullptr;
    GfxxEffectPool* pool = nullptr;  // one reference held
    std::string name;
    std::vector<Param> params;
    std::vector<Technique> techniques;
    // Sized once at creation and laid out by the offsets in params. It keeps the last committed
    // values, which can lag behind the parameters.
    std::vector<u8> block;           // the constant block handed to the device
    bool blockSet = false;           // the device was handed the block
    u32 blockSerial = 0;             // the device's constants serial just after
    u64 blockStamp = 0;              // names the block's content to the device
    // Hands out the stamps: a new one for every content of every effect's block.
    static inline u64 s_stamps = 0;
    // Starts at the first technique of the file, without a check that the device can run it; Begin
    // makes that check.
    u32 current = 0;                 // technique
    // -1 equals no technique index, so the first question works the answer out.
    i64 plainFor = -1;               // the technique `plain` was worked out for
    bool plain = false;              // valid, and no pass of it sets render or sampler states
    // active lasts from Begin to End and inPass from BeginPass to EndPass. lost makes Begin and
    // the plain draws refuse until the device is reset.
    bool active = false, inPass = false, lost = false;
    u32 pass = 0;
    // What Begin saved.
    bool savedStates = false, savedShader = false, savedSamplers = false;
    // State and value as the device had them at Begin, one entry for each state line of the
    // technique's passes.
    std::vector<std::pair<u32, u32>> savedRender;
    std::vector<Pass::Sampler> savedSampler;
    // Holds one reference from Begin until restore, so the program cannot vanish while the effect
    // draws with its own.
    GfxProgram* savedProgram = nullptr;

    // Accepts a handle given out earlier or a plain name. The first loop compares addresses, so a
    // caller that keeps its handles pays for no string comparison; the second compares the text.
    const Param* param(GfxxHandle h) const {
        if (!h) return nullptr;
        for (const Param& p : params)
            if (p.name == h) return &p;
        for (const Param& p : params)
            if (std::strcmp(p.name, h) == 0) return &p;
        return nullptr;
    }
    Param* param(GfxxHandle h) { return const_cast<Param*>(static_cast<const Impl*>(this)->param(h)); }
    // Works like the parameter lookup, but answers with an index, or -1 for null or an unknown
    // name.
    i32 technique(GfxxHandle h) const {
        if (!h) return -1;
        for (size_t i = 0; i < techniques.size(); ++i)
            if (techniques[i].name == h) return static_cast<i32>(i);
        for (size_t i = 0; i < techniques.size(); ++i)
            if (std::strcmp(techniques[i].name, h) == 0) return static_cast<i32>(i);
        return -1;
    }
    // The device's texture count, asked once: every Begin checks its technique against it.
    mutable bool capsRead = false;
    mutable u32 maxTextures = 0;
    bool valid(u32 t) const {
        const Technique& tech = techniques[t];
        if (!capsRead) {
            GfxCaps caps;
            device->GetDeviceCaps(&caps);
            maxTextures = caps.maxSimultaneousTextures;
            capsRead = true;
        }
        // A device that reports no texture count at all is not held to one.
        if (tech.requireTextures && maxTextures && maxTextures < tech.requireTextures) return false;
        // A pass without a program cannot draw, so one such pass rules out the whole technique.
        for (const Pass& p : tech.passes)
            if (!p.program) return false;
        return true;
    }
    // Counts the value writes of every effect (pooled values are shared between effects).
    static inline u32 s_writes = 1;
    // Starts below s_writes, so the first commit takes the full path even if no value was ever
    // set.
    u32 committedWrites = 0;  // s_writes when the block was last brought up to date
    std::vector<u32> samplerParams;  // the indices of the sampler parameters, in order
    // Counts the textures given to sampler parameters (of every effect): while it stands, an
    // effect whose samplers held none still holds none.
    static inline u32 s_samplerSets = 1;
    // Also starts behind its counter, so the samplers are looked through once before the shortcut
    // can apply.
    u32 samplerSetsSeen = 0;
    bool samplersHoldTextures = false;
    // Most commits find nothing written since the last, the device still holding this block and
    // no sampler holding a texture: they leave everything as it is, decided without a call.
    // Two effects taking turns find their own block set again, the device keeping it.
    void commit() {
        if (committedWrites == s_writes && blockSet && samplerSetsSeen == s_samplerSets && !samplersHoldTextures) {
            // A different serial means that other constants were set in between. The content is
            // unchanged, so it goes out under its old stamp.
            if (device->constantsSerial() != blockSerial) {
                device->SetProgramConstantsStamped(block.data(), static_cast<u32>(block.size()), blockStamp);
                blockSerial = device->constantsSerial();
            }
            return;
        }
        commitChanged();
    }
    void commitChanged() {
        // With no value written anywhere since, the block is as it was: only the samplers' textures
        // are bound again (the stage textures may have changed under them).
        if (committedWrites == s_writes && blockSet) {
            if (device->constantsSerial() != blockSerial) {
                // Another block was set since: this one, unchanged, is set again (the device
                // finds it among those it keeps, or copies it).
                device->SetProgramConstantsStamped(block.data(), static_cast<u32>(block.size()), blockStamp);
                blockSerial = device->constantsSerial();
            }
            if (samplerSetsSeen != s_samplerSets) {  // which samplers hold a texture, found again
                samplerSetsSeen = s_samplerSets;
                samplersHoldTextures = false;
                for (u32 i : samplerParams) samplersHoldTextures = samplersHoldTextures || params[i].value->texture;
            }
            if (samplersHoldTextures)
                for (u32 i : samplerParams)
                    if (const Param& p = params[i]; p.value->texture) device->SetTexture(p.stage, p.value->texture);
            return;
        }
        // The full path leaves samplerSetsSeen alone, so the next commit still goes through the
        // branch above once and settles there whether the samplers hold textures.
        committedWrites = s_writes;
        bool changed = false;
        for (Param& p : params) {
            if (p.type == GFXXPT_SAMPLER) {
                if (p.value->texture) device->SetTexture(p.stage, p.value->texture);
                continue;
            }
            // The version belongs to the value and the committed number to this effect. If a
            // pooled value is at version 3 and two effects hold 3 and 2, the second alone copies
            // it.
            if (p.committed == p.value->version) continue;
            std::memcpy(block.data() + p.offset, p.value->bytes.data(), p.bytes());
            p.committed = p.value->version;
            changed = true;
        }
        // The device still holding this block as set last (no other block in between, no
        // parameter changed since) needs no copy of it.
        if (changed) blockStamp = ++s_stamps;
        // The constants serial is compared as well, since a block set by someone else makes a new
        // hand-over necessary even without a change.
        if (!changed && blockSet && device->constantsSerial() == blockSerial) return;
        device->SetProgramConstantsStamped(block.data(), static_cast<u32>(block.size()), blockStamp);
        blockSet = true;
        blockSerial = device->constantsSerial();
    }
    // Puts back what Begin saved, group by group, then clears the lists and flags so that a second
    // call does nothing.
    void restore() {
        if (savedStates)
            for (auto s = savedRender.rbegin(); s != savedRender.rend(); ++s) device->SetRenderState(s->first, s->second);
        if (savedSamplers)
            for (auto s = savedSampler.rbegin(); s != savedSampler.rend(); ++s)
                device->SetSamplerState(s->stage, s->type, s->value);
        if (savedShader) {
            // Handed back to the device before the saved reference is dropped, so the program is
            // still alive at the call.
            device->SetProgram(savedProgram);
            if (savedProgram) savedProgram->Release();
            savedProgram = nullptr;
        }
        savedRender.clear();
        savedSampler.clear();
        savedStates = savedShader = savedSamplers = false;
    }
    HResult setBytes(GfxxHandle h, const void* data, u32 bytes, u32 at = 0) { return setBytes(param(h), data, bytes, at); }
    // A write of the value already held changes nothing: the block keeps its copy.
    HResult setBytes(Param* p, const void* data, u32 bytes, u32 at = 0) {
        if (!p || !data || p->type == GFXXPT_SAMPLER) return HR_GFX_INVALIDCALL;
        // Added in 64 bits, so a large offset and length cannot wrap round to a small sum. at
        // counts bytes from the start of the value.
        if (static_cast<u64>(at) + bytes > p->bytes()) return HR_GFX_INVALIDCALL;
        u8* to = p->value->bytes.data() + at;
        // Compares bits, not numbers: 0.0 over -0.0 counts as a write.
        if (std::memcmp(to, data, bytes) == 0) return HR_OK;
        std::memcpy(to, data, bytes);
        // Both counters are needed: s_writes tells a commit that something changed somewhere, and
        // the version tells it which value. Without the first, the shortcut in commit would leave
        // the new value out.
        ++p->value->version;
        ++s_writes;
        return HR_OK;
    }
};

GfxxEffect::GfxxEffect() : impl_(new Impl) {}

GfxxEffect::~GfxxEffect() {
    // An open Begin is closed first, so the device gets its states back and the saved program is
    // released.
    if (impl_->active) End();
    // Sampler textures are kept in the parameters themselves, so the local values are the ones to
    // release here.
    for (Param& p : impl_->params)
        if (p.local.texture) p.local.texture->Release();
    for (Technique& t : impl_->techniques)
        for (Pass& p : t.passes)
            if (p.program) p.program->Release();
    // Comes after the last use of the parameters, some of which may point into the pool.
    if (impl_->pool) impl_->pool->Release();
    delete impl_;
}

HResult gfxxCreateEffect(GfxDevice* device, const void* data, u32 size, const GfxxMacro* defines,
                         GfxxInclude* include, u32, GfxxEffectPool* pool, GfxxEffect** effect,
                         GfxxBuffer** errors) {
    if (errors) *errors = nullptr;
    if (!effect) return HR_GFX_INVALIDCALL;
    *effect = nullptr;
    std::string error;
    // Passes the error code through and, if the caller wants the text, puts it in a buffer with
    // its terminating zero. If that buffer cannot be made, *errors stays null and the code is
    // still returned.
    auto failWith = [&](HResult hr) {
        if (errors && !error.empty() && hrSucceeded(gfxxCreateBuffer(static_cast<u32>(error.size() + 1), errors)))
            std::memcpy((*errors)->GetBufferPointer(), error.c_str(), error.size() + 1);
        return hr;
    };
    if (!device || !data || size == 0) {
        error = "no device or no effect data";
        return failWith(HR_GFX_INVALIDCALL);
    }
    Parsed parsed;
    if (!parseHeader(static_cast<const char*>(data), size, &parsed, &error)) return failWith(HR_E_FAIL);
    std::string code;
    // Done before the effect object exists, so these early failures have nothing to undo.
    if (!expandIncludes(parsed.code, data, include, 0, &code, &error)) return failWith(HR_E_FAIL);

    GfxxEffect* e = new GfxxEffect();
    GfxxEffect::Impl& im = *e->impl_;
    im.device = device;
    im.name = parsed.name;
    // The reference keeps the slots alive for the parameters that will point at them.
    if (pool) {
        pool->AddRef();
        im.pool = pool;
    }
    // Moved before any value pointer is set. From here on the lists must not grow, since handles
    // and value pointers lead into their elements.
    im.params = std::move(parsed.params);
    im.techniques = std::move(parsed.techniques);
    for (size_t i = 0; i < im.params.size(); ++i)
        if (im.params[i].type == GFXXPT_SAMPLER) im.samplerParams.push_back(static_cast<u32>(i));

    // Values, the constant block's layout, and the shared slots of the pool.
    u32 offset = 0;
    for (size_t i = 0; i < im.params.size(); ++i) {
        Param& p = im.params[i];
        // Sized and zeroed first, because setInitial writes straight into these bytes.
        p.local.bytes.assign(p.bytes(), 0);
        if (!setInitial(p, parsed.initials[i], &error)) {
            // The destructor gives back what was built so far, the pool's reference included.
            e->Release();
            return failWith(HR_E_FAIL);
        }
        p.value = &p.local;
        if (p.type != GFXXPT_SAMPLER) {
            // Values are packed in the order declared, without padding: a float, a vec4 and a mat4
            // get the offsets 0, 4 and 20, and the block is 84 bytes long.
            p.offset = offset;
            offset += p.bytes();
        }
        // Without a pool, a parameter marked shared simply keeps its own value.
        if (!p.shared || !im.pool) continue;
        PoolSlot* slot = nullptr;
        for (auto& s : im.pool->impl()->slots)
            if (s->name == p.name) slot = s.get();
        // The slot's bytes are sized for the type and count of the first declaration, so another
        // layout could not use them.
        if (slot && (slot->type != p.type || slot->elements != p.elements)) {
            error = std::string("shared parameter '") + p.name + "' has another type in the pool";
            e->Release();
            return failWith(HR_E_FAIL);
        }
        if (!slot) {  // the first effect to declare it gives the initial value
            auto s = std::make_unique<PoolSlot>();
            s->name = p.name;
            s->type = p.type;
            s->elements = p.elements;
            // An effect that finds the slot already there keeps its pooled value, and its own
            // initial value has no effect.
            s->value.bytes = p.local.bytes;
            slot = s.get();
            im.pool->impl()->slots.push_back(std::move(s));
        }
        // From here on reads and writes go to the slot, so a value set through one effect is seen
        // by the others that share it.
        p.value = &slot->value;
    }
    im.block.assign(offset, 0);
    im.blockStamp = ++GfxxEffect::Impl::s_stamps;

    // The GLSL of every pass, and its program.
    std::vector<GfxUniform> uniforms;
    // Built from the same list as the GLSL declarations below, so name, type, count and offset
    // agree with the text that is compiled.
    for (const Param& p : im.params) {
        GfxUniform u = {};
        std::snprintf(u.name, sizeof u.name, "%s", p.name);
        // The cast relies on the two enumerations giving the same number to the same type.
        u.type = static_cast<GfxUniformType>(p.type);
        u.stage = static_cast<u8>(p.stage);
        u.count = static_cast<u16>(p.elements);
        u.offset = p.offset;
        uniforms.push_back(u);
    }
    std::string common;
    // The list ends at the first entry without a name. A macro without a definition is defined as
    // empty.
    for (const GfxxMacro* m = defines; m && m->name; ++m)
        common += std::string("#define ") + m->name + " " + (m->definition ? m->definition : "") + "\n";
    for (const Param& p : im.params) {
        common += std::string("uniform ") + glslType(p.type) + " " + p.name;
        // One element gets no brackets, so a parameter declared with [1] is a plain uniform in the
        // GLSL.
        if (p.elements > 1) common += "[" + std::to_string(p.elements) + "]";
        common += ";\n";
    }
    for (Technique& t : im.techniques) {
        for (Pass& pass : t.passes) {
            // Both stages get the same text, and the first define lets the code tell them apart.
            // The pass's function is called from a generated main, so it must be callable without
            // arguments.
            std::string vs = "#define ORVANE_VERTEX 1\n" + common + code + "\nvoid main() { " + pass.vertexFn + "(); }\n";
            std::string ps = "#define ORVANE_PIXEL 1\n" + common + code + "\nvoid main() { " + pass.pixelFn + "(); }\n";
            std::string programName = im.name + "/" + t.name + "/" + pass.name;
            GfxProgramDesc desc = {};
            desc.name = programName.c_str();
            desc.vertexSource = vs.c_str();
            desc.pixelSource = ps.c_str();
            desc.uniforms = uniforms.data();
            desc.uniformCount = static_cast<u32>(uniforms.size());
            desc.constantBytes = offset;
            char log[2048];
            // One pass that does not compile makes the whole effect fail; the log goes into the
            // error text with the names of effect, technique and pass.
            if (hrFailed(device->CreateProgram(desc, &pass.program, log, sizeof log))) {
                error = "effect '" + im.name + "' technique '" + t.name + "' pass '" + pass.name + "': " + log;
                e->Release();
                return failWith(HR_E_FAIL);
            }
        }
    }
    *effect = e;
    return HR_OK;
}

const char* GfxxEffect::name() const { return impl_->name.c_str(); }

HResult GfxxEffect::GetDesc(GfxxEffectDesc* desc) const {
    if (!desc) return HR_GFX_INVALIDCALL;
    desc->name = impl_->name.c_str();
    desc->parameters = static_cast<u32>(impl_->params.size());
    desc->techniques = static_cast<u32>(impl_->techniques.size());
    return HR_OK;
}

// The handle is the address of the stored name, so it can be read as text and lasts as long as the
// effect. Parameters have no members, so a parent is refused.
GfxxHandle GfxxEffect::GetParameter(GfxxHandle parent, u32 index) const {
    if (parent || index >= impl_->params.size()) return nullptr;
    return impl_->params[index].name;
}

GfxxHandle GfxxEffect::GetParameterByName(GfxxHandle parent, const char* name) const {
    if (parent) return nullptr;  // parameters have no members
    const Param* p = impl_->param(name);
    return p ? p->name : nullptr;
}

HResult GfxxEffect::GetParameterDesc(GfxxHandle h, GfxxParameterDesc* desc) const {
    const Param* p = impl_->param(h);
    if (!p || !desc) return HR_GFX_INVALIDCALL;
    desc->name = p->name;
    desc->type = p->type;
    desc->elements = p->elements;
    desc->bytes = p->bytes();
    // Tells whether the value really lies in a pool: a parameter marked shared in an effect
    // created without one reports false.
    desc->shared = p->value != &p->local;
    return HR_OK;
}

GfxxHandle GfxxEffect::GetTechnique(u32 index) const {
    return index < impl_->techniques.size() ? impl_->techniques[index].name : nullptr;
}

GfxxHandle GfxxEffect::GetTechniqueByName(const char* name) const {
    i32 t = impl_->technique(name);
    return t < 0 ? nullptr : impl_->techniques[static_cast<size_t>(t)].name;
}

HResult GfxxEffect::GetTechniqueDesc(GfxxHandle h, GfxxTechniqueDesc* desc) const {
    i32 t = impl_->technique(h);
    if (t < 0 || !desc) return HR_GFX_INVALIDCALL;
    desc->name = impl_->techniques[static_cast<size_t>(t)].name;
    desc->passes = static_cast<u32>(impl_->techniques[static_cast<size_t>(t)].passes.size());
    return HR_OK;
}

// An index past the last pass gives null, which lets a caller walk the passes without asking for
// their number.
GfxxHandle GfxxEffect::GetPass(GfxxHandle technique, u32 index) const {
    i32 t = impl_->technique(technique);
    if (t < 0) return nullptr;
    const Technique& tech = impl_->techniques[static_cast<size_t>(t)];
    return index < tech.passes.size() ? tech.passes[index].name : nullptr;
}

HResult GfxxEffect::GetPassDesc(GfxxHandle pass, GfxxPassDesc* desc) const {
    if (!pass || !desc) return HR_GFX_INVALIDCALL;
    // Compared by address alone, because passes in different techniques may have the same name.
    // The handle must therefore come from GetPass; equal text is not enough.
    for (const Technique& t : impl_->techniques)
        for (const Pass& p : t.passes)
            if (p.name == pass) {
                desc->name = p.name;
                return HR_OK;
            }
    return HR_GFX_INVALIDCALL;
}

HResult GfxxEffect::ValidateTechnique(GfxxHandle h) const {
    i32 t = impl_->technique(h);
    if (t < 0) return HR_GFX_INVALIDCALL;
    // An unknown handle is an invalid call, while a known technique that this device cannot run is
    // a plain failure.
    return impl_->valid(static_cast<u32>(t)) ? HR_OK : HR_E_FAIL;
}

// Starts after the given technique, or at the first when h is null, so feeding each answer back in
// walks through all usable ones. At the end *next is null and the result is HR_FALSE.
HResult GfxxEffect::FindNextValidTechnique(GfxxHandle h, GfxxHandle* next) const {
    if (!next) return HR_GFX_INVALIDCALL;
    *next = nullptr;
    size_t from = 0;
    if (h) {
        i32 t = impl_->technique(h);
        if (t < 0) return HR_GFX_INVALIDCALL;
        from = static_cast<size_t>(t) + 1;
    }
    for (size_t i = from; i < impl_->techniques.size(); ++i)
        if (impl_->valid(static_cast<u32>(i))) {
            *next = impl_->techniques[i].name;
            return HR_OK;
        }
    return HR_FALSE;
}

HResult GfxxEffect::SetTechnique(GfxxHandle h) {
    i32 t = impl_->technique(h);
    // Refused between Begin and End, because the saved states and the pass numbers belong to the
    // technique that Begin saw.
    if (t < 0 || impl_->active) return HR_GFX_INVALIDCALL;
    if (!impl_->valid(static_cast<u32>(t))) return HR_E_FAIL;
    impl_->current = static_cast<u32>(t);
    return HR_OK;
}

GfxxHandle GfxxEffect::GetCurrentTechnique() const { return impl_->techniques[impl_->current].name; }

// ---- Values --------------------------------------------------------------------------------

HResult GfxxEffect::SetValue(GfxxHandle h, const void* data, u32 bytes) { return impl_->setBytes(h, data, bytes); }

// Reads the parameter's value and not the constant block, so a write shows at once, before any
// commit. Fewer bytes than the value has are taken from its start.
HResult GfxxEffect::GetValue(GfxxHandle h, void* data, u32 bytes) const {
    const Param* p = impl_->param(h);
    if (!p || !data || p->type == GFXXPT_SAMPLER || bytes > p->bytes()) return HR_GFX_INVALIDCALL;
    std::memcpy(data, p->value->bytes.data(), bytes);
    return HR_OK;
}

HResult GfxxEffect::SetMatrix(GfxxHandle h, const f32* m) {
    const Param* p = impl_->param(h);
    if (!p || p->type != GFXXPT_MAT4) return HR_GFX_INVALIDCALL;
    // 64 bytes are 16 floats; on an array of matrices this sets the first.
    return impl_->setBytes(const_cast<Param*>(p), m, 64);
}

HResult GfxxEffect::SetMatrixArray(GfxxHandle h, const f32* m, u32 count) {
    const Param* p = impl_->param(h);
    if (!p || p->type != GFXXPT_MAT4 || count > p->elements) return HR_GFX_INVALIDCALL;
    // A count of 0 succeeds without looking at m, which may then be null.
    return count ? impl_->setBytes(const_cast<Param*>(p), m, 64 * count) : HR_OK;
}

HResult GfxxEffect::SetMatrixPointerArray(GfxxHandle h, const f32* const* m, u32 count) {
    const Param* p = impl_->param(h);
    if (!p || p->type != GFXXPT_MAT4 || count > p->elements || (count && !m)) return HR_GFX_INVALIDCALL;
    for (u32 i = 0; i < count; ++i) {
        // Matrix i goes to byte 64 * i, so the third starts at 128. A null entry stops the loop,
        // and the matrices before it stay written.
        HResult hr = impl_->setBytes(const_cast<Param*>(p), m[i], 64, 64 * i);
        if (hrFailed(hr)) return hr;
    }
    return HR_OK;
}

HResult GfxxEffect::GetMatrix(GfxxHandle h, f32* m) const {
    const Param* p = impl_->param(h);
    if (!p || p->type != GFXXPT_MAT4) return HR_GFX_INVALIDCALL;
    return GetValue(h, m, 64);
}

HResult GfxxEffect::SetVector(GfxxHandle h, const f32* v) {
    const Param* p = impl_->param(h);
    if (!p || !v) return HR_GFX_INVALIDCALL;
    // An array of floats takes as many of the four components as it has elements: a float[3] gets
    // 12 bytes, a float[6] its first 16.
    if (p->type == GFXXPT_FLOAT) return impl_->setBytes(const_cast<Param*>(p), v, 4 * (p->elements < 4 ? p->elements : 4));
    if (p->type != GFXXPT_VEC4) return HR_GFX_INVALIDCALL;
    return impl_->setBytes(const_cast<Param*>(p), v, 16);
}

HResult GfxxEffect::SetVectorArray(GfxxHandle h, const f32* v, u32 count) {
    const Param* p = impl_->param(h);
    if (!p || p->type != GFXXPT_VEC4 || count > p->elements) return HR_GFX_INVALIDCALL;
    return count ? impl_->setBytes(const_cast<Param*>(p), v, 16 * count) : HR_OK;
}

HResult GfxxEffect::GetVector(GfxxHandle h, f32* v) const {
    const Param* p = impl_->param(h);
    if (!p || p->type != GFXXPT_VEC4) return HR_GFX_INVALIDCALL;
    return GetValue(h, v, 16);
}

HResult GfxxEffect::SetFloat(GfxxHandle h, f32 value) {
    const Param* p = impl_->param(h);
    if (!p || (p->type != GFXXPT_FLOAT && p->type != GFXXPT_VEC4)) return HR_GFX_INVALIDCALL;
    // On a vec4 this sets the first component and leaves the other three.
    return impl_->setBytes(const_cast<Param*>(p), &value, 4);
}

// Treats vectors and matrices as a flat run of floats: 6 values given to a vec4[2] fill the first
// vector and half of the second.
HResult GfxxEffect::SetFloatArray(GfxxHandle h, const f32* values, u32 count) {
    const Param* p = impl_->param(h);
    if (!p || (p->type != GFXXPT_FLOAT && p->type != GFXXPT_VEC4 && p->type != GFXXPT_MAT4)) return HR_GFX_INVALIDCALL;
    return count ? impl_->setBytes(const_cast<Param*>(p), values, 4 * count) : HR_OK;
}

HResult GfxxEffect::GetFloat(GfxxHandle h, f32* value) const {
    const Param* p = impl_->param(h);
    if (!p || (p->type != GFXXPT_FLOAT && p->type != GFXXPT_VEC4)) return HR_GFX_INVALIDCALL;
    return GetValue(h, value, 4);
}

HResult GfxxEffect::SetInt(GfxxHandle h, i32 value) {
    const Param* p = impl_->param(h);
    if (!p) return HR_GFX_INVALIDCALL;
    // A float parameter needs the number converted, since the bits of an integer would read as
    // another value. Integers and colours take the bits as they are.
    if (p->type == GFXXPT_FLOAT) {
        f32 f = static_cast<f32>(value);
        return impl_->setBytes(const_cast<Param*>(p), &f, 4);
    }
    if (p->type != GFXXPT_INT && p->type != GFXXPT_COLOR) return HR_GFX_INVALIDCALL;
    return impl_->setBytes(const_cast<Param*>(p), &value, 4);
}

// Through SetInt, so a float parameter set to true holds 1.0.
HResult GfxxEffect::SetBool(GfxxHandle h, bool value) { return SetInt(h, value ? 1 : 0); }

HResult GfxxEffect::SetTexture(GfxxHandle h, GfxUnknown* texture) {
    Param* p = impl_->param(h);
    if (!p || p->type != GFXXPT_SAMPLER) return HR_GFX_INVALIDCALL;
    // The new reference is taken before the old one is dropped, so giving the same texture again
    // cannot destroy it in between.
    if (texture) texture->AddRef();
    if (p->local.texture) p->local.texture->Release();
    p->local.texture = texture;
    // Makes the effects look through their samplers again at the next commit. s_writes stays as it
    // is, because the constant block has not changed.
    ++Impl::s_samplerSets;
    return HR_OK;
}

GfxUnknown* GfxxEffect::texture(GfxxHandle h) const {
    const Param* p = impl_->param(h);
    // Returned without an added reference; the parameter keeps the one it holds.
    return p && p->type == GFXXPT_SAMPLER ? p->local.texture : nullptr;
}

// ---- Drawing -------------------------------------------------------------------------------

HResult GfxxEffect::Begin(u32* passes, u32 flags) {
    Impl& im = *impl_;
    // Begin cannot be nested: a second one would overwrite the saved program and add to the saved
    // lists.
    if (im.active || im.lost) return HR_GFX_INVALIDCALL;
    if (!im.valid(im.current)) return HR_E_FAIL;
    const Technique& t = im.techniques[im.current];
    // GFXXFX_DONOTSAVESTATE switches off all three kinds of saving; the other two flags each leave
    // out one kind.
    im.savedStates = (flags & GFXXFX_DONOTSAVESTATE) == 0;
    im.savedShader = im.savedStates && (flags & GFXXFX_DONOTSAVESHADERSTATE) == 0;
    im.savedSamplers = im.savedStates && (flags & GFXXFX_DONOTSAVESAMPLERSTATE) == 0;
    // The states of all passes are saved now, before any pass has set one, so the values are those
    // from outside the effect.
    if (im.savedStates)
        for (const Pass& p : t.passes)
            for (auto& s : p.states) im.savedRender.push_back({s.first, im.device->renderState(s.first)});
    if (im.savedSamplers)
        for (const Pass& p : t.passes)
            for (auto& s : p.samplers)
                im.savedSampler.push_back({s.stage, s.type, im.device->samplerState(s.stage, s.type)});
    // Kept in the order set and put back in reverse (`restore`): the first saved value wins.
    if (im.savedShader) {
        im.savedProgram = im.device->program();
        // Matched by the release in restore.
        if (im.savedProgram) im.savedProgram->AddRef();
    }
    im.active = true;
    im.inPass = false;
    if (passes) *passes = static_cast<u32>(t.passes.size());
    return HR_OK;
}

// Sets the states, the program and the constants of one pass. A failed check leaves the device
// untouched, and a pass must be ended before the next can begin.
HResult GfxxEffect::BeginPass(u32 pass) {
    Impl& im = *impl_;
    if (!im.active || im.inPass) return HR_GFX_INVALIDCALL;
    const Technique& t = im.techniques[im.current];
    if (pass >= t.passes.size()) return HR_GFX_INVALIDCALL;
    const Pass& p = t.passes[pass];
    for (auto& s : p.states) im.device->SetRenderState(s.first, s.second);
    for (auto& s : p.samplers) im.device->SetSamplerState(s.stage, s.type, s.value);
    im.device->SetProgram(p.program);
    // Brings in the values written before this call; later ones, set inside the pass, need
    // CommitChanges.
    im.commit();
    im.inPass = true;
    im.pass = pass;
    return HR_OK;
}

// Setters change the stored values alone, so a draw in the middle of a pass sees new ones after
// this call.
HResult GfxxEffect::CommitChanges() {
    if (!impl_->inPass) return HR_GFX_INVALIDCALL;
    impl_->commit();
    return HR_OK;
}

// Leaves the device as the pass set it. A state that the next pass does not name carries over, and
// End puts the old values back.
HResult GfxxEffect::EndPass() {
    if (!impl_->inPass) return HR_GFX_INVALIDCALL;
    impl_->inPass = false;
    return HR_OK;
}

HResult GfxxEffect::End() {
    Impl& im = *impl_;
    if (!im.active) return HR_GFX_INVALIDCALL;
    // A pass still open is closed along with the effect, so End may be called without EndPass.
    im.inPass = false;
    im.active = false;
    im.restore();
    return HR_OK;
}

bool GfxxEffect::active() const { return impl_->active; }

// Tells whether the technique can be drawn without Begin and End. Inside Begin the answer is no,
// and the remembered result is left alone.
bool GfxxEffect::plainTechnique() {
    Impl& im = *impl_;
    if (im.active || im.lost) return false;
    if (im.plainFor != im.current) {  // the technique's passes and programs do not change
        const Technique& t = im.techniques[im.current];
        // Starts from the device check, and one pass with a state or sampler line is enough to
        // turn it to false.
        im.plain = im.valid(im.current);
        for (const Pass& p : t.passes)
            if (!p.states.empty() || !p.samplers.empty()) im.plain = false;
        im.plainFor = im.current;
    }
    return im.plain;
}

// False means that nothing was drawn and *result was not touched, so the caller has to take the
// ordinary way. True means that the passes were issued, even if a draw failed.
bool GfxxEffect::DrawIndexedPassesPlain(u32 type, i32 baseVertex, u32 startIndex, u32 primitiveCount,
                                        HResult* result) {
    if (!plainTechnique()) return false;
    Impl& im = *impl_;
    HResult hr = HR_OK;
    for (const Pass& p : im.techniques[im.current].passes) {
        im.commit();
        hr = im.device->DrawIndexedPrimitiveWith(p.program, type, baseVertex, startIndex, primitiveCount);
    }
    // Holds the outcome of the last pass; an earlier failure does not stop the loop and is
    // overwritten.
    if (result) *result = hr;
    return true;
}

bool GfxxEffect::DrawPassesPlain(u32 type, u32 start, const u32* primitiveCounts, u32 runs, HResult* result) {
    Impl& im = *impl_;
    // No counts or no runs also give false, as there is nothing to draw this way.
    if (!primitiveCounts || !runs || !plainTechnique()) return false;
    const Technique& t = im.techniques[im.current];
    // Each pass draws with its program while the device keeps the one it holds, which is what
    // End would put back: the draws see what setting, drawing and restoring would show them.
    HResult hr = HR_OK;
    for (const Pass& p : t.passes) {
        im.commit();
        // A single run goes through the inline path; several are handed over in one call, with
        // start as the first vertex and one primitive count for each run.
        hr = runs == 1 ? im.device->DrawPrimitiveWith(p.program, type, start, primitiveCounts[0])
                       : im.device->DrawPrimitiveRunsWith(p.program, type, start, primitiveCounts, runs);
    }
    if (result) *result = hr;
    return true;
}

HResult GfxxEffect::OnLostDevice() {
    // An open effect is ended first, so its saved states and program are given back before new
    // draws are refused.
    if (impl_->active) End();
    impl_->lost = true;
    return HR_OK;
}

HResult GfxxEffect::OnResetDevice() {
    // Parameter values, programs and the chosen technique were kept through the loss, so clearing
    // the flag is all it takes for Begin to accept calls again.
    impl_->lost = false;
    return HR_OK;
}

bool GfxxEffect::lost() const { return impl_->lost; }
