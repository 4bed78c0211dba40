// The cutscene's information file csinfo.txt, the cutscene pak and the stream pak, the
// model table, the preload names and the flow-row helpers.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "anim/anim.h"
#include "core/mem.h"
#include "core/packfile.h"
#include "core/preload.h"
#include "cutscene/csactor.h"
#include "cutscene/csanim.h"
#include "cutscene/cscamera.h"
#include "cutscene/cutscene.h"
#include "game/game.h"
#include "platform/win32_log.h"

namespace {
CsInfo s_info;
// Set by csinfoCurrent once s_info is filled and cleared by csinfoForget and csinfoClosePaks;
// while it is set the file is not read again.
i32 s_infoLoaded;
CsModelEntry s_models[CS_MAX_MODELS];
i32 s_modelCount;
// Actors hold pointers into this array, and several ANIM lines for the same character share one
// element.
CsModelActor s_modelActors[CS_MAX_MODELS];
i32 s_modelActorCount;
char s_preload[CS_PRELOAD_NAMES][CS_NAME_SIZE];
i32 s_preloadCount;
char s_streamPak[CS_NAME_SIZE * 2];
// -1 means no open pak. Slot 0 is a valid slot, so tests must be for a negative number, not for
// zero.
i32 s_streamPakSlot = -1;
i32 s_pakSlot = -1;
i32 s_pakMissing;
// A restart's pak lies in a run of stream blocks; the room after it is the cutscene stream
// space.
u8* s_restartBlock;
// The number of blocks in the run at s_restartBlock, which freeRun needs to give them back one by
// one.
u32 s_restartBlocks;
// The next free byte of the stream space. cutsceneStreamSpace moves it up towards s_spaceEnd and
// nothing moves it back before the paks close.
u8* s_space;
u8* s_spaceEnd;
char s_blobName[CS_NAME_SIZE * 2];
// Indexed like CsInfo::actors. A zeroed record means the actor is shown in every frame and does
// not loop.
struct ActorFrames {
    i32 rangeCount;
    i32 ranges[CS_MAX_FRAME_RANGES][2];  // first and last frame
    i32 loopFrames;                      // 0 none
};
ActorFrames s_actorFrames[CS_MAX_ANIM_ACTORS];

const GameFlowRow* currentRow() { return gameFlowGetRow(g_gameSetupCurrent.flowRow); }

// Keywords match on their first letters.
bool keyword(const char* token, const char* word) { return std::strncmp(token, word, std::strlen(word)) == 0; }

// Copies with a logged refusal when the text does not fit.
bool copyName(char* out, u32 size, const char* what, const char* a, const char* b, const char* c, const char* d) {
    const int n = std::snprintf(out, size, "%s%s%s%s", a, b, c, d);
    // snprintf returns the length the whole text would need, so a result equal to the size already
    // means the end was cut off. The name is then emptied instead of being left shortened.
    if (n < 0 || static_cast<u32>(n) >= size) {
        logPrintf("cutscene: %s name \"%s%s%s%s\" is too long\n", what, a, b, c, d);
        out[0] = 0;
        return false;
    }
    return true;
}

void infoPath(char* out, u32 size, const char* name) {
    std::snprintf(out, size, "assets/q7/cutscenes/%s/ps2/output/", name);
}

// The cutscene's csinfo.txt in the open paks (null when missing) and its size; `root` gets
// the folder of its files.
const char* infoText(const char* name, char (&root)[CS_NAME_SIZE * 2], u32* size) {
    char path[CS_NAME_SIZE * 2];
    infoPath(root, sizeof root, name);
    std::snprintf(path, sizeof path, "%scsinfo.txt", root);
    const char* text = static_cast<const char*>(packfileGetMemoryPtr(path));
    const i32 bytes = text ? packfileGetSize(path) : 0;
    *size = bytes > 0 ? static_cast<u32>(bytes) : 0;
    return text;
}

// The next whole token, or an empty one at the end.
struct Tokens {
    // Each call of next() overwrites the token, and the returned pointer is that same buffer. Text
    // needed after the next call has to be copied out first.
    const char* cursor;
    const char* end;
    char token[CS_NAME_SIZE];
    const char* next() {
        if (!csinfoNextToken(&cursor, end, token, sizeof token)) token[0] = 0;
        return token;
    }
};

CsModelActor* newModelActor(const u8* model) {
    if (s_modelActorCount >= CS_MAX_MODELS) return nullptr;
    CsModelActor* a = &s_modelActors[s_modelActorCount++];
    std::memset(a, 0, sizeof *a);
    a->model = model;
    a->blendMode = a->depthMode = 255;
    csactorModelActorInit(a, s_modelActorCount - 1);
    return a;
}

void modelEntry(u32 kind, const char* file, const char* root, Tokens& t) {
    // The name is read just to move the cursor past it; otherwise the caller's loop would take it
    // for a keyword.
    const char* name = t.next();  // the entry's name token follows; the file names it
    (void)name;
    if (s_modelCount >= CS_MAX_MODELS) {
        logPrintf("cutscene: more than %d models; \"%s\" is ignored\n", CS_MAX_MODELS, file);
        return;
    }
    // The entry is filled in place before the count goes up, so a name that is too long leaves no
    // entry behind and the next model reuses the element.
    CsModelEntry& e = s_models[s_modelCount];
    std::memset(&e, 0, sizeof e);
    if (!copyName(e.name, sizeof e.name, "model", file, "", "", "")) return;
    ++s_modelCount;
    e.kind = kind;
    // -1 until an ANIM line targets this model; csinfoRead then stores the index of the first such
    // actor.
    e.firstActor = -1;
    char path[CS_NAME_SIZE * 2];
    copyName(path, sizeof path, "model", root, file, "", "");
    e.model = static_cast<const u8*>(packfileGetMemoryPtr(path));
    if (kind == CS_MODEL_CHR) {
        e.model = reinterpret_cast<const u8*>(csactorChrLoad(packfileGetMemoryPtr(path), packfileGetSize(path)));
        // The index is taken before newModelActor raises the count, so it is that of the actor
        // created on the next line. Each entry adds at most one actor and both tables have
        // CS_MAX_MODELS elements, so there is room for it.
        e.instance = static_cast<u32>(s_modelActorCount);
        newModelActor(e.model.get());
    } else {
        // The count is already raised, so the slot is CS_PROP_SLOT_FIRST plus the entry's own
        // index: the third entry gets CS_PROP_SLOT_FIRST + 2. Character entries use up numbers as
        // well, so prop slots can have gaps.
        e.propSlot = static_cast<u32>(CS_PROP_SLOT_FIRST + s_modelCount - 1);
    }
}

// The id follows from the actor's index alone and is returned even if no file is registered. In a
// streamed cutscene the blob has been registered in place of the single files, which needs the
// STREAM line to come before the CAMERA and ANIM lines.
i32 registerAnim(CsInfo* info, i32 n, const char* file, const char* root) {
    const i32 id = ANIM_CUTSCENE_FIRST_ID + n;
    if (!info->streamed) {
        char path[CS_NAME_SIZE * 2];
        if (copyName(path, sizeof path, "animation", root, file, "", "")) animFileRegister(path, id, 1);
    }
    return id;
}
}  // namespace

i32 csinfoNextToken(const char** cursor, const char* end, char* out, u32 size) {
    // Bytes are compared unsigned, so characters from 128 up count as text and not as blanks. A
    // token too long for the buffer is cut but consumed whole: "abcdef" with size 4 gives "abc"
    // and leaves the cursor after the f. The size must be at least 1 for the closing zero.
    const char* p = *cursor;
    while (p < end && static_cast<u8>(*p) <= ' ') ++p;
    u32 n = 0;
    while (p < end && static_cast<u8>(*p) > ' ') {
        if (n + 1 < size) out[n++] = *p;
        ++p;
    }
    out[n] = 0;
    *cursor = p;
    return n > 0;
}

// Reads the text twice. The first pass creates models and actors in file order; the second
// resolves light sources, which name a model whose first actor may come later in the file than the
// ANIM line that refers to it.
void csinfoRead(CsInfo* info, const char* text, u32 length, const char* name, const char* root) {
    std::memset(info, 0, sizeof *info);
    // Zero would mean actor 0, so -1 has to be set by hand; cutsceneTick then uses the actor's own
    // light tracks.
    for (CsActor& a : info->actors) a.lightSource = -1;
    info->fadeLength = info->endMargin = info->fadeTimer = 0.5f;
    // The tables are emptied before the test for missing text, so a cutscene without a csinfo.txt
    // comes out empty and does not keep the models of the one before.
    s_modelCount = 0;
    s_modelActorCount = 0;
    s_blobName[0] = 0;
    std::memset(s_actorFrames, 0, sizeof s_actorFrames);
    if (!text) return;
    // Switched off again at the end of the function; a new early return after this point would
    // have to do the same.
    animSetCutsceneRegistration(1);
    Tokens t{text, text + length, {}};
    // The index of the next actor. CAMERA and ANIM lines share this one count, and the second pass
    // relies on the same order.
    i32 n = 0;
    auto actorRoom = [&](const char* file) {
        if (n < CS_MAX_ANIM_ACTORS) return true;
        logPrintf("cutscene: more than %d actors; \"%s\" is ignored\n", CS_MAX_ANIM_ACTORS, file);
        return false;
    };
    // An empty token marks the end of the text. Tokens that match no keyword are passed over one
    // at a time.
    for (const char* k = t.next(); *k; k = t.next()) {
        if (keyword(k, "STREAM")) {
            t.next();
            char file[CS_NAME_SIZE];
            std::snprintf(file, sizeof file, "%s", t.next());
            // The cutscene counts as streamed only if the blob is found in an open pak; otherwise
            // each animation is registered from its own file.
            if (copyName(s_blobName, sizeof s_blobName, "stream", root, file, "", "") &&
                packfileGetMemoryPtr(s_blobName)) {
                info->streamed = 1;
                animCutsceneBlobRegister(s_blobName);
            }
        } else if (keyword(k, "FRAMES")) {
            info->frames = std::atoi(t.next());
            if (info->frames < 0) info->frames = 0;
        } else if (keyword(k, "CAMERA")) {
            char file[CS_NAME_SIZE];
            std::snprintf(file, sizeof file, "%s", t.next());
            if (!actorRoom(file)) continue;
            // A camera takes up an actor with an animation id but no model or prop, so
            // cutsceneTick passes over it.
            info->actors[n].animId = static_cast<u32>(registerAnim(info, n, file, root));
            ++n;
        } else if (keyword(k, "CHR")) {
            char file[CS_NAME_SIZE];
            std::snprintf(file, sizeof file, "%s", t.next());
            modelEntry(CS_MODEL_CHR, file, root, t);
        } else if (keyword(k, "PROP")) {
            char file[CS_NAME_SIZE];
            std::snprintf(file, sizeof file, "%s", t.next());
            modelEntry(CS_MODEL_PROP, file, root, t);
        } else if (keyword(k, "ANIM")) {
            char file[CS_NAME_SIZE], target[CS_NAME_SIZE];
            std::snprintf(file, sizeof file, "%s", t.next());
            std::snprintf(target, sizeof target, "%s", t.next());
            t.next();  // the light source: second pass
            if (!actorRoom(file)) continue;
            CsActor& a = info->actors[n];
            a.animId = static_cast<u32>(registerAnim(info, n, file, root));
            // The target is compared with the file names of the models read so far, so a CHR or
            // PROP line has to precede the ANIM lines that use it. NONE, or a name not found,
            // leaves an actor that has just an animation.
            const i32 m = std::strcmp(target, "NONE") == 0 ? -1 : csinfoModelLookup(s_models, s_modelCount, target);
            if (m >= 0) {
                CsModelEntry& e = s_models[m];
                if (e.firstActor < 0) e.firstActor = n;
                char path[CS_NAME_SIZE * 2];
                // For a character the path names this line's animation file, for a prop the model
                // file from its entry.
                copyName(path, sizeof path, "model", root, e.kind == CS_MODEL_CHR ? file : e.name, "", "");
                if (e.kind == CS_MODEL_CHR) {
                    a.model = &s_modelActors[e.instance];
                    // Done for the first animation of a character only; later ANIM lines for it
                    // find CS_MODELFLAG_ANIMATED set. A streamed cutscene has no single file to
                    // name, so the path is null.
                    if (!(e.flags & CS_MODELFLAG_ANIMATED)) csactorPosedMesh(a.model.get(), info->streamed ? nullptr : path, static_cast<i32>(a.animId));
                    e.flags |= CS_MODELFLAG_ANIMATED;
                } else {
                    a.prop = csactorPropCreate(&e, path, static_cast<i32>(a.animId));
                }
            }
            ++n;
        } else if (keyword(k, "RANGES")) {
            // "RANGES count first last ...": of the actor just read; the pairs past the table
            // or the file's end are dropped.
            const i32 count = std::atoi(t.next());
            // Without an actor the pairs are still read, to keep the cursor in step, but are
            // stored nowhere.
            ActorFrames* f = n > 0 ? &s_actorFrames[n - 1] : nullptr;
            for (i32 r = 0; r < count && r < CS_MAX_FRAME_RANGES; ++r) {
                const char* first = t.next();
                if (!*first) break;
                // The first number is converted before next() overwrites the token buffer that
                // `first` points to. A pair whose last frame lies before its first is dropped.
                const i32 a = std::atoi(first), b = std::atoi(t.next());
                if (f && b >= a) {
                    f->ranges[f->rangeCount][0] = a;
                    f->ranges[f->rangeCount][1] = b;
                    ++f->rangeCount;
                }
            }
        } else if (keyword(k, "LOOP")) {
            const i32 frames = std::atoi(t.next());
            if (n > 0) s_actorFrames[n - 1].loopFrames = frames > 0 ? frames : 0;
        }
    }
    // Second pass: the light sources.
    Tokens u{text, text + length, {}};
    // Counts CAMERA and ANIM lines just as n did in the first pass, so that m is the index of the
    // same actor. Lines beyond the table fail the test against n.
    i32 m = 0;
    // RANGES and LOOP have no branch here: their words and numbers match no keyword and are passed
    // over singly.
    for (const char* k = u.next(); *k; k = u.next()) {
        if (keyword(k, "CAMERA")) {
            u.next();
            ++m;
        } else if (keyword(k, "ANIM")) {
            u.next();
            u.next();
            char source[CS_NAME_SIZE];
            std::snprintf(source, sizeof source, "%s", u.next());
            if (m >= n) continue;
            CsActor& a = info->actors[m++];
            if (std::strcmp(source, "THIS") == 0) continue;
            char key[CS_NAME_SIZE * 2];
            // The source is a short name from which the model's file name is built. For cutscene
            // "intro" and source "hero" the lookup tries "intro_hero_chr.raw" first and then
            // "intro_hero_prop.raw".
            std::snprintf(key, sizeof key, "%s_%s_chr.raw", name, source);
            i32 e = csinfoModelLookup(s_models, s_modelCount, key);
            if (e < 0) {
                std::snprintf(key, sizeof key, "%s_%s_prop.raw", name, source);
                e = csinfoModelLookup(s_models, s_modelCount, key);
            }
            // This is an actor index, not a model index. It stays -1 if no actor animates the
            // model, and the actor then keeps its own light tracks.
            if (e >= 0) a.lightSource = s_models[e].firstActor;
        } else if (keyword(k, "STREAM")) {
            u.next();
            u.next();
        } else if (keyword(k, "FRAMES")) {
            u.next();
        } else if (keyword(k, "CHR") || keyword(k, "PROP")) {
            u.next();  // k is the token buffer: test it before it is overwritten
            u.next();
        }
    }
    info->actorCount = static_cast<u32>(n);
    // Done after both passes because the FRAMES line may stand anywhere in the text. Each actor
    // spans the whole cutscene.
    for (i32 i = 0; i < n; ++i) {
        info->actors[i].start = 0.0f;
        info->actors[i].end = static_cast<f32>(info->frames) * CS_FRAME_SECONDS;
    }
    animSetCutsceneRegistration(0);
}

// Ranges are widened by one frame on both sides: 10 to 20 shows the actor from frame 9 to 21. An
// index outside the table, or an actor without ranges, counts as shown.
bool csinfoActorShownAt(i32 actor, i32 frame) {
    if (actor < 0 || actor >= CS_MAX_ANIM_ACTORS) return true;
    const ActorFrames& f = s_actorFrames[actor];
    if (f.rangeCount == 0) return true;
    for (i32 r = 0; r < f.rangeCount; ++r)
        if (frame >= f.ranges[r][0] - 1 && frame <= f.ranges[r][1] + 1) return true;
    return false;
}

f32 csinfoActorLoopTime(i32 actor, f32 seconds) {
    if (actor < 0 || actor >= CS_MAX_ANIM_ACTORS || s_actorFrames[actor].loopFrames <= 0) return seconds;
    const f32 loop = static_cast<f32>(s_actorFrames[actor].loopFrames) * CS_FRAME_SECONDS;
    // fmod keeps the sign of its first argument, so a negative time is moved up by one loop. With
    // a loop of 2 seconds, 5 gives 1 and -0.5 gives 1.5.
    const f32 t = std::fmod(seconds, loop);
    return t < 0.0f ? t + loop : t;
}

i32 csinfoModelLookup(const CsModelEntry* table, i32 count, const char* name) {
    for (i32 i = 0; i < count; ++i)
        if (std::strcmp(table[i].name, name) == 0) return i;
    return -1;
}

const CsModelEntry* csinfoModels(i32* count) {
    *count = s_modelCount;
    return s_models;
}

// With load 0 this just returns what is already read, or null. Otherwise it reads the file once; a
// missing text also counts as loaded, so the caller gets an empty cutscene and no second attempt
// is made.
CsInfo* csinfoCurrent(u32 load) {
    if (s_infoLoaded) return &s_info;
    if (!load) return nullptr;
    const char* name = csFlowName();
    if (!name) return nullptr;
    char root[CS_NAME_SIZE * 2];
    u32 size = 0;
    const char* text = infoText(name, root, &size);
    csinfoRead(&s_info, text, size, name, root);
    cutsceneOverlayReset();
    s_infoLoaded = 1;
    return &s_info;
}

void csinfoForget() { s_infoLoaded = 0; }

// ---- Preload names and paks ---------------------------------------------------------------

void csinfoPreload(const char* text, u32 length, const char* root) {
    // Goes through the same text as csinfoRead, but earlier, when the pak is opened, and takes
    // only the prop models and the name of the stream pak from it.
    s_preloadCount = 0;
    s_streamPak[0] = 0;
    if (!text) return;
    Tokens t{text, text + length, {}};
    for (const char* k = t.next(); *k; k = t.next()) {
        if (keyword(k, "PROP")) {
            char file[CS_NAME_SIZE];
            std::snprintf(file, sizeof file, "%s", t.next());
            if (s_preloadCount >= CS_PRELOAD_NAMES) {
                logPrintf("cutscene: more than %d preload models; \"%s\" is ignored\n", CS_PRELOAD_NAMES, file);
                continue;
            }
            char* slot = s_preload[s_preloadCount];
            // The count goes up only after the name fits, so a refused name leaves its element for
            // the next one.
            if (!copyName(slot, CS_NAME_SIZE, "preload", root, file, "", "")) continue;
            ++s_preloadCount;
            preloadAddModel(slot, nullptr);
        } else if (keyword(k, "STREAM")) {
            t.next();
            char file[CS_NAME_SIZE];
            std::snprintf(file, sizeof file, "%s", t.next());
            const char* folder = csFlowFolder();
            copyName(s_streamPak, sizeof s_streamPak, "stream pak", folder ? folder : "", "/", file, ".pak");
        }
    }
}

i32 csinfoPreloadCount() { return s_preloadCount; }
const char* csinfoPreloadName(i32 i) { return i >= 0 && i < s_preloadCount ? s_preload[i] : nullptr; }
const char* csinfoStreamPak() { return s_streamPak; }
i32 csinfoStreamPakSlot() { return s_streamPakSlot; }
const char* csinfoBlobName() { return s_blobName; }

// A missing pak ends the cutscene at its first update, outside the level load.
i32 csinfoPakMissing() { return s_pakMissing; }

namespace {
u32 streamBlockCallback(void*, i32, u32, u32 code) {
    // The blocks hold the open cutscene pak: they are not given up while it is open.
    if (code == MEMSTREAMBLOCK_RELEASE) s_restartBlock = s_space = s_spaceEnd = nullptr;
    return 0;
}

void freeRun(u8* first, u32 blocks) {
    // The index is widened before the multiplication, so the byte offset is worked out in 64 bits.
    for (u32 i = 0; i < blocks; ++i) memstreamblockFree(first + static_cast<u64>(i) * memstreamblockGetBlockSize());
}

// A restart reads the pak into all stream blocks but one and opens it from memory.
i32 openFromStreamBlocks(const char* pak) {
    const i32 size = packfileGetSize(pak);
    if (size <= 0) return -1;
    const u32 count = memstreamblockGetCount();
    // With one block or none the room is 0 and any pak is refused below, so the run asked for
    // further down has at least one block.
    const u64 room = count > 1 ? static_cast<u64>(count - 1) * memstreamblockGetBlockSize() : 0;
    if (static_cast<u64>(size) > room) {
        logPrintf("cutscene: pak \"%s\" (%d bytes) is larger than the stream blocks (%u bytes)\n", pak, size,
                  static_cast<u32>(room));
        return -1;
    }
    void* block = nullptr;
    if (memstreamblockAllocRun(&block, streamBlockCallback, 0, static_cast<i32>(count - 1)) < 0 || !block) {
        logPrintf("cutscene: no stream blocks for pak \"%s\"\n", pak);
        return -1;
    }
    u8* bytes = static_cast<u8*>(block);
    // A short read counts as a failure like an image that does not open; both give the blocks back
    // before returning.
    const i32 slot = packfileRead(pak, bytes, static_cast<u32>(size)) == size
                         ? packfileOpenImage(bytes, static_cast<u32>(size), PAK_PERIOD_IMAGE)
                         : -1;
    if (slot < 0) {
        freeRun(bytes, count - 1);
        return -1;
    }
    s_restartBlock = bytes;
    s_restartBlocks = count - 1;
    // The free space starts at the next multiple of 64 after the pak: a pak of 1000 bytes leaves
    // it at offset 1024. The rounding can pass the end of the run, and the clamp below then leaves
    // an empty space instead of a negative one.
    s_space = bytes + ((static_cast<u32>(size) + 63u) & ~63u);
    s_spaceEnd = bytes + room;
    if (s_space > s_spaceEnd) s_space = s_spaceEnd;
    return slot;
}
}  // namespace

// Hands out the stream space from front to back in steps of 64 bytes, so 100 bytes take 128.
// Single pieces cannot be returned; the space goes as a whole with the blocks. Outside a restart
// from stream blocks the result is null.
u8* cutsceneStreamSpace(u32 bytes) {
    if (!s_restartBlock) return nullptr;
    const u64 rounded = (static_cast<u64>(bytes) + 63u) & ~u64{63};
    if (rounded > static_cast<u64>(s_spaceEnd - s_space)) {
        logPrintf("cutscene: %u bytes do not fit the stream space left (%u bytes)\n", bytes,
                  static_cast<u32>(s_spaceEnd - s_space));
        return nullptr;
    }
    u8* p = s_space;
    s_space += rounded;
    return p;
}

i32 cutsceneFromStreamBlocks() { return s_restartBlock != nullptr; }

void cutscenePakOpen() {
    s_pakMissing = 0;
    for (i32 i = 0; i < CS_PRELOAD_NAMES; ++i) s_preload[i][0] = 0;
    s_preloadCount = 0;
    const char* name = csFlowName();
    const char* folder = csFlowFolder();
    // A level whose flow row names no cutscene is not an error, so s_pakMissing stays 0.
    if (!name || !folder) return;
    char pak[CS_NAME_SIZE * 2];
    if (!copyName(pak, sizeof pak, "cutscene pak", folder, "/", name, ".pak")) {
        s_pakMissing = 1;
        return;
    }
    s_pakSlot = g_gameRestart ? openFromStreamBlocks(pak) : packfileOpen(pak, 1, MEM_LOCAL);
    if (s_pakSlot < 0) {
        logPrintf("cutscene: no pak \"%s\"\n", pak);
        s_pakMissing = 1;
        return;
    }
    char root[CS_NAME_SIZE * 2];
    u32 size = 0;
    // The text can be found only now that the pak is open, and it has to be read before the stream
    // pak because it supplies that pak's name.
    const char* text = infoText(name, root, &size);
    csinfoPreload(text, size, root);
    s_streamPakSlot = -1;
    if (s_streamPak[0]) {
        // Any slot, the first one included, is an open pak.
        s_streamPakSlot = packfileOpen(s_streamPak, 0, MEM_LOCAL);
        // A missing stream pak is just logged. s_pakMissing stays 0, so the cutscene still starts.
        if (s_streamPakSlot < 0) logPrintf("cutscene: no stream pak \"%s\"\n", s_streamPak);
    }
}

void csinfoClosePaks() {
    // A new level's paks stay in local memory until the level's memory goes.
    if (s_streamPakSlot >= 0) packfileCloseSlot(s_streamPakSlot);
    if (s_pakSlot >= 0) packfileCloseSlot(s_pakSlot);
    // The blocks hold the image of the pak closed just above, so they are freed after it. If they
    // were released already, the callback has set the pointer to null and nothing is freed twice.
    if (s_restartBlock) freeRun(s_restartBlock, s_restartBlocks);
    s_restartBlock = s_space = s_spaceEnd = nullptr;
    s_streamPakSlot = s_pakSlot = -1;
    // The model table points into the closed pak, so the next csinfoCurrent must read everything
    // again.
    s_infoLoaded = 0;
}

// ---- Flow rows ----------------------------------------------------------------------------

i32 csFlowKind(i32 row) {
    const GameFlowRow* r = gameFlowGetRow(row);
    return r ? r->kind : -1;
}
i32 csFlowTitle(i32 row) {
    const GameFlowRow* r = gameFlowGetRow(row);
    return r ? r->titleText : -1;
}
const char* csFlowName() {
    const GameFlowRow* r = currentRow();
    return r ? r->cutsceneName.get() : nullptr;
}
const char* csFlowFolder() {
    const GameFlowRow* r = currentRow();
    return r ? r->pakFolder.get() : nullptr;
}
i32 csFlowFindRow(const char* name) {
    const i32 r = name ? gameFlowFindCutscene(name) : -1;
    // Unlike the other row helpers, a null or unknown name gives 10000 and not -1, so a caller's
    // test for a negative row would miss it.
    return r < 0 ? 10000 : r;
}
i32 csTrolleyRow(i32 level) {
    switch (level) {
    case 61: return 41;
    case 63: return 38;
    case 67: return 37;
    case 77: return 39;
    default: return -1;
    }
}
