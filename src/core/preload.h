// The preload list: modules register the files a level needs, the level start loads them
// in one pass behind the loading bar, and the modules find the results by name. A second
// list holds textures found by the first pass.
#pragma once
#include "core/types.h"

constexpr i32 MAX_PRELOAD_REQUESTS = 650;
constexpr i32 MAX_PRELOAD_PASS2 = 2048;

constexpr u16 PRELOAD_FREE = 0;
constexpr u16 PRELOAD_FILE = 1;            // data file into level memory
constexpr u16 PRELOAD_MODEL = 2;           // model into level memory
constexpr u16 PRELOAD_TEXTURE = 3;         // texture file
constexpr u16 PRELOAD_TEXTURE_NUMBER = 4;  // texture by number
constexpr u16 PRELOAD_LOCAL_FILE = 5;      // data file into local memory
constexpr u16 PRELOAD_MODEL_RELOAD = 6;    // model read again at every restart
constexpr u16 PRELOAD_MEMORY_MODEL = 7;    // model inside a pak loaded whole

constexpr u16 PRELOAD_FLAG_RELOCATED = 1u << 0;  // set by the model loader
constexpr u16 PRELOAD_FLAG_BIND_POSE = 1u << 1;  // the model's bind pose has been converted
constexpr u16 PRELOAD_FLAG_REPORT_NAMES = 1u << 2;  // report the file names of its textures
constexpr u16 PRELOAD_FLAG_MISSING = 1u << 3;    // a model file could not be read

struct PreloadRequest {
    u16 kind;
    u16 flags;
    PreloadRequest* next;
    i32 key;             // position on the disk: 0 on this platform
    const char* name;    // the caller's string, not copied (null for kind 4)
    i32 number;          // kind 4: the texture number
    void* data;          // the loaded block (1, 2, 5, 6), the member in place (7), the target (3, 4)
    i32 result;          // size or -1 (1, 2, 5, 6); what the texture loader writes (3, 4)
};

struct PreloadPass2Request {
    u16 kind;            // 3 texture file, 4 texture by number
    i32 key;             // the texture number for kind 4; 0 for kind 3
    const char* name;
    void* target;
    i32* result;
    PreloadPass2Request* next;
};

typedef void (*PreloadForEachFn)(u16 kind, PreloadRequest* request);

// What the passes tell the game, filled in at start-up; without the game they tell no one.
struct PreloadHooks {
    void (*modelLoaded)(const char* modelName);         // kind 2, after the first pass read it
    void (*modelBeforeReload)(const char* modelName);   // kind 6, before the restart pass reads it again
    void (*modelReloaded)(const char* modelName);       // kind 6, after it
    void (*memoryModelFound)(const char* modelName);    // kind 7, found inside its pak
    void (*musicPause)();                               // around the restart pass
    void (*musicResume)();
};
extern PreloadHooks preloadHooks;

// Registration: a request of the same kind and name (models: kinds 2 and 6 together)
// makes an add do nothing. A full list logs "increase MAX_PRELOAD_REQUESTS ...".
void preloadAddFile(const char* name, void* data);
void preloadAddModel(const char* modelName, void* data);
void preloadAddTexture(const char* name, void* target);
void preloadAddTextureNumber(i32 number, void* target);
void preloadAddLocalFile(const char* name, void* data);
void preloadAddModelReload(const char* modelName, void* data);
void preloadAddMemoryModel(const char* modelName);

// The first request in slot order with that kind and name, or null.
PreloadRequest* preloadFindFile(const char* name);
PreloadRequest* preloadFindModel(const char* modelName);  // kinds 2 and 6
PreloadRequest* preloadFindTexture(const char* name);
PreloadRequest* preloadFindLocalFile(const char* name);
PreloadRequest* preloadFindMemoryModel(const char* modelName);
PreloadRequest* preloadFindTextureNumber(i32 number);

void preloadExec();                 // the main pass (new level)
void preloadPass2Exec();            // the texture pass
void preloadRestartExec();          // kind 6 again (restart)
void preloadResolveMemoryModels();  // kind 7

void preloadAddTextureId(i32 number, void* target, i32* result);
void preloadAddTextureFilePass2(const char* name, void* target, i32* result);

void preloadRemoveKind(u16 kind);
void preloadForEach(PreloadForEachFn fn);  // list order
void preloadReset();                       // empties both lists
void preloadPass2Clear();

i32 preloadGetCount();       // slots handed out since the reset
i32 preloadGetPass2Count();
PreloadRequest* preloadGetHead();
PreloadPass2Request* preloadGetPass2Head();

// "assets/q7/models/<name>/win32/output/<last part of name>.raw"; false when it does not fit.
bool preloadModelPath(const char* modelName, char* out, u32 outSize);
