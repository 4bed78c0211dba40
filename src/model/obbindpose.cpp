// Table skeletons and bind poses. The conversion into bone space runs once per model; the
// skeleton record is shared by every instance of a definition.
#include "model/obbindpose.h"

#include "anim/anim.h"
#include "core/maths.h"
#include "model/obinstance.h"
#include "model/obskeleton.h"
#include "platform/win32_log.h"
#include "props/prop.h"

#include <cmath>
#include <cstring>

namespace {

// Record words 3..25 that the named counter fills; counters 23 and 24 store nothing.
constexpr i32 NAMED_WORDS[SKELETON_NAMED_BONES] = {3, 4, 5, 6, 21, 8, 10, 14, 12, 7, 9, 13,
                                                   11, 16, 18, 20, 15, 17, 19, 23, 22, 24, 25};
// Animated bones whose matrices the seven named matrices copy.
constexpr i32 NAMED_MATRIX_BONES[SKELETON_NAMED_MATRICES] = {3, 4, 11, 7, 17, 14, 2};
// A null list counts zero batches and a list of one end entry also counts zero. Without this cap,
// a list lacking its end entry would be read past its memory.
constexpr i32 BATCHES_MAX = 4096;        // a batch list without its end entry stops here

// One scratch array serves every call of obBindPose, which resets it to identity first. Two bind
// poses must therefore not be built at the same time.
Matrix4 s_work[OB_BIND_MAX_BONES];

// Gates the copies into the seven named matrices. Type 39 has named bones through obNamedCount but
// is not in this list, so it gets no named matrices.
bool isHuman(i32 type) { return type == 0 || type == 1 || type == 10 || type == 21; }

Matrix4* slots(ModelInstance* in) { return reinterpret_cast<Matrix4*>(in->boneMatrices.get()); }

i32 slotCount(const ModelHeader* h) { return h->skin > 0 ? h->skin : 0; }

// Bone slot matrix as the top of the stack after pushing it; identity outside the model.
Matrix4 boneTop(ModelInstance* in, i32 bone) {
    // The matrix is handed back by value, so obBindPart can hold three of them while later pushes
    // change the stack.
    Matrix4 m;
    if (bone < 0 || bone >= slotCount(in->model.get()) || !in->boneMatrices || !animMatrixPushBone(bone)) {
        mtxIdentity(&m);
        return m;
    }
    return *animMatrixTop();
}

// p' = (p - T) x R^T: a model-space point into the space of the bone.
void toBone(const Matrix4& m, const f32 in[3], f32 out[3]) {
    // Dotting with the three rows undoes the rotation, which holds for rows of unit length at
    // right angles. With T = (1,0,0), row 0 = (0,1,0) and row 1 = (-1,0,0), the point (1,2,0)
    // gives d = (0,2,0) and the result (2,0,0).
    const f32 d[3] = {in[0] - m.m[12], in[1] - m.m[13], in[2] - m.m[14]};
    for (i32 j = 0; j < 3; ++j) out[j] = d[0] * m.m[j * 4] + d[1] * m.m[j * 4 + 1] + d[2] * m.m[j * 4 + 2];
}

void dirToBone(const Matrix4& m, const f32 in[3], f32 out[3]) {
    // The translation is left out because a direction has no position. The input is copied first,
    // so in and out may be the same array.
    const f32 d[3] = {in[0], in[1], in[2]};
    for (i32 j = 0; j < 3; ++j) out[j] = d[0] * m.m[j * 4] + d[1] * m.m[j * 4 + 1] + d[2] * m.m[j * 4 + 2];
}

void pointToBone(const Matrix4& m, f32* p) {
    f32 out[3];
    toBone(m, p, out);
    std::memcpy(p, out, sizeof out);
}

i32 batchCount(const ModelBatch* b) {
    i32 n = 0;
    while (b && n < BATCHES_MAX && b[n].endMark >= 0) ++n;
    return n;
}

i32 partBone(const ModelHeader* h, i32 part) {
    // The range test lets callers pass parent and child links straight in; a missing link comes
    // back as -1, and the caller picks its own fallback.
    return part >= 0 && part < h->partCount ? obPart(h, part)->bone : -1;
}

// Runs after obBindPart has rewritten the vertices and the part's centre and half extents, since
// it derives the box, the polygon normals and the axes codes from them.
void recomputeCollision(ModelHeader* h, ModelPart* p) {
    ModelCollision* c = p->collision.get();
    // The nodes' own boxes are not rewritten here and still describe the old space. With the flag
    // cleared, tree walks visit both children instead of trusting those boxes.
    h->flags &= ~OB_FLAG_NODE_BOXES;
    for (i32 k = 0; k < 3; ++k) {
        c->box[k] = p->centre[k] - p->halfExtents[k];
        c->box[3 + k] = p->centre[k] + p->halfExtents[k];
    }
    if (!c->polygons || !c->indices) return;
    for (i32 i = 0; i < c->polygonCount; ++i) {
        ModelPolygon& poly = c->polygons.get()[i];
        // The top two bits of axes select the pass: 0x89 gives pass 2. The value 3 names no pass,
        // so such a polygon keeps its stored normal.
        const i32 pass = poly.axes >> 6;
        if (pass > 2 || poly.vertexCount < 3) continue;
        const ModelBatch* batches = p->batches[pass].get();
        if (poly.batch >= batchCount(batches)) continue;
        const ModelBatch& b = batches[poly.batch];
        f32 v[3][3];
        bool ok = true;
        for (i32 k = 0; k < 3 && ok; ++k) {
            // The first three indices of the polygon define its plane. One index outside the batch
            // is enough to leave the polygon as it was.
            const i32 index = c->indices.get()[poly.indexOffset + k];
            ok = index >= 0 && index < b.vertexCount;
            if (ok) obGetVertexPos(v[k], h, &p->streams[pass], &b, index);
        }
        if (!ok) continue;
        const f32 a[3] = {v[1][0] - v[0][0], v[1][1] - v[0][1], v[1][2] - v[0][2]};
        const f32 e[3] = {v[2][0] - v[0][0], v[2][1] - v[0][1], v[2][2] - v[0][2]};
        f32 n[3] = {a[1] * e[2] - a[2] * e[1], a[2] * e[0] - a[0] * e[2], a[0] * e[1] - a[1] * e[0]};
        const f32 len2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        // Written as a negated comparison so that a NaN length is skipped along with a near-zero
        // one. Dividing by such a length would spoil the stored normal.
        if (!(len2 > 1e-07f)) continue;
        const f32 inv = 1.0f / std::sqrt(len2);
        for (i32 k = 0; k < 3; ++k) {
            n[k] *= inv;
            // The cast drops the fraction: a component of 0.7071 becomes 89.8 and is stored as 89,
            // and -1 becomes -127.
            poly.normal[k] = static_cast<i8>(n[k] * 127.0f);
        }
        // The axes code depends on the direction of the normal, so it has to change together with
        // it; the pass bits survive the call.
        poly.axes = obPolygonAxes(n, poly.axes);
    }
}

}  // namespace

// Keeps the pass bits and replaces the lower six. For n = (0.5, -0.5, 0) x ties with y and wins, x
// is positive, so the code is 0x09; with axes 0x80 the result is 0x89.
u8 obPolygonAxes(const f32 n[3], u8 axes) {
    const f32 x = std::fabs(n[0]), y = std::fabs(n[1]), z = std::fabs(n[2]);
    u8 code;
    // The largest component; the earlier axis wins a tie.
    if (x >= y && x >= z) code = n[0] >= 0.0f ? 0x09 : 0x06;
    else if (y >= z) code = n[1] >= 0.0f ? 0x12 : 0x18;
    else code = n[2] >= 0.0f ? 0x24 : 0x21;
    return static_cast<u8>((axes & 0xC0) | code);
}

// ---- Set-up ---------------------------------------------------------------------------------

void obSetupSkeleton(ModelInstance* in, PropDef* def, i32 convert) {
    // The first instance of a definition creates the record and later ones reuse it, so what the
    // bind pose writes there is seen by all of them.
    if (!def->skeleton) def->skeleton = obCreateSkeletonRecord(def, true);
    BindPoseRow* row = def->animation == PROPDEF_STATIC ? nullptr : animBindPose(static_cast<i16>(def->animation));
    // Must be set before obBindPose, which takes the row from the instance and not from its
    // caller. A static prop has no row and falls back to bind animation 0.
    in->skeletonRow = row;
    in->skeleton = def->skeleton.get();
    in->skeletonCopy = def->skeleton.get();
    if (!def->skeleton || !in->model) return;
    obBindPose(in, def, row ? row->animId : 0, convert);
    obNamedBones(row, def->skeleton.get(), in->model.get());
}

void obBindPose(ModelInstance* in, PropDef* def, i32 bindAnimId, i32 convert) {
    ModelHeader* h = in->model.get();
    SkeletonRecord* s = def->skeleton.get();
    BindPoseRow* row = in->skeletonRow.get();
    if (!h || !s || !in->boneMatrices) return;
    const i32 skin = slotCount(h);
    // Bones the animation does not reach stay at identity, as does the whole array when the
    // animation is not loaded.
    mtxIdentityArray(s_work, OB_BIND_MAX_BONES);
    i32 sampled = 0;
    if (const AnimData* d = animGetData(bindAnimId)) {
        // The bind animation fills the row's buffers: never more bones than the row has.
        const i32 rowBones = row ? animSkeletonBoneCount(row->skeletonType) : skin;
        // The smallest limit wins: an animation of 30 bones with a row of 19 and a model of 25
        // slots samples 19. Without a row the model's slot count stands in for the row's.
        sampled = d->boneCount;
        if (sampled > rowBones) sampled = rowBones;
        if (sampled > skin) sampled = skin;
        if (sampled > OB_BIND_MAX_BONES) sampled = OB_BIND_MAX_BONES;
        if (sampled < d->boneCount)
            logPrintf("obBindPose: bind animation %d has %d bones, the skeleton %d\n", bindAnimId, d->boneCount, sampled);
        const i32 type = row ? row->skeletonType : 0;
        // The row reads as type 0 while the keys are sampled. The saved type has to be back before
        // isHuman and, later, obNamedBones read it.
        if (row) row->skeletonType = 0;
        const f32 scale = obGetScale(h);
        for (i32 k = 0; k < sampled; ++k) {
            AnimKey key{};
            // Starts the key as no rotation, so a rotation the sampler leaves unwritten still
            // makes a valid quaternion.
            key.rot[3] = 1.0f;
            animSampleKey(d, k, 0, &key, scale);
            if (row && row->keys) row->keys.get()[k] = key;
            const Quaternion q = {key.rot[0], key.rot[1], key.rot[2], key.rot[3]};
            quatToMtx(&s_work[k], &q);
            mtxSetTranslation(&s_work[k], key.pos[0], key.pos[1], key.pos[2]);
            // Bind matrices are indexed by animated bone, while the instance's matrices are
            // indexed by bone slot; boneMap links the two.
            s->bindMatrices.get()[k] = s_work[k];
        }
        if (row) row->skeletonType = type;
    } else {
        logPrintf("obBindPose: bind animation %d is not loaded\n", bindAnimId);
    }
    // Slots that obMapRigidBones does not fill keep the identity. The mapping has to come before
    // the hierarchy is built, because that step is given these same slots.
    mtxIdentityArray(slots(in), skin);
    obMapRigidBones(in, s, s_work, sampled);
    animBlendHelperParts(in, 0);
    animBuildHierarchy(in, slots(in), 0, nullptr);
    animHierarchyHook(in);
    animMatrixBaseSet(slots(in));

    if (row && isHuman(row->skeletonType)) {
        for (i32 j = 0; j < SKELETON_NAMED_MATRICES; ++j) {
            const i32 bone = NAMED_MATRIX_BONES[j];
            // Goes from animated bone to slot through the map obMapRigidBones has just filled. A
            // bone or slot outside the model leaves its named matrix untouched.
            const i32 slot = bone < skin ? static_cast<i32>(s->boneMap.get()[bone]) : -1;
            if (slot >= 0 && slot < skin) s->named[j].get()[0] = slots(in)[slot];
        }
    }
    Matrix4 identity;
    mtxIdentity(&identity);
    animMatrixPush(&identity, 1);
    // The y translation of slot 0, read after the hierarchy is built; a model without slots gets
    // 0.
    s->rootHeight = skin > 0 ? slots(in)[0].m[13] : 0.0f;
    if (convert) {
        if (!(h->flags & OB_FLAG_BONE_RELATIVE)) {
            f32 origin[3];
            // The root's translation moves out of the origin, since the vertices will be relative
            // to their bones. An origin y of 90 with the root at 88 leaves 2.
            for (i32 k = 0; k < 3; ++k) origin[k] = h->origin[k] - (skin > 0 ? slots(in)[0].m[12 + k] : 0.0f);
            // Decoding gets the header while encoding gets the new origin as an argument. The
            // header's origin is therefore replaced after the walk; changing it earlier would mix
            // the two origins.
            obBindPartTree(in, 0, origin);
            std::memcpy(h->origin, origin, sizeof origin);
        } else {
            obBindPartTree(in, 0, h->origin);
        }
    }
    animMatrixPop();
}

void obMapRigidBones(ModelInstance* in, SkeletonRecord* s, const Matrix4* work, i32 sampled) {
    const ModelHeader* h = in->model.get();
    const i32 skin = slotCount(h);
    Matrix4* m = slots(in);
    // Counts accepted rigid parts. With kinds 0, 1, 0 in slots 0, 1, 2, part 2 takes work[1],
    // partMap[2] becomes 1 and boneMap[1] becomes 2. A refused part does not advance the count, so
    // the next accepted one takes its matrix.
    i32 counter = 0;
    for (i32 i = 0; i < h->partCount; ++i) {
        const ModelPart* p = obPart(h, i);
        if (p->kind != 0) continue;
        if (p->bone < 0 || p->bone >= skin || counter >= skin) {
            logPrintf("obMapRigidBones: part %d (bone slot %d, rigid part %d) lies past the %d bones\n", i, p->bone,
                      counter, skin);
            continue;
        }
        // A rigid part past the sampled bones is still entered in both maps, but its slot keeps
        // the matrix it had.
        if (counter < sampled) m[p->bone] = work[counter];
        s->partMap.get()[i] = static_cast<u32>(counter);
        s->boneMap.get()[counter] = static_cast<u32>(p->bone);
        ++counter;
    }
    // Needs a second pass because a child may have a higher index than its kind-2 parent, and its
    // slot must be filled before it is copied.
    for (i32 i = 0; i < h->partCount; ++i) {
        const ModelPart* p = obPart(h, i);
        if (p->kind != 2) continue;
        const i32 child = p->child;
        const i32 childBone = partBone(h, child);
        if (child < 0 || child >= h->partCount || p->bone < 0 || p->bone >= skin || childBone < 0 || childBone >= skin) {
            logPrintf("obMapRigidBones: kind-2 part %d has no child inside the %d bones\n", i, skin);
            continue;
        }
        m[p->bone] = m[childBone];
        s->partMap.get()[i] = s->partMap.get()[child];
    }
}

// ---- Named bones ----------------------------------------------------------------------------

i32 obCountRigidBefore(const ModelHeader* h, i32 part) {
    // Adds one for each part of kind 0 below the given index. An index past the end counts the
    // whole model, and a negative one gives 0.
    i32 n = 0;
    for (i32 i = 0; i < part && i < h->partCount; ++i) n += obPart(h, i)->kind == 0;
    return n;
}

void obRigidIndexTree(SkeletonRecord* s, const ModelHeader* h) {
    for (i32 i = 0; i < h->partCount; ++i) {
        i32 p = i;
        // The nearest rigid ancestor; a parent chain that loops ends after partCount steps.
        for (i32 steps = 0; p >= 0 && p < h->partCount && obPart(h, p)->kind != 0 && steps < h->partCount; ++steps)
            p = obPart(h, p)->parent;
        // The loop can also end on a missing parent or on the step limit, so the kind is tested
        // again. Such parts get 0, the same value as the first rigid part.
        const bool rigid = p >= 0 && p < h->partCount && obPart(h, p)->kind == 0;
        s->rigidIndex.get()[i] = rigid ? static_cast<u32>(obCountRigidBefore(h, p)) : 0;
    }
}

void obNamedBones(const BindPoseRow* row, SkeletonRecord* s, const ModelHeader* h) {
    if (!row || !s || !h) return;
    const i32 named = obNamedCount(row->skeletonType);
    if (!named) return;
    // Has to run first: the last loop below overwrites some of these per-part values with
    // SKELETON_RIGID_SKINNED.
    obRigidIndexTree(s, h);
    i32 counter = 0;
    for (i32 i = 0; i < h->partCount; ++i) {
        const ModelPart* p = obPart(h, i);
        // The counter moves on after a rigid part, so a skinned part's bone is overwritten by the
        // next part. Counter 4 fills word 21, kept at namedBones[18] because the array starts at
        // word 3. Once the counter reaches named - 1 it stays, and later parts keep overwriting
        // that word.
        if (counter < SKELETON_NAMED_BONES) s->namedBones[NAMED_WORDS[counter] - 3] = static_cast<u32>(static_cast<i32>(p->bone));
        if (p->kind == 0 && counter < named - 1) ++counter;
    }
    const u32 word21 = s->namedBones[21 - 3];
    for (i32 i = 0; i < h->partCount; ++i) {
        const ModelPart* p = obPart(h, i);
        if (p->kind != 1 && p->kind != 3) continue;
        // A skinned part with the bone of word 21 on either side loses its ancestor index and
        // takes the special value instead.
        if (static_cast<u32>(partBone(h, p->parent)) == word21 || static_cast<u32>(partBone(h, p->child)) == word21)
            s->rigidIndex.get()[i] = SKELETON_RIGID_SKINNED;
    }
}

// ---- Conversion into bone space -------------------------------------------------------------

void obBindPartTree(ModelInstance* in, i32 part, const f32 origin[3]) {
    const ModelHeader* h = in->model.get();
    // One budget is shared by the whole recursion, so a tree of 10 parts visits at most 10,
    // however its links run.
    i32 budget = h->partCount;
    // Siblings in a loop, children by recursion; the budget stops a tree that loops.
    struct Walk {
        static void run(ModelInstance* in, const ModelHeader* h, i32 part, const f32* origin, i32* budget) {
            while (part >= 0 && part < h->partCount && (*budget)-- > 0) {
                obBindPart(in, part, origin, nullptr);
                const ModelPart* p = obPart(h, part);
                // The child of a kind-3 part is not entered from here; obBindPart still uses that
                // link to find the second bone.
                if (p->kind != 3) run(in, h, p->child, origin, budget);
                part = p->sibling;
            }
        }
    };
    Walk::run(in, h, part, origin, &budget);
}

void obBindPart(ModelInstance* in, i32 part, const f32 origin[3], const Matrix4* matrix) {
    ModelHeader* h = in->model.get();
    if (!h || (h->flags & OB_FLAG_BONE_RELATIVE) || part < 0 || part >= h->partCount) return;
    ModelPart* p = obPart(h, part);
    // Indexed by the vertex's slot: 0 is the parent's bone, 1 the child's and 2 the part's own for
    // kind 3. Other skinned kinds repeat the child's, and a missing link falls back to the part's
    // own bone.
    Matrix4 m[3];
    if (p->kind == 0) {
        m[0] = matrix ? *matrix : boneTop(in, p->bone);
        m[1] = m[2] = m[0];
    } else {
        const i32 parent = partBone(h, p->parent), child = partBone(h, p->child);
        m[0] = boneTop(in, parent >= 0 ? parent : p->bone);
        m[1] = boneTop(in, child >= 0 ? child : p->bone);
        m[2] = p->kind == 3 ? boneTop(in, p->bone) : m[1];
    }
    // Starts inside out, so the first vertex sets both ends.
    f32 lo[3] = {3.4e38f, 3.4e38f, 3.4e38f}, hi[3] = {-3.4e38f, -3.4e38f, -3.4e38f};
    bool any = false;
    for (i32 pass = 0; pass < 3; ++pass) {
        const ModelBatch* batches = p->batches[pass].get();
        const ModelStreamSet* streams = &p->streams[pass];
        if (!batches || !streams->positions) continue;
        const i32 n = batchCount(batches);
        for (i32 b = 0; b < n; ++b) {
            u8* pos = obVertexPosAddress(h, streams, &batches[b]);
            u8* nrm = obVertexNormalAddress(h, streams, &batches[b]);
            for (i32 v = 0; v < batches[b].vertexCount; ++v) {
                // The slot bits follow the position, which takes 6 bytes packed or 12 as floats.
                // Shifting by 3 turns 0, 8 and 16 into 0, 1 and 2; larger values use the last
                // matrix.
                const u32 bits = p->kind == 0 ? 0 : obVertexBoneSlotBits(h, pos + ((h->flags & OB_FLAG_PACKED_POS) ? 6 : 12)) >> 3;
                const Matrix4& bone = m[bits > 2 ? 2 : bits];
                f32 at[3], out[3];
                obDecodeVertexPos(at, h, pos);
                toBone(bone, at, out);
                obEncodeVertexPos(out, h, origin, pos);
                // Measured on the converted floats, before encoding, so the part's box is in bone
                // space and free of the origin.
                for (i32 k = 0; k < 3; ++k) lo[k] = std::fmin(lo[k], out[k]), hi[k] = std::fmax(hi[k], out[k]);
                any = true;
                if (nrm) {
                    obDecodeVertexNormal(at, h, nrm);
                    dirToBone(bone, at, out);
                    obEncodeVertexNormal(out, h, nrm);
                    nrm = obVertexNormalStep(h, nrm);
                }
                pos = obVertexPosStep(h, pos);
            }
        }
    }
    // A part without vertices keeps its old centre and half extents, as the inside-out limits
    // would give a meaningless box.
    if (any) {
        for (i32 k = 0; k < 3; ++k) {
            p->centre[k] = (lo[k] + hi[k]) * 0.5f;
            p->halfExtents[k] = (hi[k] - lo[k]) * 0.5f;
        }
    }
    // The extras move as a whole with one matrix, even on a skinned part. A rigid part uses the
    // matrix its vertices used, including one passed in by the caller.
    Matrix4 own = p->kind == 0 ? m[0] : boneTop(in, p->bone);
    obBindPartExtras(in, part, &own);
}

void obBindPartExtras(ModelInstance* in, i32 part, const Matrix4* matrix) {
    ModelHeader* h = in->model.get();
    ModelPart* p = obPart(h, part);
    const Matrix4& m = *matrix;
    if (p->points)
        for (i32 i = 0; i < p->pointCount; ++i) pointToBone(m, p->points.get()[i].pos);
    if (p->listB) {
        for (i32 i = 0; i < p->countB; ++i) {
            u8* r = p->listB.get()[i].get();
            if (!r) continue;
            f32* a = reinterpret_cast<f32*>(r + 8);
            f32* b = reinterpret_cast<f32*>(r + 20);
            pointToBone(m, a);
            pointToBone(m, b);
            f32* box = reinterpret_cast<f32*>(r + 32);
            // The box holds x and z and is rebuilt because a rotation can swap which point is
            // smaller. Points (1,0,5) and (3,2,4) give 1, 4, 3, 5.
            box[0] = std::fmin(a[0], b[0]), box[1] = std::fmin(a[2], b[2]);
            box[2] = std::fmax(a[0], b[0]), box[3] = std::fmax(a[2], b[2]);
        }
    }
    if (p->listA) {
        for (i32 i = 0; i < p->countA; ++i) {
            u8* r = p->listA.get()[i].get();
            if (!r) continue;
            const u32 count = *reinterpret_cast<const u32*>(r);
            f32* box = reinterpret_cast<f32*>(r + 20);
            box[0] = box[1] = 3.4e38f;
            box[2] = box[3] = -3.4e38f;
            // Vertices start at byte 36 and are 24 bytes apart. At most 256 are converted, and an
            // empty list leaves the box inside out.
            for (u32 v = 0; v < count && v < 256; ++v) {
                f32* vert = reinterpret_cast<f32*>(r + 36 + v * 24);
                pointToBone(m, vert);
                // The pair after the position is a direction in x and z. It is rotated with y at
                // 0, and the y of the result is dropped.
                const f32 dir[3] = {vert[3], 0.0f, vert[4]};
                f32 out[3];
                dirToBone(m, dir, out);
                vert[3] = out[0], vert[4] = out[2];
                box[0] = std::fmin(box[0], vert[0]), box[1] = std::fmin(box[1], vert[2]);
                box[2] = std::fmax(box[2], vert[0]), box[3] = std::fmax(box[3], vert[2]);
            }
        }
    }
    if (p->shapes)
        for (i32 i = 0; i < p->shapeCount; ++i) pointToBone(m, p->shapes.get()[i].centre);
    // Comes after the vertices and extents have been converted, as it reads both.
    if (p->collision) recomputeCollision(h, p);
    if (p->segment) {
        u8* seg = p->segment.get();
        u16 boneA, boneB;
        std::memcpy(&boneA, seg + 0x1c, 2);
        std::memcpy(&boneB, seg + 0x1e, 2);
        // The two ends may hang on different bones, so each is moved by its own. An index outside
        // the model gives the identity, which leaves that end as it was.
        const Matrix4 ma = boneTop(in, boneA), mb = boneTop(in, boneB);
        pointToBone(ma, reinterpret_cast<f32*>(seg));
        pointToBone(mb, reinterpret_cast<f32*>(seg + 12));
    }
}

void obRebindPart(ModelInstance* in, i32 part, const Matrix4* matrix) {
    // Passes the header's own origin, so decoding and encoding agree and the header needs no
    // change afterwards. A null matrix means the part's own bone.
    if (in && in->model) obBindPart(in, part, in->model->origin, matrix);
}
