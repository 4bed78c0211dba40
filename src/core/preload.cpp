/*
 * Gathers requests for files, models and textures, and loads them later in passes that report boot
 * progress. Requests live in fixed arrays and are linked into lists sorted by key, which the
 * passes walk from the head. A request stays listed after its pass, so a restart can refill the
 * same blocks and callers can look up the loaded data. Names are kept as pointers and not copied,
 * so they must outlive the request. A second, separate list holds textures that are loaded in a
 * later pass.
 */
#include "core/preload.h"

#include "core/bootprogress.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/packfile.h"
#include "platform/win32_em.h"
#include "platform/win32_log.h"

#include <cstdio>
#include <cstring>

namespace {

// These stand in until real hooks are set, so the passes can call each hook without a null test.
void preloadNoModelCall(const char*) {}
void preloadNoCall() {}

}  // namespace

PreloadHooks preloadHooks = {preloadNoModelCall, preloadNoModelCall, preloadNoModelCall,
                             preloadNoModelCall, preloadNoCall, preloadNoCall};

namespace {

PreloadRequest s_requests[MAX_PRELOAD_REQUESTS];
// Counts slots handed out. Removing a request does not lower it, so it can exceed the length of
// the list.
i32 s_count = 0;
PreloadRequest* s_head = nullptr;

PreloadPass2Request s_pass2[MAX_PRELOAD_PASS2];
i32 s_pass2Count = 0;
PreloadPass2Request* s_pass2Head = nullptr;

bool isModelKind(u16 kind) { return kind == PRELOAD_MODEL || kind == PRELOAD_MODEL_RELOAD; }

// The two model kinds count as one: a model listed under either is not added again under the other
// and keeps its first kind.
bool kindMatches(u16 want, u16 have) { return isModelKind(want) ? isModelKind(have) : want == have; }

// Walks the array and not the list, so the first match is the one in the lowest slot.
PreloadRequest* findByName(u16 kind, const char* name) {
    if (!name) return nullptr;
    for (i32 i = 0; i < s_count; ++i) {
        PreloadRequest* r = &s_requests[i];
        if (kindMatches(kind, r->kind) && kind != PRELOAD_TEXTURE_NUMBER && r->name && std::strcmp(r->name, name) == 0)
            return r;
    }
    return nullptr;
}

// A new request goes in front of those with an equal key. packfileGetDiskPosition gives 0 for all
// names, so requests added as A, B, C are loaded as C, B, A.
void insertByKey(PreloadRequest* r) {
    PreloadRequest** link = &s_head;
    while (*link && (*link)->key < r->key) link = &(*link)->next;
    r->next = *link;
    *link = r;
}

// Slot `count` (memory models first reuse the lowest free slot); null with a log line when full.
PreloadRequest* takeSlot(bool reuseFree) {
    // Slots emptied by preloadRemoveKind are reused for memory models; the other kinds take a new
    // slot.
    if (reuseFree) {
        for (i32 i = 0; i < s_count; ++i)
            if (s_requests[i].kind == PRELOAD_FREE) return &s_requests[i];
    }
    if (s_count >= MAX_PRELOAD_REQUESTS) {
        logPrintf("increase MAX_PRELOAD_REQUESTS (cur max %d)\n", MAX_PRELOAD_REQUESTS);
        return nullptr;
    }
    return &s_requests[s_count++];
}

void add(u16 kind, const char* name, i32 number, void* data, bool reuseFree) {
    if (kind == PRELOAD_TEXTURE_NUMBER) {
        // A repeated request is dropped without a word, and the data pointer of the first one
        // stays.
        if (preloadFindTextureNumber(number)) return;
    } else if (!name || findByName(kind, name)) {
        return;
    }
    PreloadRequest* r = takeSlot(reuseFree);
    if (!r) return;
    *r = PreloadRequest{};
    r->kind = kind;
    r->key = kind == PRELOAD_TEXTURE_NUMBER ? 0 : packfileGetDiskPosition(name);
    r->name = kind == PRELOAD_TEXTURE_NUMBER ? nullptr : name;
    r->number = number;
    // For files and models, null asks for a new block and a pointer names the block to fill; for
    // textures it is the target handed to the loader.
    r->data = data;
    insertByKey(r);
}

// Repeats are not filtered out. Target and result are stored as pointers and used when
// preloadPass2Exec runs, so they must still be valid then.
void addPass2(u16 kind, i32 key, const char* name, void* target, i32* result) {
    if (s_pass2Count >= MAX_PRELOAD_PASS2) {
        logPrintf("increase MAX_PRELOAD_PASS2 (cur max %d)\n", MAX_PRELOAD_PASS2);
        return;
    }
    PreloadPass2Request* r = &s_pass2[s_pass2Count++];
    *r = PreloadPass2Request{kind, key, name, target, result, nullptr};
    // Lower keys come first and a newcomer goes ahead of its equals: numbers 5, 2, 5 end up as 2,
    // 5, 5 with the later 5 in front.
    PreloadPass2Request** link = &s_pass2Head;
    while (*link && (*link)->key < key) link = &(*link)->next;
    r->next = *link;
    *link = r;
}

// A data file into `period`: a fresh block, or the block of before refilled. A file that
// has grown past the block this list loaded for it gets a fresh block of its new size.
void loadData(PreloadRequest* r, const char* path, MemPeriod period) {
    fileNoteAccess(path, 0);
    // The first load records the size in the result, or -1 on failure. As data is then still null,
    // the next pass tries again.
    if (!r->data) {
        r->data = packfileLoad(path, period, &r->result);
        return;
    }
    const i32 size = packfileGetSize(path);
    // If the file is gone or empty, the old block and its recorded size stay as they were.
    if (size <= 0) return;
    // A result above 0 is the size recorded for a block loaded here: 1000 bytes growing to 1200
    // needs a new block, and the old one is not freed. For a block given by the caller there is no
    // recorded size, so that block must have room for the whole file.
    if (r->result > 0 && size > r->result) {
        logPrintf("preload: %s grew from %d to %d bytes; read into a new block\n", path, r->result, size);
        r->data = packfileLoad(path, period, &r->result);
        return;
    }
    packfileRead(path, r->data, static_cast<u32>(size));
    // The recorded size follows the file down as well: after 1000 then 800 bytes, a file of 900
    // counts as grown and gets a new block.
    if (r->result > 0) r->result = size;
}

}  // namespace

// "chars/bob" becomes "assets/q7/models/chars/bob/win32/output/bob.raw": the last part of the name
// is also the file name.
bool preloadModelPath(const char* modelName, char* out, u32 outSize) {
    const char* slash = std::strrchr(modelName, '/');
    const char* last = slash ? slash + 1 : modelName;
    int n = std::snprintf(out, outSize, "assets/q7/models/%s/win32/output/%s.raw", modelName, last);
    // snprintf returns the length it wanted to write. A length equal to outSize leaves no room for
    // the NUL, so it counts as cut off.
    return n >= 0 && static_cast<u32>(n) < outSize;
}

// ---- Registration -------------------------------------------------------------------------

void preloadAddFile(const char* name, void* data) { add(PRELOAD_FILE, name, 0, data, false); }
void preloadAddModel(const char* modelName, void* data) { add(PRELOAD_MODEL, modelName, 0, data, false); }
void preloadAddTexture(const char* name, void* target) { add(PRELOAD_TEXTURE, name, 0, target, false); }
void preloadAddTextureNumber(i32 number, void* target) { add(PRELOAD_TEXTURE_NUMBER, nullptr, number, target, false); }
void preloadAddLocalFile(const char* name, void* data) { add(PRELOAD_LOCAL_FILE, name, 0, data, false); }
// preloadExec passes over this kind; preloadRestartExec loads it.
void preloadAddModelReload(const char* modelName, void* data) { add(PRELOAD_MODEL_RELOAD, modelName, 0, data, false); }
// Takes no data pointer: preloadResolveMemoryModels fills it in from an open memory pak.
void preloadAddMemoryModel(const char* modelName) { add(PRELOAD_MEMORY_MODEL, modelName, 0, nullptr, true); }

PreloadRequest* preloadFindFile(const char* name) { return findByName(PRELOAD_FILE, name); }
// Also finds a model that was added for reload.
PreloadRequest* preloadFindModel(const char* modelName) { return findByName(PRELOAD_MODEL, modelName); }
PreloadRequest* preloadFindTexture(const char* name) { return findByName(PRELOAD_TEXTURE, name); }
PreloadRequest* preloadFindLocalFile(const char* name) { return findByName(PRELOAD_LOCAL_FILE, name); }
PreloadRequest* preloadFindMemoryModel(const char* modelName) { return findByName(PRELOAD_MEMORY_MODEL, modelName); }

PreloadRequest* preloadFindTextureNumber(i32 number) {
    for (i32 i = 0; i < s_count; ++i)
        if (s_requests[i].kind == PRELOAD_TEXTURE_NUMBER && s_requests[i].number == number) return &s_requests[i];
    return nullptr;
}

// The number serves both as sort key and as the texture to load.
void preloadAddTextureId(i32 number, void* target, i32* result) {
    addPass2(PRELOAD_TEXTURE_NUMBER, number, nullptr, target, result);
}

// The key of 0 puts named textures ahead of all positive numbers.
void preloadAddTextureFilePass2(const char* name, void* target, i32* result) {
    addPass2(PRELOAD_TEXTURE, 0, name, target, result);
}

// ---- Passes -------------------------------------------------------------------------------

void preloadExec() {
    bootProgressSetPhase(1);
    bootProgressSet(0.0f);
    bootProgressEnable(1);
    i32 done = 0;
    char path[FILE_PATH_SIZE];
    for (PreloadRequest* r = s_head; r; r = r->next) {
        switch (r->kind) {
        case PRELOAD_FILE: loadData(r, r->name, MEM_LEVEL); break;
        case PRELOAD_LOCAL_FILE: loadData(r, r->name, MEM_LOCAL); break;
        case PRELOAD_MODEL:
            // A path that does not fit the buffer is handled like a missing model.
            if (preloadModelPath(r->name, path, sizeof path)) {
                loadData(r, path, MEM_LEVEL);
            } else {
                r->result = -1;
            }
            if (r->result == -1) {
                r->flags |= PRELOAD_FLAG_MISSING;
            } else {
                preloadHooks.modelLoaded(r->name);
            }
            break;
        case PRELOAD_TEXTURE:
            fileNoteAccess(r->name, 0);
            emLoadTextureFile(r->name, r->data, &r->result);
            break;
        case PRELOAD_TEXTURE_NUMBER: emLoadTextureDds(r->number, r->data, &r->result); break;
        default: break;  // kinds 6 and 7 have passes of their own
        }
        ++done;
        // Requests that were removed still count in s_count: with 8 listed out of 10 slots the
        // loop ends at 0.8, and the call after it brings the bar to 1.
        bootProgressSet(static_cast<f32>(done) / static_cast<f32>(s_count));
    }
    bootProgressSet(1.0f);
    bootProgressEnable(0);
}

void preloadPass2Exec() {
    bootProgressSetPhase(4);
    bootProgressSet(0.0f);
    bootProgressEnable(1);
    i32 done = 0;
    for (PreloadPass2Request* r = s_pass2Head; r; r = r->next) {
        if (r->kind == PRELOAD_TEXTURE_NUMBER) {
            // The key holds the texture number here.
            emLoadTextureDds(r->key, r->target, r->result);
        } else {
            fileNoteAccess(r->name, 0);
            emLoadTextureFile(r->name, r->target, r->result);
        }
        ++done;
        bootProgressSet(static_cast<f32>(done) / static_cast<f32>(s_pass2Count));
    }
    bootProgressSet(1.0f);
    bootProgressEnable(0);
}

void preloadRestartExec() {
    bootProgressBeginSequence(1);
    bootProgressSetPhase(1);
    bootProgressSet(0.0f);
    bootProgressEnable(1);
    preloadHooks.musicPause();
    // Counted beforehand, because the progress fraction covers just the reload requests and not
    // the whole list.
    i32 n = 0;
    for (PreloadRequest* r = s_head; r; r = r->next)
        if (r->kind == PRELOAD_MODEL_RELOAD) ++n;
    i32 done = 0;
    char path[FILE_PATH_SIZE];
    for (PreloadRequest* r = s_head; r; r = r->next) {
        if (r->kind != PRELOAD_MODEL_RELOAD) continue;
        // Runs before the block is overwritten. Since a grown file moves to a new block, users of
        // the model must take the data pointer afresh after the reload.
        preloadHooks.modelBeforeReload(r->name);
        if (preloadModelPath(r->name, path, sizeof path)) loadData(r, path, MEM_LEVEL);
        // Called even when the path did not fit and nothing was read.
        preloadHooks.modelReloaded(r->name);
        ++done;
        bootProgressSet(static_cast<f32>(done) / static_cast<f32>(n));
    }
    bootProgressSet(1.0f);
    bootProgressEnable(0);
    // Pairs with the pause above; a return added in between would leave the music paused.
    preloadHooks.musicResume();
}

void preloadResolveMemoryModels() {
    for (PreloadRequest* r = s_head; r; r = r->next) {
        if (r->kind != PRELOAD_MEMORY_MODEL) continue;
        // Needs the memory paks to be open. The pointer leads into the pak's image and is null
        // when the model is not there, is compressed or is not suitably aligned; the hook is
        // called in each case.
        r->data = packfileGetMemoryPtr(r->name);
        preloadHooks.memoryModelFound(r->name);
    }
}

// ---- List upkeep --------------------------------------------------------------------------

void preloadRemoveKind(u16 kind) {
    // Matches the exact kind, so removing PRELOAD_MODEL keeps the reload requests. Loaded blocks
    // are not freed.
    PreloadRequest** link = &s_head;
    while (*link) {
        PreloadRequest* r = *link;
        if (r->kind == kind) {
            *link = r->next;
            *r = PreloadRequest{};
        } else {
            // The link moves on only past a kept request; after a removal it already points at the
            // next one.
            link = &r->next;
        }
    }
}

void preloadForEach(PreloadForEachFn fn) {
    if (!fn) return;
    for (PreloadRequest* r = s_head; r;) {
        // Saved before the call, so fn may remove the request it was given, but not the one after
        // it.
        PreloadRequest* next = r->next;
        fn(r->kind, r);
        r = next;
    }
}

// Forgets the requests without freeing the data they point to.
void preloadReset() {
    for (PreloadRequest& r : s_requests) r = PreloadRequest{};
    s_count = 0;
    s_head = nullptr;
    preloadPass2Clear();
}

// The old entries need no wiping, as addPass2 overwrites a whole entry when it takes one.
void preloadPass2Clear() {
    s_pass2Count = 0;
    s_pass2Head = nullptr;
}

i32 preloadGetCount() { return s_count; }
i32 preloadGetPass2Count() { return s_pass2Count; }
PreloadRequest* preloadGetHead() { return s_head; }
PreloadPass2Request* preloadGetPass2Head() { return s_pass2Head; }
