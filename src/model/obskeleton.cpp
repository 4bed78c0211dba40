#include "model/obskeleton.h"

#include "core/ctrl.h"
#include "core/maths.h"
#include "core/mem.h"
#include "model/obinstance.h"
#include "platform/win32_log.h"
#include "props/prop.h"

#include <cstring>

namespace {

void obCounts(const ModelHeader* h, i32* bones, i32* parts) {
    *bones = h ? h->skin : SKELETON_DEFAULT_BONES;
    *parts = h ? h->partCount : SKELETON_DEFAULT_PARTS;
}

// Rigid parts (kind 0) in index order take the animated bones from 0 on; a part of kind 2
// takes its first child's entry. The bone map holds only the skin word's bones.
void obMapRigidParts(SkeletonRecord* s, const ModelHeader* h) {
    u32 counter = 0;
    const u32 bones = h->skin > 0 ? static_cast<u32>(h->skin) : 0;
    for (i32 i = 0; i < h->partCount; ++i) {
        const ModelPart* p = obPart(h, i);
        if (p->kind != 0) continue;
        s->partMap.get()[i] = counter;
        if (counter < bones) s->boneMap.get()[counter] = static_cast<u32>(static_cast<i32>(p->bone));
        ++counter;
    }
    for (i32 i = 0; i < h->partCount; ++i) {
        const ModelPart* p = obPart(h, i);
        if (p->kind != 2 || p->child < 0 || p->child >= h->partCount) continue;
        s->partMap.get()[i] = s->partMap.get()[p->child];
    }
}

}  // namespace

u32 obSkeletonRecordSize(const ModelHeader* h, bool withMatrices) {
    i32 bones, parts;
    obCounts(h, &bones, &parts);
    // A skin word the instance's work block cannot pose is refused here too: the file's word
    // alone would size the record (a corrupt one past the level memory).
    if (bones < 0 || parts < 0 || static_cast<u32>(bones) > OB_SKELETON_BONES_MAX) return 0;
    const u64 b = static_cast<u64>(bones), p = static_cast<u64>(parts);
    const u64 size = withMatrices ? (b * 68 + p * 8 + 607) & ~u64{15} : ((b + 2 * p) * 4 + 159) & ~u64{15};
    return size > 0xFFFFFFFFu ? 0 : static_cast<u32>(size);
}

SkeletonRecord* obCreateSkeletonRecord(PropDef* def, bool withMatrices) {
    ModelHeader* h = def ? def->model.get() : nullptr;
    const u32 size = obSkeletonRecordSize(h, withMatrices);
    if (size == 0) {
        logPrintf("obCreateSkeletonRecord: model with %d bones and %d parts\n", h ? h->skin : 0, h ? h->partCount : 0);
        return nullptr;
    }
    i32 bones, parts;
    obCounts(h, &bones, &parts);
    u8* block = nullptr;
    if (h && h->skeletonWork) {
        const u32 reserved = *reinterpret_cast<const u32*>(h->skeletonWork.get());
        if (reserved >= size) block = h->skeletonWork.get();
        else ctrlDebugBreak();
    }
    if (!block) block = static_cast<u8*>(memAlloc(size, MEM_LEVEL));
    std::memset(block, 0, size);
    auto* s = reinterpret_cast<SkeletonRecord*>(block);
    u8* at = block + sizeof(SkeletonRecord);
    if (withMatrices) {
        for (Ptr32<Matrix4>& m : s->named) {
            m = reinterpret_cast<Matrix4*>(at);
            at += 64;
        }
        s->bindMatrices = reinterpret_cast<Matrix4*>(at);
        at += static_cast<u32>(bones) * 64u;
    }
    s->boneMap = reinterpret_cast<u32*>(at);
    at += static_cast<u32>(bones) * 4u;
    s->partMap = reinterpret_cast<u32*>(at);
    at += static_cast<u32>(parts) * 4u;
    s->rigidIndex = reinterpret_cast<u32*>(at);
    return s;
}

// obSetupSkeleton, the table skeletons with their bind pose, lives with the bind-pose code.

void obSetupModelSkeleton(ModelInstance* instance, PropDef* def) {
    if (!def->skeleton) {
        def->skeleton = obCreateSkeletonRecord(def, false);
        if (def->skeleton && def->model) obMapRigidParts(def->skeleton.get(), def->model.get());
    }
    instance->skeletonRow = nullptr;
    instance->skeleton = def->skeleton.get();
    instance->skeletonCopy = def->skeleton.get();
}
