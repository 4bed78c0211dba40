// Object definitions: the level's table of 1225 rows, read from the prop table file at every
// new level, its built-in creation callbacks, the static models loaded at the level start and
// the developer's key file.
#include "props/prop.h"

#include "core/file.h"
#include "core/mem.h"
#include "core/packfile.h"
#include "core/preload.h"
#include "hud/terminalprop.h"
#include "levels/lvprops.h"
#include "model/ob.h"
#include "platform/win32_log.h"
#include "platform/win32_mesh.h"
#include "props/behaviour.h"
#include "props/door.h"
#include "props/partbreak.h"
#include "props/propfragment.h"

#include <cstdio>
#include <cstring>

namespace {
// The name and modelName of a loaded row point into the table file's own bytes, so they are valid
// only while that memory is.
PropDef s_defs[PROPDEF_COUNT];
// False makes the next propGetDef clear the rows before it hands one out.
bool s_defsReady;
bool s_tableLoaded;   // the rows came from the file this level
}  // namespace

// Null until the rows are first cleared, and again after propDefTableForget.
const PropDef* g_propDefRows;

namespace {

typedef void (*PropCreateFn)(PropRecord*, i32);
// Indexed by the create field of a file row, so the order is part of the file format: an entry
// inserted in the middle would give later indices the wrong callback. Index 0 means no callback.
const PropCreateFn CREATE_CALLBACKS[PROPDEF_CREATE_ENTRIES] = {
    nullptr,                      // 0
    propInstallJolt,              // 1
    doorInstallBehaviour,         // 2
    lv52PropSetup,                // 3
    terminalPropInstall,          // 4
    propInstallSwing,             // 5
    lv72PropSetup,                // 6
    propInstallCloth,             // 7
    propPieceCreate,              // 8
    propInstallSwing2,            // 9
    lv68PropSetup,                // 10
    propInstallJoltEmitter,       // 11
    lv71PropSetup,                // 12
    propInstallJet,               // 13
    propInstallPhysics,           // 14
    lv70PropSetup,                // 15
    lv66PropSetup,                // 16
    lv61PropSetup,                // 17
    lv78PropSetup,                // 18
    propInstallBreakable,         // 19
    propInstallBreakablePhysics,  // 20
    propInstallPartBreak,         // 21
    lv61PropSetup2,               // 22
    lv60PropSetup,                // 23
    propInstallFloater,           // 24
    lv81PropSetup,                // 25
    lv63PropSetup,                // 26
    lv62PropSetup,                // 27
    propInstallHum,               // 28
    lv75PropSetup,                // 29
    lv67PropSetup,                // 30
    lv80PropSetup,                // 31
    propInstallExplosivePhysics,  // 32
    lv77PropSetup,                // 33
    propInstallExplosive,         // 34
};

// Within a row: type at 0, name offset at 4, model name offset at 8, animation at 12, update
// period at 16, flags at 20, create index at 24. Animation and period are 16 bits wide, and the
// two bytes after each are not read.
constexpr u32 PROP_TABLE_ROW_BYTES = 28;
// Inclusive: rows 0 to 943 are considered at the level start, which leaves 281 of the 1225.
constexpr i32 PROP_CREATE_PROPS_LAST = 943;   // the later rows are loaded on first use

// Copied bytewise because the row start comes from the file and need not be aligned. The value is
// taken in the machine's own byte order.
u32 read32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
u16 read16(const u8* p) {
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}

// Always returns false, so a check can log and give up in one statement. Row -1 stands for the
// file as a whole.
bool propTableFail(const char* what, i32 row, u32 value) {
    logPrintf("propLoadDefTable: \"%s\" %s (row %d, %u): the definitions stay static\n", PROP_TABLE_FILE, what, row,
              value);
    return false;
}

// A text offset from byte 8: inside the file with its terminating zero; an empty text is
// no text.
bool propTableText(const u8* base, u32 size, u32 offset, const char** out) {
    // Needs size to be at least 8, which propTableApply checks first; a smaller size would wrap
    // the subtraction. In a file of 100 bytes, offset 91 is the last one accepted.
    if (offset >= size - 8) return false;
    const u8* t = base + 8 + offset;
    if (!std::memchr(t, 0, size - 8 - offset)) return false;
    *out = *t ? reinterpret_cast<const char*>(t) : nullptr;
    return true;
}

// Works in two passes: the first checks every row, the second writes them. A bad row anywhere
// therefore fails the table before any definition has changed.
bool propTableApply(const u8* data, u32 size) {
    if (size < 8) return propTableFail("is shorter than its head", -1, size);
    const u32 first = read32(data + 4);
    // Summed in 64 bits, so a huge first can't wrap round and pass the check. The rows take 1225 *
    // 28 = 34300 bytes; with first = 1000 the file must hold at least 35308.
    const u64 end = 8ull + first + static_cast<u64>(PROPDEF_COUNT) * PROP_TABLE_ROW_BYTES;
    if (end > size) return propTableFail("has rows past its end", -1, first);
    for (i32 i = 0; i < PROPDEF_COUNT; ++i) {
        const u8* row = data + 8 + first + static_cast<u32>(i) * PROP_TABLE_ROW_BYTES;
        const char* name = nullptr;
        const char* model = nullptr;
        if (!propTableText(data, size, read32(row + 4), &name)) return propTableFail("has a name outside", i, read32(row + 4));
        if (!propTableText(data, size, read32(row + 8), &model))
            return propTableFail("has a model name outside", i, read32(row + 8));
        const u32 create = read32(row + 24);
        // The second pass indexes CREATE_CALLBACKS without a check and relies on this one.
        if (create >= static_cast<u32>(PROPDEF_CREATE_ENTRIES)) return propTableFail("has a create index outside", i, create);
    }
    for (i32 i = 0; i < PROPDEF_COUNT; ++i) {
        const u8* row = data + 8 + first + static_cast<u32>(i) * PROP_TABLE_ROW_BYTES;
        PropDef& d = s_defs[i];
        const char* name = nullptr;
        const char* model = nullptr;
        // The results are ignored here because the first pass has already accepted the same
        // offsets.
        propTableText(data, size, read32(row + 4), &name);
        propTableText(data, size, read32(row + 8), &model);
        d.type = read32(row);
        d.model = nullptr;
        d.name = name;
        d.modelName = model;
        d.animation = read16(row + 12);
        d.updatePeriod = read16(row + 16);
        d.skeleton = nullptr;
        d.defFlags = read32(row + 20);
        d.create = CREATE_CALLBACKS[read32(row + 24)];
    }
    return true;
}
}  // namespace

void propDefsClear() {
    std::memset(s_defs, 0, sizeof s_defs);
    // Comes after the zero fill, which would otherwise leave animation at 0 whatever
    // PROPDEF_STATIC is.
    for (PropDef& d : s_defs) d.animation = PROPDEF_STATIC;
    s_defsReady = true;
    g_propDefRows = s_defs;
    s_tableLoaded = false;
}

PropDef* propGetDef(i32 definition) {
    // An index out of range gives null. A valid one gives a row even before any table is loaded:
    // an empty, static one.
    if (definition < 0 || definition >= PROPDEF_COUNT) return nullptr;
    if (!s_defsReady) propDefsClear();
    return &s_defs[definition];
}

bool propDefLoadTableImage(const u8* data, u32 size) {
    // Clearing first drops the old rows even when data is null. propDefsClear also resets
    // s_tableLoaded, so the flag must be set after it.
    propDefsClear();
    s_tableLoaded = data && propTableApply(data, size);
    if (!s_tableLoaded) propDefsClear();
    return s_tableLoaded;
}

// The file lives in level memory as long as the rows point at its texts. A missing or bad
// file leaves every row static, as a level without its data file plays on.
void propLoadDefTable() {
    // Done before the file is looked for, so the early returns below leave static rows and no text
    // pointers from an earlier table.
    propDefsClear();
    if (packfileGetSize(PROP_TABLE_FILE) <= 0) {
        logPrintf("propLoadDefTable: \"%s\" is missing: the definitions stay static\n", PROP_TABLE_FILE);
        return;
    }
    i32 size = 0;
    u8* data = static_cast<u8*>(packfileLoad(PROP_TABLE_FILE, MEM_LEVEL, &size));
    if (!data || size <= 0) return;
    propDefLoadTableImage(data, static_cast<u32>(size));
}

bool propDefTableLoaded() { return s_tableLoaded; }

// Leaves the rows' contents alone, but propGetDef will clear them before use and propCreateProps
// does nothing until a table is loaded again.
void propDefTableForget() {
    s_defsReady = false;
    g_propDefRows = nullptr;
    s_tableLoaded = false;
}

void propCreateProps() {
    if (!s_tableLoaded) return;
    for (i32 i = 0; i <= PROP_CREATE_PROPS_LAST; ++i) {
        PropDef& d = s_defs[i];
        // Skips rows without a model name, rows whose model is already set, and animated ones.
        if (!d.modelName || d.model || d.animation != PROPDEF_STATIC) continue;
        const PreloadRequest* r = preloadFindModel(d.modelName.get());
        // Only a model whose preload has delivered data with a positive result is loaded here; the
        // other rows keep a null model.
        if (!r || !r->data || r->result <= 0) continue;
        d.model = obLoad(d.modelName.get());
        if (d.model) meshCreateForModel(d.model, 0);
    }
}

// Writes one "name=index" line per row; a row without a name still gets its line, as "=12".
void propWriteKeyHeader() {
    static const char* const KEY_FILE = "propsetup/data/prop_key.h";
    constexpr u32 BUFFER = 1000000;
    char* text = static_cast<char*>(memAlloc(BUFFER, MEM_LOCAL));
    u32 at = 0;
    for (i32 i = 0; i < PROPDEF_COUNT && at < BUFFER; ++i) {
        const char* name = s_defs[i].name ? s_defs[i].name.get() : "";
        const int n = std::snprintf(text + at, BUFFER - at, "%s=%d\n", name, i);
        if (n < 0) break;
        // snprintf returns the length it wanted, not what fitted, so the step is capped at the
        // space left. At 999990 with 25 wanted, at becomes 1000000 and the loop ends.
        at += static_cast<u32>(n) < BUFFER - at ? static_cast<u32>(n) : BUFFER - at;
    }
    // An existing key file is kept as "<name>.bak" first.
    const i32 h = fileOpen(KEY_FILE, FILE_MODE_READ);
    if (h >= 0) {
        const i32 size = fileSeek(h, 0, 0);
        fileClose(h);
        if (size >= 1) {
            char bak[FILE_PATH_SIZE];
            std::snprintf(bak, sizeof bak, "%s.bak", KEY_FILE);
            u8* old = static_cast<u8*>(memAlloc(static_cast<u32>(size), MEM_LOCAL));
            const i32 got = fileLoadLoose(KEY_FILE, old, static_cast<u32>(size));
            // Only the bytes really read go into the backup. If the read fails no backup is
            // written, but the new key file still is.
            if (got > 0) fileSaveLoose(bak, old, static_cast<u32>(got));
            memFree(old);
        }
    }
    fileSaveLoose(KEY_FILE, text, at);
    memFree(text);
}
