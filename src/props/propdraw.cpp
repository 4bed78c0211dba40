// The objects' frame pass and drawing: each frame every live object is flagged, its
// per-frame words move on and its instance gets fresh bones and its model matrix; each view
// lists the objects by room, and the background's room walk culls and draws them through the
// model drawing, each object prepared (matrices and lighting) once per view.
#include "props/prop.h"
#include "props/propmodel.h"

#include "camera/camera.h"
#include "core/maths.h"
#include "core/mem.h"
#include "model/ob.h"
#include "model/obdraw.h"
#include "model/obemitter.h"
#include "model/obinstance.h"
#include "model/oblight.h"

#include <cfloat>
#include <cstring>

namespace {

// One list per room index, laid out in one pool: an object stands in one list at most.
struct PropRoomLists {
    i32 first[PROP_ROOM_LISTS];
    i32 count[PROP_ROOM_LISTS];
    PropRecord* pool[PROP_MAX];
};
PropRoomLists s_lists;

u32 propViewBit() {
    const i32 view = currentCamera ? currentCamera->index : 0;
    return 1u << (static_cast<u32>(view) & 15u);
}

bool propRoomValid(i32 room) { return room >= 0 && room < PROP_ROOM_LISTS; }

// Bone and part counts come from model files: past this a model gets no matrices (and
// draws with the view's own) rather than a block its count overflows.
constexpr i32 PROP_FRAME_MATRICES_MAX = 4096;

// A view's slot matrices: the larger frame arena, as every listed object of every view
// takes a block.
Matrix4* propSlotMatrices(i32 count) {
    if (count <= 0 || count > PROP_FRAME_MATRICES_MAX) return nullptr;
    return static_cast<Matrix4*>(memdbAlloc(static_cast<u32>(count) * sizeof(Matrix4)));
}

u32 propAddress(const void* p) { return static_cast<u32>(reinterpret_cast<uptr>(p)); }

}  // namespace

// Objects keep the room they were given.
void propPrepareDraw() {}

void propPrepareDraw(PropRecord* p) {
    ModelInstance* in = p ? p->model.get() : nullptr;
    const ModelHeader* h = in ? in->model.get() : nullptr;
    if (!h) return;
    const u32 bit = propViewBit();
    if (p->viewMatrixMask & bit) return;
    p->viewMatrixMask = static_cast<u16>(p->viewMatrixMask | bit);

    Matrix4 modelView;
    propBuildMatrix(&modelView, p, 1, 0);
    const Matrix4* view = currentCamera ? currentCamera->view.get() : nullptr;
    if (view && !p->cameraSpace) mtxMul(&modelView, &modelView, view);
    // The device drawer reads one matrix per bone slot or part, whichever is more.
    const i32 slots = h->skin > h->partCount ? h->skin : h->partCount;
    if (Matrix4* block = propSlotMatrices(slots)) {
        const Matrix4* bones = reinterpret_cast<const Matrix4*>(in->boneMatrices.get());
        for (i32 k = 0; k < slots; ++k) {
            if (bones && k < h->skin) mtxMul(&block[k], &bones[k], &modelView);
            else block[k] = modelView;
        }
        in->frameWords[0] = propAddress(block);
    }
    obSetupLighting(in);
}

void propBuildRoomLists() {
    PropRecord* props = propGetArray();
    const i32 n = propGetCount();
    std::memset(s_lists.count, 0, sizeof s_lists.count);
    auto listed = [](const PropRecord* p) -> bool {
        const ModelInstance* in = p->model.get();
        if (!propIsLive(p) || !in || !in->model || !propRoomValid(p->room)) return false;
        if (!(p->flags & PROP_FLAG_VISIBLE) || (p->flags & PROP_FLAG_HIDDEN)) return false;
        // An attached object shows only while its holder is visible and posed.
        const PropRecord* parent = p->parentModel ? p->parentModel->owner.get() : nullptr;
        if (p->parentModel && (!parent || (parent->flags & (PROP_FLAG_VISIBLE | PROP_FLAG_POSED)) !=
                                              (PROP_FLAG_VISIBLE | PROP_FLAG_POSED)))
            return false;
        return true;
    };
    for (i32 i = 0; i < n; ++i)
        if (listed(&props[i])) ++s_lists.count[props[i].room];
    i32 at = 0;
    for (i32 r = 0; r < PROP_ROOM_LISTS; ++r) {
        s_lists.first[r] = at;
        at += s_lists.count[r];
        s_lists.count[r] = 0;
    }
    for (i32 i = 0; i < n; ++i) {
        PropRecord* p = &props[i];
        if (!listed(p)) continue;
        s_lists.pool[s_lists.first[p->room] + s_lists.count[p->room]++] = p;
        std::memset(p->model->frameWords, 0, sizeof p->model->frameWords);
    }
}

PropRecord* const* propRoomDrawList(i32 room, i32* count) {
    if (!propRoomValid(room)) {
        if (count) *count = 0;
        return nullptr;
    }
    if (count) *count = s_lists.count[room];
    return &s_lists.pool[s_lists.first[room]];
}

// Every listed object counts as seen by the view.
void propCullRoom(i32 room) {
    i32 count = 0;
    PropRecord* const* list = propRoomDrawList(room, &count);
    const u32 bit = propViewBit();
    for (i32 k = 0; k < count; ++k) {
        if (!propIsLive(list[k])) continue;
        list[k]->viewMask |= bit;
        list[k]->flags &= ~PROP_FLAG_CULLED;
    }
}

void propDrawRoom(i32 room, i32 pass) {
    if (pass < 0 || pass > 2) return;
    i32 count = 0;
    PropRecord* const* list = propRoomDrawList(room, &count);
    const i32 cameraRoom = currentCamera ? currentCamera->room : -1;
    for (i32 k = 0; k < count; ++k) {
        PropRecord* p = list[k];
        if (!propIsLive(p) || !p->model) continue;
        p->viewMask |= PROP_VIEW_LISTED;
        if (p->room == cameraRoom) p->viewMask |= PROP_VIEW_CAMERA_ROOM;
        if (p->flags & PROP_FLAG_CULLED) continue;
        obDrawInstance(p->model, pass, 0, 0);
    }
}
