// Frame driver and device callbacks: the three-state frame machine, the device
// resources of the drawing layer, gamma and the display-mode list.
#pragma once
#include "host/result.h"

class GfxDevice;
class GfxSystem;
class GfxVertexBuffer;
class GfxVertexDeclaration;
class GfxSurface;
struct GfxSurfaceDesc;
struct GfxCaps;
struct GfxAdapterIdentifier;
struct HostWindow;

struct DynamicVertexBuffer {
    GfxVertexBuffer* vb;  // null when released
    u32 cursor;           // vertices
    u32 capacity;         // vertices
    u32 stride;           // bytes
    u32 fvf;
    u8 fresh;             // 1: the next lock discards
};

constexpr int DYNVB_COUNT = 14;
extern DynamicVertexBuffer g_dynVb[DYNVB_COUNT];

extern GfxSystem* g_d3d;
extern GfxDevice* g_dev;
extern HostWindow* g_hwnd;
extern GfxCaps g_caps;
extern GfxAdapterIdentifier g_adapterId;
extern GfxVertexDeclaration* g_skinDecl;
extern GfxSurface* g_pow2Depth;  // only on devices without conditional non-power-of-two textures
extern u8 g_softwareVp;
extern i32 g_frameState;         // 0 start the level, 1 run frames, 2 end the level

// The device meshes of the model drawing, released with the level's other device resources:
// the game points this at meshLevelRelease (the mesh drawer comes with the model drawing),
// and a program without models has none to release.
extern void (*g_frameReleaseMeshes)();

struct DisplayMode { i32 width, height, refresh; };
extern DisplayMode g_currentMode;

HResult winOnDeviceCreated(GfxDevice* device, const GfxSurfaceDesc* backBuffer, void* user);
HResult winOnDeviceReset(GfxDevice* device, const GfxSurfaceDesc* backBuffer, void* user);
void winOnDeviceLost(void* user);
void winOnDeviceDestroyed(void* user);
void winOnFrameRender(GfxDevice* device, f64 time, f32 elapsed, void* user);

void winDynVbCreate(DynamicVertexBuffer* record, u32 capacity, u32 fvf);
i32 winChangeDisplayMode(i32 width, i32 height, i32 refresh);
void winSetGamma(i32 level);
void winGammaRamp(i32 level, u16 out[256]);  // the ramp winSetGamma sets
void winBuildDisplayModeList();
i32 winDisplayModeCount();
const char* winDisplayModeName(i32 index);
