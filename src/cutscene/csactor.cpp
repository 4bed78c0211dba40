// Cutscene actors: CHR model files checked and relocated in place, the posed mesh built
// from a model's first animation, the bone matrices of each frame and the props of prop
// actors.
#include "cutscene/csactor.h"

#include <cmath>
#include <cstring>

#include "anim/anim.h"
#include "camera/camera.h"
#include "core/preload.h"
#include "core/rtpaint.h"
#include "cutscene/cscamera.h"
#include "game/game.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "platform/win32_em.h"
#include "platform/win32_log.h"
#include "props/prop.h"
#include "world/floor.h"

// Turns a CHR file held in memory into an animated actor and keeps cutscene props in step with the
// cutscene time. csactorChrLoad checks the file and makes its offsets pointers,
// csactorModelActorInit ties the actor to a record of s_pose, and csactorPosedMesh moves the
// vertices into the first animation's pose and stores that pose's inverse. csactorPose then
// multiplies the inverse by the current world pose to get the skinning matrices. Init has to come
// before the last two, which return at once for an actor whose bones pointer lies outside s_pose.
// Matrix products read left to right, child before parent.
void csdrawPaintShadow(i32 texture, u32 slot);

namespace {
// Per model actor: the skinning matrices the draw uses, the inverse of the pose the device
// mesh was built in, the world pose of the last frame and its root.
struct ActorPose {
    // Has to stay the first member's array that the actor's bones pointer refers to. A group base
    // may be as high as 64, and 64 + 31 = 95 is the last of the 96 entries. Entries past the
    // model's bone count keep the identity from init.
    Matrix4 skin[CSCHR_MAX_BONES + 32];  // a group's bytes reach 31 bones past its base
    Matrix4 reference[CSCHR_MAX_BONES];  // inverse posed-mesh pose; identity without one
    Matrix4 world[CSCHR_MAX_BONES];
    f32 root[3];
    f32 rootMotion[3];
    // Zero until the first csactorPose after init, so that the first frame reports no root motion
    // instead of a jump from the origin.
    i32 hasRoot;
};
ActorPose s_pose[CS_MAX_MODELS];
// Borrowed pointers, set by csactorModelActorInit and dropped by csactorRelease, which still reads
// the actors; they must outlive that call.
CsModelActor* s_slotActor[CS_MAX_MODELS];

// Offsets below 80 would point into the header. The offset is compared with the size before the
// subtraction, which therefore cannot wrap, and callers form the byte count in 64 bits. With size
// 1000 and offset 900, 100 bytes pass and 101 do not.
bool inFile(u32 offset, u64 bytes, u32 size) { return offset >= 80 && offset <= size && bytes <= size - offset; }

const CsChrModel* chrOf(const CsModelActor* a) { return a ? reinterpret_cast<const CsChrModel*>(a->model.get()) : nullptr; }

// Recovers the slot from the bones pointer alone: its distance from the start of s_pose divided by
// the record size. An actor whose pointer is null or lies elsewhere gives -1, which callers treat
// as not initialised.
i32 slotOf(const CsModelActor* a) {
    if (!a || !a->bones) return -1;
    const u8* p = reinterpret_cast<const u8*>(a->bones.get());
    const u8* base = reinterpret_cast<const u8*>(s_pose);
    if (p < base || p >= base + sizeof s_pose) return -1;
    return static_cast<i32>((p - base) / sizeof(ActorPose));
}

f32 keySeconds(const AnimData* d, i32 k) { return static_cast<f32>(d->keyFrames[k]) * ANIM_FRAME_SECONDS; }

// The bind pose's local keys of a skeleton type, null without one.
const AnimData* bindPose(const CsChrModel* m) {
    const BindPoseRow* row = m->skeletonType >= 0 ? animBindPose(m->skeletonType) : nullptr;
    return row && row->loaded ? animGetData(row->animId) : nullptr;
}

void keyMatrix(const AnimKey& k, Matrix4* out) {
    const Quaternion q{k.rot[0], k.rot[1], k.rot[2], k.rot[3]};
    quatToMtx(out, &q);
    out->m[12] = k.pos[0];
    out->m[13] = k.pos[1];
    out->m[14] = k.pos[2];
}

// Concatenates local matrices parent to child down the bone rows; a bone the walk does not
// reach keeps its local matrix.
void concatenate(const CsChrModel* m, const Matrix4* local, Matrix4* world) {
    // A depth-first walk from the roots, so a parent's world matrix is finished before its
    // children use it. The copy below gives the roots their final value and the unreached bones
    // their fallback.
    const i32 n = static_cast<i32>(m->boneCount);
    for (i32 b = 0; b < n; ++b) world[b] = local[b];
    i32 stack[CSCHR_MAX_BONES];
    i32 depth = 0, visits = 0;
    for (i32 b = 0; b < n; ++b)
        if (m->bones[b].parent < 0) stack[depth++] = b;
    // Links come from the file and may form a loop. The visit count bounds the walk to one pop per
    // bone, and the guard below bounds each sibling list.
    while (depth > 0 && visits++ < n) {
        const i32 b = stack[--depth];
        for (i32 c = m->bones[b].firstChild, guard = 0; c >= 0 && guard < n; c = m->bones[c].nextSibling, ++guard) {
            // A child whose own row names another parent ends the sibling walk, so the later
            // siblings in that list are not reached through it.
            if (m->bones[c].parent != b || depth >= CSCHR_MAX_BONES) break;
            mtxMul(&world[c], &local[c], &world[b]);
            stack[depth++] = c;
        }
    }
}

// Local matrices of the bones at `seconds`: keys of the animation where it has a channel,
// the bind pose (or the identity) elsewhere.
void sampleLocal(const CsChrModel* m, const AnimData* d, i32 animId, f32 seconds, i32 cut, Matrix4* local,
                 f32 rootOut[3], bool* rootMoves) {
    const AnimData* bind = bindPose(m);
    i32 lo = 0, hi = 0;
    animKeyBracket(d, seconds, &lo, &hi);
    f32 t = 0.0f;
    // With a single key, lo equals hi and the fraction stays 0. Otherwise it is clamped to 0..1,
    // so times outside the bracket hold the nearer key: keys at 1.0 s and 1.5 s sampled at 1.2 s
    // give 0.4.
    if (d && lo != hi) {
        const f32 a = keySeconds(d, lo), b = keySeconds(d, hi);
        t = b > a ? (seconds - a) / (b - a) : 0.0f;
        if (t < 0.0f) t = 0.0f;
        if (t > 1.0f) t = 1.0f;
    }
    // On a camera cut the pose sits on one key rather than between two: 0.4 becomes 0 and 0.5
    // becomes 1.
    if (cut) t = t < 0.5f ? 0.0f : 1.0f;
    const u64 flags = animGetFlags(animId);
    *rootMoves = (flags & 0x82u) != 0 || ((flags >> 32) & 0x1800u) != 0;
    for (i32 b = 0; b < static_cast<i32>(m->boneCount); ++b) {
        AnimKey base{{0, 0, 0}, {0, 0, 0, 1}};
        if (bind) animSampleKey(bind, b, 0, &base, 1.0f);
        if (!d || b >= d->channelCount) {
            keyMatrix(base, &local[b]);
            continue;
        }
        // Both keys start from the bind pose, so whatever the sampler leaves unwritten falls back
        // to it.
        AnimKey k0 = base, k1 = base;
        animSampleKey(d, b, lo, &k0, 1.0f);
        animSampleKey(d, b, hi, &k1, 1.0f);
        const Quaternion q0{k0.rot[0], k0.rot[1], k0.rot[2], k0.rot[3]}, q1{k1.rot[0], k1.rot[1], k1.rot[2], k1.rot[3]};
        Quaternion q;
        quatSlerp(&q0, &q1, t, &q);
        quatToMtx(&local[b], &q);
        f32 p[3];
        for (i32 i = 0; i < 3; ++i) p[i] = k0.pos[i] + (k1.pos[i] - k0.pos[i]) * t;
        // The caller gets the full root position, taken before x and z are cleared. An animation
        // without the root flags is thus held in place horizontally but keeps its height. Without
        // a channel for bone 0, rootOut is not written, so a caller that reads it must set it
        // first.
        if (b == 0) {
            for (i32 i = 0; i < 3; ++i) rootOut[i] = p[i];
            if (!*rootMoves) p[0] = p[2] = 0.0f;
        }
        local[b].m[12] = p[0];
        local[b].m[13] = p[1];
        local[b].m[14] = p[2];
    }
}

void worldPose(const CsChrModel* m, i32 animId, f32 seconds, i32 cut, Matrix4* world, f32 root[3], bool* moves) {
    Matrix4 local[CSCHR_MAX_BONES];
    sampleLocal(m, animGetData(animId), animId, seconds, cut, local, root, moves);
    concatenate(m, local, world);
}

// The bind pose's world matrices (identity without a bind pose).
void bindWorld(const CsChrModel* m, Matrix4* world) {
    Matrix4 local[CSCHR_MAX_BONES];
    const AnimData* bind = bindPose(m);
    for (i32 b = 0; b < static_cast<i32>(m->boneCount); ++b) {
        AnimKey k{{0, 0, 0}, {0, 0, 0, 1}};
        if (bind) animSampleKey(bind, b, 0, &k, 1.0f);
        keyMatrix(k, &local[b]);
    }
    concatenate(m, local, world);
}

// The bone index sits in the top five bits of the first byte of the normal's fourth component,
// giving 0..31 relative to the group's base. A byte of 40 in a group with base 32 means bone 32 +
// 5 = 37.
u32 vertexBone(const CutsceneModelData& mesh, const CsMeshGroup& g, u32 v) {
    const u8 byte = (mesh.flags & CSMESH_PACKED_NORMAL) ? mesh.normals.get()[v * 8 + 6] : mesh.normals.get()[v * 16 + 12];
    return g.boneBase + (byte >> 3);
}

// Saturates instead of wrapping: at 1024 steps per unit, 1.5 becomes 1536, while 40.0 would be
// 40960 and is held at 32767.
i16 toFixed(f32 v, f32 unit) {
    const f32 r = std::round(v * unit);
    return static_cast<i16>(r < -32768.0f ? -32768.0f : r > 32767.0f ? 32767.0f : r);
}

// Moves every vertex into the pose `to`; vertices not yet relative to their bones are first
// taken out of the bind pose `from`.
void poseVertices(CsChrModel* m, const Matrix4* from, const Matrix4* to) {
    // Works in place on the arrays of the model, so running it twice would apply the move twice;
    // csactorPosedMesh guards against that with CSCHR_POSED. For the same reason a vertex must not
    // be covered by two strips.
    CutsceneModelData& mesh = m->mesh;
    Matrix4 fromInv[CSCHR_MAX_BONES];
    for (u32 b = 0; b < m->boneCount; ++b)
        if (mtxInverseAffine(&fromInv[b], &from[b]) == 0.0f) mtxIdentity(&fromInv[b]);
    for (u32 g = 0; g < mesh.groupCount; ++g) {
        const CsMeshGroup& group = mesh.groups[g];
        f32* box = m->groupBounds ? m->groupBounds.get() + 6 * g : nullptr;
        if (box) boxReset(box);
        for (u32 s = 0; s < group.stripCount; ++s) {
            const CsMeshStrip& strip = group.strips[s];
            for (u32 i = 0; i < strip.vertexCount; ++i) {
                const u32 v = strip.firstVertex + i;
                // Without normals there is no per-vertex bone byte, so the whole group follows its
                // base bone. An index past the skeleton falls back to bone 0.
                u32 bone = mesh.normals ? vertexBone(mesh, group, v) : group.boneBase;
                if (bone >= m->boneCount) bone = 0;
                Matrix4 move = to[bone];
                // The inverse bind matrix takes the vertex into its bone's space and the target
                // matrix brings it out again. Vertices already relative to their bones need only
                // the second step.
                if (!(m->flags & CSCHR_BONE_RELATIVE)) mtxMul(&move, &fromInv[bone], &to[bone]);
                Vector3 p;
                if (mesh.flags & CSMESH_PACKED_POS) {
                    i16* q = reinterpret_cast<i16*>(mesh.positions.get() + v * 8);
                    // Packed positions are in 1/1024 units around the model offset: a stored 2048
                    // with offset 1.0 is 3.0. The offset is removed again before packing, since
                    // readers add it back.
                    p = {q[0] / 1024.0f + m->offset[0], q[1] / 1024.0f + m->offset[1], q[2] / 1024.0f + m->offset[2]};
                    mtxTransformPoint(&move, &p);
                    q[0] = toFixed(p.x - m->offset[0], 1024.0f);
                    q[1] = toFixed(p.y - m->offset[1], 1024.0f);
                    q[2] = toFixed(p.z - m->offset[2], 1024.0f);
                } else {
                    f32* q = reinterpret_cast<f32*>(mesh.positions.get() + v * 16);
                    p = {q[0], q[1], q[2]};
                    mtxTransformPoint(&move, &p);
                    q[0] = p.x, q[1] = p.y, q[2] = p.z;
                }
                // The box grows from the unrounded point, offset included, so bounds are in model
                // space and not in packed units.
                if (box) boxAddPoint(box, &p);
                if (!mesh.normals) continue;
                if (mesh.flags & CSMESH_PACKED_NORMAL) {
                    i16* q = reinterpret_cast<i16*>(mesh.normals.get() + v * 8);
                    Vector3 n{q[0] / 32767.0f, q[1] / 32767.0f, q[2] / 32767.0f};
                    mtxRotateVector(&move, &n);
                    // Only the first three components are written back; the fourth carries the
                    // bone byte that skinning still needs.
                    q[0] = toFixed(n.x, 32767.0f), q[1] = toFixed(n.y, 32767.0f), q[2] = toFixed(n.z, 32767.0f);
                } else {
                    f32* q = reinterpret_cast<f32*>(mesh.normals.get() + v * 16);
                    Vector3 n{q[0], q[1], q[2]};
                    mtxRotateVector(&move, &n);
                    q[0] = n.x, q[1] = n.y, q[2] = n.z;
                }
            }
        }
    }
}

// The longest chain of bone offsets from a root, plus three quarters of the extra radius.
f32 boneRadius(const CsChrModel* m, const Matrix4* world) {
    // Each bone's distance to its parent is summed up to the root, whose own offset from the
    // origin is not counted. Links of 0.5 and 0.25 with an extra radius of 0.2 give 0.75 + 0.15 =
    // 0.9. The guard ends a chain whose parent links loop.
    f32 longest = 0.0f;
    for (u32 b = 0; b < m->boneCount; ++b) {
        f32 length = 0.0f;
        u32 guard = 0;
        for (i32 c = static_cast<i32>(b); c >= 0 && m->bones[c].parent >= 0 && guard++ < m->boneCount;
             c = m->bones[c].parent) {
            const Matrix4& a = world[c];
            const Matrix4& p = world[m->bones[c].parent];
            const f32 dx = a.m[12] - p.m[12], dy = a.m[13] - p.m[13], dz = a.m[14] - p.m[14];
            length += std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        if (length > longest) longest = length;
    }
    return longest + 0.75f * m->extraRadius;
}
}  // namespace

CsChrModel* csactorChrLoad(void* file, i32 size) {
    if (!file || size < static_cast<i32>(sizeof(CsChrModel))) {
        if (file) logPrintf("cutscene: CHR model of %d bytes is too short\n", size);
        return nullptr;
    }
    auto* m = static_cast<CsChrModel*>(file);
    if (m->magic != CSCHR_MAGIC) {
        logPrintf("cutscene: not a CHR model\n");
        return nullptr;
    }
    // Must come before the offsets are read: in a relocated model these fields hold pointers and
    // would fail the range checks. Any non-zero value counts, so a posed model is returned here
    // too.
    if (m->relocated) return m;
    const u32 bytes = static_cast<u32>(size);
    u8* base = static_cast<u8*>(file);
    CutsceneModelData& mesh = m->mesh;
    const u32 n = mesh.vertexCount;
    const u32 posSize = (mesh.flags & CSMESH_PACKED_POS) ? 8 : 16, uvSize = (mesh.flags & CSMESH_PACKED_UV) ? 4 : 8;
    const u32 nrmSize = (mesh.flags & CSMESH_PACKED_NORMAL) ? 8 : 16;
    // Before relocation the raw values are file offsets. They are kept in locals because the
    // fields are overwritten further down.
    const u32 pos = mesh.positions.raw(), uv = mesh.uvs.raw(), nrm = mesh.normals.raw(), groups = mesh.groups.raw();
    const u32 bones = m->bones.raw(), passes = m->groupPasses.raw(), bounds = m->groupBounds.raw();
    const char* bad = nullptr;
    if (m->boneCount > static_cast<u32>(CSCHR_MAX_BONES)) bad = "bone count";
    else if (n && (!inFile(pos, u64{n} * posSize, bytes) || (uv && !inFile(uv, u64{n} * uvSize, bytes)) ||
                   (nrm && !inFile(nrm, u64{n} * nrmSize, bytes))))
        bad = "vertex arrays";
    else if (!n && pos) bad = "vertex arrays";
    else if (mesh.groupCount && !inFile(groups, u64{mesh.groupCount} * sizeof(CsMeshGroup), bytes)) bad = "groups";
    else if (m->boneCount && !inFile(bones, u64{m->boneCount} * sizeof(CsBoneRow), bytes)) bad = "bone rows";
    else if (passes && !inFile(passes, mesh.groupCount, bytes)) bad = "group passes";
    else if (bounds && !inFile(bounds, u64{mesh.groupCount} * 24, bytes)) bad = "group bounds";
    // The rows can be walked now that the arrays themselves are known to lie in the file. Nothing
    // is written until this pass is through, so a rejected file stays unchanged.
    if (!bad) {
        auto* g = reinterpret_cast<CsMeshGroup*>(base + groups);
        for (u32 i = 0; i < mesh.groupCount && !bad; ++i) {
            const u32 strips = g[i].strips.raw();
            if (g[i].stripCount && !inFile(strips, u64{g[i].stripCount} * sizeof(CsMeshStrip), bytes)) bad = "strips";
            // The limit matches the skin array, which has 32 entries beyond the largest base of
            // 64.
            if (g[i].boneBase > static_cast<u32>(CSCHR_MAX_BONES)) bad = "bone base";
            const auto* s = reinterpret_cast<const CsMeshStrip*>(base + strips);
            for (u32 k = 0; k < g[i].stripCount && !bad; ++k)
                if (u64{s[k].firstVertex} + s[k].vertexCount > n) bad = "strips";
        }
        const auto* rows = reinterpret_cast<const CsBoneRow*>(base + bones);
        for (u32 b = 0; b < m->boneCount && !bad; ++b)
            for (i8 link : {rows[b].parent, rows[b].firstChild, rows[b].nextSibling})
                if (link < -1 || link >= static_cast<i32>(m->boneCount)) bad = "bone rows";
    }
    if (bad) {
        logPrintf("cutscene: CHR model has bad %s\n", bad);
        return nullptr;
    }
    // Offset 0 means an absent optional array and becomes null, not a pointer to the header.
    auto at = [&](u32 offset) { return offset ? base + offset : nullptr; };
    mesh.positions = at(pos);
    mesh.uvs = at(uv);
    mesh.normals = at(nrm);
    mesh.groups = reinterpret_cast<CsMeshGroup*>(at(groups));
    for (u32 i = 0; i < mesh.groupCount; ++i)
        mesh.groups[i].strips = reinterpret_cast<CsMeshStrip*>(at(mesh.groups[i].strips.raw()));
    m->bones = reinterpret_cast<CsBoneRow*>(at(bones));
    m->groupPasses = at(passes);
    m->groupBounds = reinterpret_cast<f32*>(at(bounds));
    m->relocated = 1;
    return m;
}

void csactorModelActorInit(CsModelActor* a, i32 slot) {
    if (!a || slot < 0 || slot >= CS_MAX_MODELS) return;
    ActorPose& p = s_pose[slot];
    // Also clears hasRoot and the stored root, so a slot used again does not inherit motion from
    // its former actor.
    std::memset(&p, 0, sizeof p);
    mtxIdentityArray(p.skin, CSCHR_MAX_BONES + 32);
    for (i32 b = 0; b < CSCHR_MAX_BONES; ++b) {
        mtxIdentity(&p.reference[b]);
        mtxIdentity(&p.world[b]);
    }
    a->bones = p.skin[0].m;
    s_slotActor[slot] = a;
    // Set to -1 first, so an actor without a model holds no texture for csactorRelease to free.
    // The model has to be attached before this call for a shadow texture to be made.
    a->shadowTexture = -1;
    if (a->model) emCreateRenderTexture(CS_SHADOW_TEXTURE_SIZE, CS_SHADOW_TEXTURE_SIZE, &a->shadowTexture);
}

const CsModelActor* csactorOfSlot(i32 slot) { return slot >= 0 && slot < CS_MAX_MODELS ? s_slotActor[slot] : nullptr; }

const Matrix4* csactorBoneMatrices(const CsModelActor* a) {
    const i32 s = slotOf(a);
    return s < 0 ? nullptr : s_pose[s].skin;
}
const f32* csactorRootMotion(const CsModelActor* a) {
    const i32 s = slotOf(a);
    return s < 0 ? nullptr : s_pose[s].rootMotion;
}

void csactorPosedMesh(CsModelActor* a, const char* animFile, i32 animId) {
    auto* m = const_cast<CsChrModel*>(chrOf(a));
    const i32 s = slotOf(a);
    if (!m || s < 0) return;
    i32 id = animId;
    if (animFile && animFileRegister(animFile, CS_POSE_ANIM_ID, 1)) {
        // These are the flags sampleLocal tests for a moving root; with them the posed mesh keeps
        // the root's x and z.
        animSetFlags(CS_POSE_ANIM_ID, 0x82, 0x1800);
        id = CS_POSE_ANIM_ID;
    }
    ActorPose& p = s_pose[s];
    // Bones the animation lacks (all of them, when it has no data) take the bind pose.
    if (bindPose(m)) {
        Matrix4 bind[CSCHR_MAX_BONES], first[CSCHR_MAX_BONES];
        bindWorld(m, bind);
        f32 root[3];
        bool moves;
        worldPose(m, id, 0.0f, 0, first, root, &moves);
        // The vertices are moved once: a model read again from a pak comes unposed.
        if (!(m->relocated & CSCHR_POSED)) poseVertices(m, bind, first);
        // The bit is added to the relocation mark, giving 3, and stays with the model. The
        // reference below is still computed on later calls because it belongs to the actor's slot,
        // not to the model.
        m->relocated |= CSCHR_POSED;
        for (u32 b = 0; b < m->boneCount; ++b)
            if (mtxInverseAffine(&p.reference[b], &first[b]) == 0.0f) mtxIdentity(&p.reference[b]);
        m->radius = boneRadius(m, first) * (g_gameRunningLevel == LEVEL_MENUS ? 1.1f : 1.0f);
    } else {
        for (u32 b = 0; b < m->boneCount; ++b) mtxIdentity(&p.reference[b]);
    }
    // The model is drawn in the passes its groups use.
    if (m->groupPasses)
        for (u32 g = 0; g < m->mesh.groupCount; ++g) m->flags |= static_cast<u32>(m->groupPasses[g] & 7) * CSCHR_PASS0;
    // Comes after the vertices are moved, so that a newly built mesh takes the posed positions and
    // normals. A mesh that is found is kept.
    if (!csMeshFind(&m->mesh)) csMeshBuild(&m->mesh, 0);
}

void csactorRelease() {
    for (i32 s = 0; s < CS_MAX_MODELS; ++s) {
        CsModelActor* a = s_slotActor[s];
        if (a && a->shadowTexture >= 0) emFreeTexture(a->shadowTexture);
        // Resetting the index keeps a second call from freeing the same texture again.
        if (a) a->shadowTexture = -1;
        s_slotActor[s] = nullptr;
    }
}

void csactorPose(CsModelActor* a, i32 animId, f32 seconds, i32 cut) {
    const CsChrModel* m = chrOf(a);
    const i32 s = slotOf(a);
    if (!m || s < 0) return;
    ActorPose& p = s_pose[s];
    f32 root[3] = {0, 0, 0};
    bool moves = false;
    worldPose(m, animId, seconds, cut, p.world, root, &moves);
    // Root motion is the step since the previous call: a root x going from 1.0 to 1.25 gives 0.25.
    // It is zero on the first call and for animations whose root is held in place.
    for (i32 i = 0; i < 3; ++i) p.rootMotion[i] = moves && p.hasRoot ? root[i] - p.root[i] : 0.0f;
    std::memcpy(p.root, root, sizeof root);
    p.hasRoot = 1;
    // The reference undoes the pose the vertices were built in, then the world matrix applies the
    // current one. When the current pose equals the first animation's pose the product is the
    // identity, up to rounding.
    for (u32 b = 0; b < m->boneCount; ++b) mtxMul(&p.skin[b], &p.reference[b], &p.world[b]);
}

void csactorPoseAll(CsInfo* info) {
    if (!info) return;
    // Tested once for the whole pass, so all actors snap to a key on the same frame.
    const i32 cut = static_cast<i32>(csCameraIsCut(info));
    for (u32 i = 0; i < info->actorCount; ++i) {
        CsActor& actor = info->actors[i];
        CsModelActor* m = actor.model.get();
        // A hidden actor keeps its last matrices and root, so its first step when shown again
        // spans the hidden time.
        if (!m || !m->visible) continue;
        csactorPose(m, m->animId, csinfoActorLoopTime(static_cast<i32>(i), m->animTime), cut);
        const i32 slot = slotOf(m);
        // The slot travels with the request so that the paint callback can be told which actor to
        // draw; the check above keeps -1 out of the unsigned argument.
        if (m->castShadow && m->shadowTexture >= 0 && slot >= 0)
            rtpaintAdd(m->shadowTexture, csdrawPaintShadow, 0, static_cast<u32>(slot));
    }
}

// ---- Prop actors ----------------------------------------------------------------------------

PropRecord* csactorPropCreate(CsModelEntry* e, const char* modelPath, i32 animId) {
    if (!e) return nullptr;
    const PreloadRequest* r = modelPath ? preloadFindModel(modelPath) : nullptr;
    ModelHeader* h = r ? static_cast<ModelHeader*>(r->data) : nullptr;
    if (!h) {
        logPrintf("cutscene: prop model \"%s\" is not loaded\n", modelPath ? modelPath : "");
        return nullptr;
    }
    const i32 slot = static_cast<i32>(e->propSlot);
    // The definition slot must have its model before propCreate makes a prop from that slot.
    propDefSetModel(slot, h);
    const f32 origin[3] = {0, 0, 0};
    PropRecord* p = propCreate(slot, origin, nullptr, 0, 0);
    if (!p) return nullptr;
    if (p->model) obInitAnim(p->model.get(), animId, 1.0f);
    p->flags |= CS_PROP_ACTOR_FLAGS;
    // Marked only once the prop exists; the earlier returns leave the entry's flags unchanged.
    e->flags |= CS_MODELFLAG_PROP;
    return p;
}

void csactorPropsUpdate(CsInfo* info) {
    if (!info) return;
    for (u32 i = 0; i < info->actorCount; ++i) {
        CsActor& a = info->actors[i];
        PropRecord* p = a.prop.get();
        if (!p || !a.started) continue;
        // Both ends of the window count as inside. Outside it the prop loses its actor flags,
        // while its animation and room stay as they were.
        if (info->time < a.start || info->time > a.end) {
            p->flags &= ~CS_PROP_ACTOR_FLAGS;
            continue;
        }
        if (ModelInstance* in = p->model.get()) {
            // Started again only when the animation differs. The time is set afterwards, directly
            // from the cutscene clock: a start of 3.0 s at cutscene time 4.5 s gives 1.5 s, so the
            // prop follows jumps in time.
            if (in->trackA.animId != a.animId) obInitAnim(in, static_cast<i32>(a.animId), 1.0f);
            in->trackA.time = info->time - a.start;
        }
        p->flags |= CS_PROP_ACTOR_FLAGS;
        // Its room: the floor under it, else the camera's, else the global list.
        const Vector3 at{p->position[0], p->position[1], p->position[2]};
        i32 room = floorFindRoom(&at, 1.0f, 0.5f);
        if (room <= 0 && currentCamera) room = currentCamera->room;
        p->room = room > 0 ? room : CS_PROP_ROOM_NONE;
    }
}
