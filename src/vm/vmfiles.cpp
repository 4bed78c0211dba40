// Script files: the script paks of a level and the loaded-script table over them.
#include "vm/vm.h"

#include "core/packfile.h"
#include "game/game.h"
#include "platform/win32_log.h"
#include "vm/vmint.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps a table, indexed by script id, of the script images found in the opened paks. A reset
// empties it, opens the running level's own pak and the shared one, then walks the open paks,
// builds a file name for each script row and looks up its image. An image enters the table only
// after its header and handler regions pass the check, so an id whose file is missing or refused
// has an empty row.
VmScript g_vmScripts[VM_SCRIPT_ROWS];

namespace {
// The script-name rows of the 18 paks, built once from the shared tables.
VmScriptName s_names[VM_SCRIPT_ROWS];
bool s_namesBuilt;

// A row's index is its script id and a pak's ids run on from firstId, so the returned pointer
// serves as that pak's own table of count rows.
const VmScriptName* namesOf(const VmPakInfo& pak) {
    if (!s_namesBuilt) {
        for (const VmPakInfo& p : VM_PAKS) {
            for (i32 i = 0; i < p.count; ++i) {
                VmScriptName& row = s_names[p.firstId + i];
                row.name = p.names[i];
                row.id = static_cast<u16>(p.firstId + i);
            }
        }
        s_namesBuilt = true;
    }
    return &s_names[pak.firstId];
}
}  // namespace

// The order of the tests matters: the size is known to be at least 8 bytes before code[0] and
// code[1] are read and before length - 2 is formed. A region takes five words, so a 12-word image
// can hold (12 - 2) / 5 = 2. Dividing the length, not multiplying the count, keeps a huge count
// from overflowing.
i32 vmCheckImage(const u32* code, u32 bytes, const char** why) {
    const char* fault = nullptr;
    const u32 length = bytes / 4;
    if (!code) fault = "missing";
    else if (bytes < 8) fault = "shorter than its header";
    else if (bytes % 4) fault = "not a whole number of words";
    else if (code[0] != VM_SCRIPT_MAGIC) fault = "not a script image";
    else if (code[1] > (length - 2) / 5) fault = "handler regions past its end";
    else {
        const VmRegion* regions = reinterpret_cast<const VmRegion*>(code + 2);
        for (u32 i = 0; i < code[1] && !fault; ++i) {
            const VmRegion& r = regions[i];
            if (r.first >= length || r.last >= length || r.handler >= length) fault = "a handler region outside the image";
            else if (r.stackSize > static_cast<u32>(VM_STACK_WORDS)) fault = "a handler stack above 100 words";
        }
    }
    if (why) *why = fault;
    return fault ? 0 : 1;
}

void vmLoadScript(i32 id, const char* fileName) {
    if (id < 1 || id >= VM_SCRIPT_ROWS) return;
    // Cleared first, so that a failed load leaves no earlier image behind.
    g_vmScripts[id] = VmScript{};
    u32* code = static_cast<u32*>(packfileGetMemoryPtr(fileName));
    if (!code) return;
    const i32 size = packfileGetSize(fileName);
    const char* why = nullptr;
    // The sign is tested before the cast, which would turn -1 into a huge length.
    if (size < 0 || !vmCheckImage(code, static_cast<u32>(size), &why)) {
        // A file of another kind is simply not a script; a broken image is worth a line.
        if (size >= 8 && code[0] == VM_SCRIPT_MAGIC) logPrintf("vmLoadScript: %s refused: %s\n", fileName, why);
        return;
    }
    g_vmScripts[id] = VmScript{code, size / 4};
}

void vmLoadScriptFiles(const char* folder, const VmScriptName* table, i32 count) {
    char name[128];
    for (i32 i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "%s%s%s", folder, table[i].name.get(), VM_SCRIPT_SUFFIX);
        vmLoadScript(table[i].id, name);
    }
}

i32 vmPakIsNeeded(const char* name) {
    char own[64];
    std::snprintf(own, sizeof own, "pak/vm/lv%d_raw.pak", g_gameRunningLevel);
    return std::strcmp(name, own) == 0 || std::strcmp(name, VM_SHARED_PAK) == 0 ? 1 : 0;
}

void vmLoadLevelPaks() {
    std::memset(g_vmScripts, 0, sizeof g_vmScripts);
    for (const VmPakInfo& pak : VM_PAKS) {
        if (!vmPakIsNeeded(pak.pak)) continue;
        if (packfileOpen(pak.pak, 1, MEM_LEVEL) == -1) {
            char text[96];
            std::snprintf(text, sizeof text, "vmLoadLevelPaks: cannot open the script pak \"%s\"\n", pak.pak);
            winDebugOutput(text);
            logPrintf("%s", text);
            logFlush();
            std::exit(1);
        }
    }
    // The test here is whether a pak is open, so one opened elsewhere is loaded too.
    for (const VmPakInfo& pak : VM_PAKS)
        if (packfileFindOpen(pak.pak) >= 0) vmLoadScriptFiles(VM_SCRIPT_FOLDER, namesOf(pak), pak.count);
}

i32 vmFindScriptByCode(const u32* code) {
    // Empty rows hold null, so a null argument would otherwise match one of them.
    if (!code) return -1;
    for (i32 i = 0; i < VM_SCRIPT_ROWS; ++i)
        if (g_vmScripts[i].code.get() == code) return i;
    return -1;
}

void vmReset() {
    vmLoadLevelPaks();
    vmResetAll();
}
