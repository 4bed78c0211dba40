// Matrices, vectors and quaternions; conventions in maths.h.
// Single-precision throughout: every sine, root and arc function is the float one.
#include "core/maths.h"

#include <cmath>
#include <cstring>

// Static storage makes this all zeros, not an identity, until mtxIdentity has run on it.
Matrix4 mtxIdentityGlobal;

namespace {

// Serves two tests: the smallest determinant mtxInverseAffine accepts, and how close to 1 the dot
// product in quatSlerp may come before it blends linearly.
constexpr f32 MTX_INVERSE_EPSILON = 1.1920929e-7f;   // FLT_EPSILON
// Compared with squared lengths, so vectors shorter than about 0.000316 count as having no
// direction.
constexpr f32 MTX_NORMALISE_MIN_SQ = 1e-7f;
constexpr f32 MTX_BOX_LIMIT = 3.4028235e38f;         // FLT_MAX

inline f32 dot3(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline Vector3 cross3(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The view builder's normalisation: v / |v|, and a vector whose squared length is
// not above 0 is scaled by that squared length (so a zero vector stays zero).
inline Vector3 lookNormalise(const Vector3& v) {
    f32 sq = dot3(v, v);
    if (sq > 0.0f) {
        f32 len = std::sqrt(sq);
        return {v.x / len, v.y / len, v.z / len};
    }
    return {v.x * sq, v.y * sq, v.z * sq};
}

// Normalised only when long enough to have a direction.
inline Vector3 normaliseIfLong(const Vector3& v) {
    f32 sq = dot3(v, v);
    if (sq >= MTX_NORMALISE_MIN_SQ) {
        f32 len = std::sqrt(sq);
        return {v.x / len, v.y / len, v.z / len};
    }
    return v;
}

// a - (a.v) v
inline Vector3 orthogonalise(const Vector3& a, const Vector3& v) {
    // The result is perpendicular to v only when v has unit length, since d is not divided by v's
    // squared length.
    f32 d = dot3(a, v);
    return {a.x - d * v.x, a.y - d * v.y, a.z - d * v.z};
}

inline Vector3 row(const Matrix4* m, int r) { return {m->m[4 * r], m->m[4 * r + 1], m->m[4 * r + 2]}; }

inline void setRow(Matrix4* m, int r, const Vector3& v, f32 w) {
    m->m[4 * r] = v.x;
    m->m[4 * r + 1] = v.y;
    m->m[4 * r + 2] = v.z;
    m->m[4 * r + 3] = w;
}

inline void setRotationRows(Matrix4* m, const Vector3& r0, const Vector3& r1, const Vector3& r2) {
    setRow(m, 0, r0, 0.0f);
    setRow(m, 1, r1, 0.0f);
    setRow(m, 2, r2, 0.0f);
    m->m[12] = m->m[13] = m->m[14] = 0.0f;
    m->m[15] = 1.0f;
}

// Writes out while still reading a and b, so out must not overlap either; mtxMul passes a
// temporary for this reason.
inline void mulInto(f32* out, const f32* a, const f32* b) {
    for (int i = 0; i < 4; ++i) {
        const f32* ar = a + 4 * i;
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = ar[0] * b[j] + ar[1] * b[4 + j] + ar[2] * b[8 + j] + ar[3] * b[12 + j];
    }
}

inline f32 quatDot(const Quaternion& a, const Quaternion& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

}  // namespace

// ---- Builders ----

void mtxIdentity(Matrix4* m) {
    std::memset(m->m, 0, sizeof(m->m));
    m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1.0f;
}

void mtxIdentityArray(Matrix4* m, i32 count) {
    for (i32 i = 0; i < count; ++i) mtxIdentity(&m[i]);
}

// The identity has to come first, because only the four elements that differ from it are written
// afterwards. A quarter turn makes row 1 (0, 0, 1): +Y goes to +Z.
void mtxRotationX(Matrix4* m, f32 angle) {
    f32 c = std::cos(angle), s = std::sin(angle);
    mtxIdentity(m);
    m->m[5] = c;
    m->m[6] = s;
    m->m[9] = -s;
    m->m[10] = c;
}

void mtxRotationY(Matrix4* m, f32 angle) {
    f32 c = std::cos(angle), s = std::sin(angle);
    mtxIdentity(m);
    m->m[0] = c;
    m->m[2] = -s;
    m->m[8] = s;
    m->m[10] = c;
}

void mtxRotationZ(Matrix4* m, f32 angle) {
    f32 c = std::cos(angle), s = std::sin(angle);
    mtxIdentity(m);
    m->m[0] = c;
    m->m[1] = s;
    m->m[4] = -s;
    m->m[5] = c;
}

// The product Rz x Rx x Ry written out, which saves two matrix multiplications. Element 9 depends
// on ax alone, and mtxToEuler starts from it when it takes the angles back out; a change of order
// here must be matched there.
void mtxRotationEuler(Matrix4* m, f32 ax, f32 ay, f32 az) {
    f32 cx = std::cos(ax), sx = std::sin(ax);
    f32 cy = std::cos(ay), sy = std::sin(ay);
    f32 cz = std::cos(az), sz = std::sin(az);
    f32* e = m->m;
    e[0] = cz * cy + sz * sx * sy;
    e[1] = sz * cx;
    e[2] = -cz * sy + sz * sx * cy;
    e[3] = 0.0f;
    e[4] = -sz * cy + cz * sx * sy;
    e[5] = cz * cx;
    e[6] = sz * sy + cz * sx * cy;
    e[7] = 0.0f;
    e[8] = cx * sy;
    e[9] = -sx;
    e[10] = cx * cy;
    e[11] = 0.0f;
    e[12] = e[13] = e[14] = 0.0f;
    e[15] = 1.0f;
}

// The rotation builder clears m[12..14], so the translation has to be set after it.
void mtxTranslationRotY(Matrix4* m, f32 x, f32 y, f32 z, f32 angle) {
    mtxRotationY(m, angle);
    mtxSetTranslation(m, x, y, z);
}

void mtxTranslationEuler(Matrix4* m, f32 x, f32 y, f32 z, f32 ax, f32 ay, f32 az) {
    mtxRotationEuler(m, ax, ay, az);
    mtxSetTranslation(m, x, y, z);
}

void mtxTranslation(Matrix4* m, f32 x, f32 y, f32 z) {
    mtxIdentity(m);
    mtxSetTranslation(m, x, y, z);
}

Matrix4* mtxSetTranslation(Matrix4* m, f32 x, f32 y, f32 z) {
    m->m[12] = x;
    m->m[13] = y;
    m->m[14] = z;
    return m;
}

void mtxAddTranslation(Matrix4* m, f32 x, f32 y, f32 z) {
    m->m[12] += x;
    m->m[13] += y;
    m->m[14] += z;
}

void mtxScaling(Matrix4* m, f32 sx, f32 sy, f32 sz) {
    mtxIdentity(m);
    m->m[0] = sx;
    m->m[5] = sy;
    m->m[10] = sz;
}

void mtxScalingUniform(Matrix4* m, f32 s) { mtxScaling(m, s, s, s); }

// Scales the columns, and the loop includes row 3, so the translation is scaled too: x translation
// 5 with sx 2 becomes 10.
void mtxPostScale(Matrix4* m, f32 sx, f32 sy, f32 sz) {
    for (int r = 0; r < 4; ++r) {
        m->m[4 * r] *= sx;
        m->m[4 * r + 1] *= sy;
        m->m[4 * r + 2] *= sz;
    }
}

void mtxRotationAxis(Matrix4* m, const Vector3* axis, f32 angle) {
    mtxRotationAxisSinCos(m, axis, std::sin(angle), std::cos(angle));
}

// The signs of the sine terms are those of the transposed rotation, hence the opposite turn. For
// axis (0, 0, 1) with s = 1 and c = 0, e[1] is -1 where mtxRotationZ gives +1. The axis is not
// normalised here; another length would distort the matrix.
void mtxRotationAxisSinCos(Matrix4* m, const Vector3* axis, f32 s, f32 c) {
    f32 x = axis->x, y = axis->y, z = axis->z;
    f32 t = 1.0f - c;
    f32* e = m->m;
    e[0] = x * x * t + c;
    e[1] = x * y * t - z * s;
    e[2] = x * z * t + y * s;
    e[3] = 0.0f;
    e[4] = x * y * t + z * s;
    e[5] = y * y * t + c;
    e[6] = y * z * t - x * s;
    e[7] = 0.0f;
    e[8] = x * z * t - y * s;
    e[9] = y * z * t + x * s;
    e[10] = z * z * t + c;
    e[11] = 0.0f;
    e[12] = e[13] = e[14] = 0.0f;
    e[15] = 1.0f;
}

// Moves p to the origin, turns, and moves back; the negated angle cancels the opposite sense of
// mtxRotationAxis. Both axis and p are read after m has been written, so neither may point into m.
void mtxRotationAxisAtPoint(Matrix4* m, f32 angle, const Vector3* axis, const Vector3* p) {
    Matrix4 r, t;
    mtxTranslation(m, -p->x, -p->y, -p->z);
    mtxRotationAxis(&r, axis, -angle);
    mtxMul(m, m, &r);
    mtxTranslation(&t, p->x, p->y, p->z);
    mtxMul(m, m, &t);
}

void mtxLookDir(Matrix4* m, f32 eyeX, f32 eyeY, f32 eyeZ, f32 dirX, f32 dirY, f32 dirZ,
                f32 upX, f32 upY, f32 upZ) {
    // Builds the camera axes: z is opposite to the view direction, x = up x z, and y = z x x.
    // Neither the direction nor up needs unit length. If up and the direction give a zero cross
    // product, x and y stay zero and the matrix cannot be inverted.
    Vector3 d = {dirX, dirY, dirZ};
    f32 dSq = dot3(d, d);
    Vector3 z;
    if (dSq > 0.0f) {
        f32 len = std::sqrt(dSq);
        z = {-d.x / len, -d.y / len, -d.z / len};
    } else {
        z = {d.x * dSq, d.y * dSq, d.z * dSq};
    }
    Vector3 up = {upX, upY, upZ};
    Vector3 x = lookNormalise(cross3(up, z));
    Vector3 y = lookNormalise(cross3(z, x));
    Vector3 eye = {eyeX, eyeY, eyeZ};
    f32* e = m->m;
    // The axes go into columns, which makes this the inverse of the camera's own rotation; the
    // translation is therefore the eye projected on each axis and negated. With the eye at (0, 0,
    // 5) looking along -Z, e[14] is -5, so the world origin lands 5 units in front.
    e[0] = x.x; e[4] = x.y; e[8] = x.z;
    e[1] = y.x; e[5] = y.y; e[9] = y.z;
    e[2] = z.x; e[6] = z.y; e[10] = z.z;
    e[3] = e[7] = e[11] = 0.0f;
    e[12] = -dot3(x, eye);
    e[13] = -dot3(y, eye);
    e[14] = -dot3(z, eye);
    e[15] = 1.0f;
}

void mtxLookAt(Matrix4* m, const Vector3* eye, const Vector3* target, const Vector3* up) {
    mtxLookDir(m, eye->x, eye->y, eye->z, target->x - eye->x, target->y - eye->y,
               target->z - eye->z, up->x, up->y, up->z);
}

// m[11] = -1 puts -z into w for the later divide, and m[15] stays 0. With zNear 1 and zFar 101,
// m[10] and m[14] are both -1.01: z = -1 gives depth 0, and z = -101 gives 101 / 101 = 1. zNear
// and zFar must differ, and aspect must not be 0.
void mtxPerspective(Matrix4* m, f32 aspect, f32 fovY, f32 zNear, f32 zFar) {
    f32 cot = 1.0f / std::tan(fovY * 0.5f);
    f32 range = zFar - zNear;
    std::memset(m->m, 0, sizeof(m->m));
    m->m[0] = cot / aspect;
    m->m[5] = cot;
    m->m[10] = -zFar / range;
    m->m[11] = -1.0f;
    m->m[14] = -zFar * zNear / range;
}

// Note the argument order: left, bottom, right, top. With left 0 and right 640, m[0] is 1/320 and
// m[12] is -1, so x = 0 maps to -1 and x = 640 to +1. Each pair of limits must differ, as their
// difference is a divisor.
void mtxOrtho(Matrix4* m, f32 left, f32 bottom, f32 right, f32 top, f32 zNear, f32 zFar) {
    std::memset(m->m, 0, sizeof(m->m));
    m->m[0] = 2.0f / (right - left);
    m->m[5] = 2.0f / (top - bottom);
    m->m[10] = 1.0f / (zNear - zFar);
    m->m[12] = (left + right) / (left - right);
    m->m[13] = (bottom + top) / (bottom - top);
    m->m[14] = zNear / (zNear - zFar);
    m->m[15] = 1.0f;
}

void mtxFromRows(Matrix4* m, const Vector3* r0, const Vector3* r1, const Vector3* r2) {
    setRotationRows(m, *r0, *r1, *r2);
}

// Makes v row 1 and derives the other two rows from a helper axis. The helper is X, or Z when v
// lies almost along X, where removing the part along v would leave next to nothing. v must be of
// unit length, as it is stored unchanged; (0, 1, 0) gives row 2 = (1, 0, 0) and row 0 = (0, 0,
// -1).
void mtxFromUpVector(Matrix4* m, const Vector3* v) {
    Vector3 up = *v;
    Vector3 aux = std::fabs(up.x) > 0.999f ? Vector3{0.0f, 0.0f, 1.0f} : Vector3{1.0f, 0.0f, 0.0f};
    Vector3 r2 = normaliseIfLong(orthogonalise(aux, up));
    setRotationRows(m, cross3(up, r2), up, r2);
}

// Same method as mtxFromUpVector, but v becomes row 0. Near +X or -X the helper switches to -Z or
// +Z, since X itself would have almost no part perpendicular to v. v must have unit length.
void mtxFromXVector(Matrix4* m, const Vector3* v) {
    Vector3 r0 = *v;
    Vector3 aux = {1.0f, 0.0f, 0.0f};
    if (r0.x > 0.9999f)
        aux = {0.0f, 0.0f, -1.0f};
    else if (r0.x < -0.9999f)
        aux = {0.0f, 0.0f, 1.0f};
    Vector3 r2 = normaliseIfLong(orthogonalise(aux, r0));
    setRotationRows(m, r0, cross3(r2, r0), r2);
}

// Replaces row 1 by the unit vector v while keeping row 2 as close to its old direction as it can.
// When the old row 2 is nearly parallel to v, the old row 0 stands in for it, negated if row 2
// pointed against v. The translation is cleared, so a caller that needs it must save it first.
void mtxReaimY(Matrix4* m, const Vector3* v) {
    Vector3 up = *v;
    Vector3 old0 = row(m, 0), old2 = row(m, 2);
    Vector3 base = old2;
    f32 d = dot3(old2, up);
    if (std::fabs(d) >= 0.9999f) base = d < 0.0f ? Vector3{-old0.x, -old0.y, -old0.z} : old0;
    Vector3 r2 = normaliseIfLong(orthogonalise(base, up));
    setRotationRows(m, cross3(up, r2), up, r2);
}

void mtxFromForward(Matrix4* m, const Vector3* d) {
    mtxIdentity(m);
    f32 sq = dot3(*d, *d);
    // Written as a negated >= so that a NaN length also takes the early return.
    if (!(sq >= MTX_NORMALISE_MIN_SQ)) return;   // no usable direction: identity rows
    f32 len = std::sqrt(sq);
    Vector3 n = {d->x / len, d->y / len, d->z / len};
    // For a horizontal d this is a plain turn about Y: d = (3, 0, 0) gives n = (1, 0, 0) and row 0
    // = (0, 0, -1), the same as mtxRotationY at a quarter turn. Row 1 stays the Y axis whatever d
    // is.
    setRow(m, 0, {n.z, 0.0f, -n.x}, 0.0f);
    setRow(m, 1, {0.0f, 1.0f, 0.0f}, 0.0f);
    setRow(m, 2, n, 0.0f);
}

// ---- Products and transforms ----

void mtxCopy(Matrix4* dst, const Matrix4* src) { std::memmove(dst->m, src->m, sizeof(dst->m)); }

void mtxCopyToArray(Matrix4* dst, const Matrix4* src, i32 count) {
    Matrix4 copy = *src;   // src may be one of the destinations
    for (i32 i = 0; i < count; ++i) dst[i] = copy;
}

// The product is completed in tmp before dst is touched; this is what lets mtxPreMul and the array
// versions pass the same matrix as source and destination.
void mtxMul(Matrix4* dst, const Matrix4* a, const Matrix4* b) {
    f32 tmp[16];
    mulInto(tmp, a->m, b->m);
    std::memcpy(dst->m, tmp, sizeof(tmp));
}

void mtxPreMul(Matrix4* m, const Matrix4* a) { mtxMul(m, a, m); }

// dst and src may be the same array, but m must not be one of the dst entries, because it is read
// again on each pass.
void mtxMulArray(Matrix4* dst, const Matrix4* src, const Matrix4* m, i32 count) {
    for (i32 i = 0; i < count; ++i) mtxMul(&dst[i], &src[i], m);
}

// Each result is pre x src x post, so pre acts first on a row vector. As in mtxMulArray, pre and
// post must lie outside dst.
void mtxMulArrayBetween(Matrix4* dst, const Matrix4* src, const Matrix4* pre,
                        const Matrix4* post, i32 count) {
    for (i32 i = 0; i < count; ++i) {
        Matrix4 t;
        mtxMul(&t, pre, &src[i]);
        mtxMul(&dst[i], &t, post);
    }
}

const Matrix4* mtxTransformPoint(const Matrix4* m, Vector3* p) {
    const f32* e = m->m;
    f32 x = p->x, y = p->y, z = p->z;
    p->x = x * e[0] + y * e[4] + z * e[8] + e[12];
    p->y = x * e[1] + y * e[5] + z * e[9] + e[13];
    p->z = x * e[2] + y * e[6] + z * e[10] + e[14];
    return m;
}

// Multiplies by the transposed 3x3 but adds the translation as it stands. For a pure rotation this
// turns the point backwards and then translates it forwards, so it does not undo
// mtxTransformPoint.
void mtxTransformPointColumn(const Matrix4* m, Vector3* p) {
    const f32* e = m->m;
    f32 x = p->x, y = p->y, z = p->z;
    p->x = e[0] * x + e[1] * y + e[2] * z + e[12];
    p->y = e[4] * x + e[5] * y + e[6] * z + e[13];
    p->z = e[8] * x + e[9] * y + e[10] * z + e[14];
}

// Keeps the fourth component, which a projection needs for its divide. The result is gathered in r
// first, so out may overlap in.
void mtxTransformPoint4(const Matrix4* m, const Vector3* in, f32 out[4]) {
    const f32* e = m->m;
    f32 x = in->x, y = in->y, z = in->z;
    f32 r[4];
    for (int j = 0; j < 4; ++j) r[j] = x * e[j] + y * e[4 + j] + z * e[8 + j] + e[12 + j];
    std::memcpy(out, r, sizeof(r));
}

void mtxRotateVector(const Matrix4* m, Vector3* v) {
    const f32* e = m->m;
    f32 x = v->x, y = v->y, z = v->z;
    v->x = x * e[0] + y * e[4] + z * e[8];
    v->y = x * e[1] + y * e[5] + z * e[9];
    v->z = x * e[2] + y * e[6] + z * e[10];
}

// The fourth component passes through unchanged. Inputs are copied first, so in and out may be the
// same array.
void mtxRotateVector4(const Matrix4* m, const f32 in[4], f32 out[4]) {
    f32 copy[4] = {in[0], in[1], in[2], in[3]};
    Vector3 v = {copy[0], copy[1], copy[2]};
    mtxRotateVector(m, &v);
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = copy[3];
}

// Takes the dot product with each row, that is, multiplies by the transpose. This undoes
// mtxRotateVector only for a rotation without scale: with a uniform scale of 2, (1, 0, 0) goes out
// as (2, 0, 0) and comes back as (4, 0, 0).
void mtxInvRotateVector(const Matrix4* m, Vector3* v) {
    const f32* e = m->m;
    f32 x = v->x, y = v->y, z = v->z;
    v->x = x * e[0] + y * e[1] + z * e[2];
    v->y = x * e[4] + y * e[5] + z * e[6];
    v->z = x * e[8] + y * e[9] + z * e[10];
}

void mtxTranspose(Matrix4* dst, const Matrix4* src) {
    // In place, only the pairs above the diagonal are swapped; visiting all sixteen elements would
    // swap each pair back. The copying loop below needs matrices that do not overlap.
    if (dst == src) {
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j) {
                f32 t = dst->m[4 * i + j];
                dst->m[4 * i + j] = dst->m[4 * j + i];
                dst->m[4 * j + i] = t;
            }
        return;
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) dst->m[4 * i + j] = src->m[4 * j + i];
}

f32 mtxDeterminant3(const Matrix4* m) { return dot3(row(m, 0), cross3(row(m, 1), row(m, 2))); }

// Inverts the 3x3 part and the translation, taking the last column as 0, 0, 0, 1 without looking
// at it. The limit on d is absolute, so a uniform scale of 0.004 (d = 6.4e-8) is already refused
// as singular. Callers must check for 0 before using dst.
f32 mtxInverseAffine(Matrix4* dst, const Matrix4* src) {
    Vector3 r0 = row(src, 0), r1 = row(src, 1), r2 = row(src, 2);
    f32 d = mtxDeterminant3(src);
    if (std::fabs(d) < MTX_INVERSE_EPSILON) return 0.0f;
    // Columns of the inverse are the cross products of row pairs over d.
    Vector3 c0 = cross3(r1, r2), c1 = cross3(r2, r0), c2 = cross3(r0, r1);
    Vector3 t = {src->m[12], src->m[13], src->m[14]};
    Matrix4 inv;
    f32* e = inv.m;
    e[0] = c0.x / d; e[1] = c1.x / d; e[2] = c2.x / d; e[3] = 0.0f;
    e[4] = c0.y / d; e[5] = c1.y / d; e[6] = c2.y / d; e[7] = 0.0f;
    e[8] = c0.z / d; e[9] = c1.z / d; e[10] = c2.z / d; e[11] = 0.0f;
    // The new translation is -t times the inverted 3x3. With scale 2 and translation (4, 0, 0),
    // the inverse has scale 0.5 and translation (-2, 0, 0). dst is assigned only at the end, so it
    // may be src.
    Vector3 nt = t;
    mtxRotateVector(&inv, &nt);
    e[12] = -nt.x;
    e[13] = -nt.y;
    e[14] = -nt.z;
    e[15] = 1.0f;
    *dst = inv;
    return d;
}

// Expects a rotation without scale. With a positive trace, w is large enough to divide by: a
// quarter turn about X has trace 1, r = 1.4142 and f = 0.3536, giving w = x = 0.7071.
void mtxToQuat(Quaternion* out, const Matrix4* m) {
    const f32* e = m->m;
    f32 trace = e[0] + e[5] + e[10];
    if (trace > 0.0f) {
        f32 r = std::sqrt(trace + 1.0f);
        f32 f = 0.5f / r;
        out->w = r / 2.0f;
        out->x = (e[6] - e[9]) * f;
        out->y = (e[8] - e[2]) * f;
        out->z = (e[1] - e[4]) * f;
        return;
    }
    static const int NEXT[3] = {1, 2, 0};
    // Otherwise w may be near zero, so the largest diagonal element (index 0, 5 or 10, hence 5 *
    // i) picks the component to compute first, which keeps r away from zero. A half turn about Y
    // has diagonal -1, 1, -1: i = 1, r = 2, so y = 1 and the rest are 0.
    int i = 0;
    if (e[5] > e[0]) i = 1;
    if (e[10] > e[5 * i]) i = 2;
    int j = NEXT[i], k = NEXT[j];
    auto at = [e](int r, int c) { return e[4 * r + c]; };
    f32 r = std::sqrt(at(i, i) - (at(j, j) + at(k, k)) + 1.0f);
    f32 f = 0.5f / r;
    f32 q[3];
    q[i] = r / 2.0f;
    q[j] = (at(i, j) + at(j, i)) * f;
    q[k] = (at(i, k) + at(k, i)) * f;
    out->x = q[0];
    out->y = q[1];
    out->z = q[2];
    out->w = (at(j, k) - at(k, j)) * f;
}

void mtxToEuler(const Matrix4* m, f32* ax, f32* ay, f32* az) {
    const f32* e = m->m;
    // The root is never negative, so x stays between -90 and +90 degrees and its cosine is not
    // negative; the atan2 calls below therefore keep their quadrants.
    f32 x = std::atan2(-e[9], std::sqrt(e[8] * e[8] + e[10] * e[10]));
    f32 c = std::cos(x);
    f32 y, z;
    if (std::fabs(c) > 0.0001f) {
        y = std::atan2(e[8] / c, e[10] / c);
        z = std::atan2(e[1] / c, e[5] / c);
    } else {
        // Gimbal lock: X turns a quarter, Y and Z share one axis. Put it all on Z
        // so that mtxRotationEuler rebuilds the matrix from the three angles.
        y = 0.0f;
        // At x = +90 degrees only az - ay can be recovered from the matrix, at -90 degrees only az
        // + ay. With ay fixed at 0, az takes the whole of it.
        if (-e[9] >= 0.0f) {
            x = 1.5707964f;
            z = std::atan2(e[2], e[0]);
        } else {
            x = -1.5707964f;
            z = std::atan2(-e[2], e[0]);
        }
    }
    if (ax) *ax = x;
    if (ay) *ay = y;
    if (az) *az = z;
}

// t = 0 gives a and t = 1 gives b. Scale is not carried over, as the rotation passes through
// quaternions. The translation is worked out before out is written, so out may be a or b, and it
// is stored after quatToMtx, which clears m[12..14].
void mtxBlend(const Matrix4* a, const Matrix4* b, Matrix4* out, f32 t) {
    Quaternion qa, qb, q;
    mtxToQuat(&qa, a);
    mtxToQuat(&qb, b);
    quatSlerp(&qa, &qb, t, &q);
    f32 u = 1.0f - t;
    f32 tx = b->m[12] + (a->m[12] - b->m[12]) * u;
    f32 ty = b->m[13] + (a->m[13] - b->m[13]) * u;
    f32 tz = b->m[14] + (a->m[14] - b->m[14]) * u;
    quatToMtx(out, &q);
    mtxSetTranslation(out, tx, ty, tz);
}

// ---- Quaternions ----

Quaternion* quatIdentity(Quaternion* q) {
    q->x = q->y = q->z = 0.0f;
    q->w = 1.0f;
    return q;
}

void quatCopy(Quaternion* dst, const Quaternion* src) { *dst = *src; }

// The result is built in r, so out may be a or b.
void quatMul(Quaternion* out, const Quaternion* a, const Quaternion* b) {
    Quaternion r;
    r.x = a->w * b->x + a->x * b->w + a->y * b->z - a->z * b->y;
    r.y = a->w * b->y - a->x * b->z + a->y * b->w + a->z * b->x;
    r.z = a->w * b->z + a->x * b->y - a->y * b->x + a->z * b->w;
    r.w = a->w * b->w - a->x * b->x - a->y * b->y - a->z * b->z;
    *out = r;
}

void quatConjugate(Quaternion* out, const Quaternion* q) {
    *out = {-q->x, -q->y, -q->z, q->w};
}

// Divides by the length without a test, so q must not be all zeros.
void quatNormalize(Quaternion* q) {
    f32 len = std::sqrt(quatDot(*q, *q));
    q->x /= len;
    q->y /= len;
    q->z /= len;
    q->w /= len;
}

// A unit axis gives a unit quaternion, built from half the angle: a quarter turn about Y has y = w
// = 0.7071. An axis too short to normalise is used as it is, so a zero axis leaves x, y and z at
// 0.
void quatFromAxisAngle(Quaternion* out, Vector3* axis, f32 angle) {
    f32 sq = dot3(*axis, *axis);
    if (sq > MTX_NORMALISE_MIN_SQ) {
        f32 len = std::sqrt(sq);
        axis->x /= len;
        axis->y /= len;
        axis->z /= len;
    }
    f32 s = std::sin(angle / 2.0f);
    out->x = axis->x * s;
    out->y = axis->y * s;
    out->z = axis->z * s;
    out->w = std::cos(angle / 2.0f);
}

void quatToAxisAngle(const Quaternion* q, Vector3* axis, f32* angle) {
    f32 w = q->w;
    // Rounding can push w of a unit quaternion just past 1, and acos would then return NaN.
    if (w < -1.0f) w = -1.0f;
    if (w > 1.0f) w = 1.0f;
    *angle = 2.0f * std::acos(w);
    f32 s = std::sqrt(1.0f - w * w);
    // s is the sine of half the angle. Near zero there is hardly any turn to take an axis from, so
    // the division is skipped; the identity gives angle 0 and a zero axis, which callers must not
    // take for a unit vector.
    if (std::fabs(s) < 0.0005f) s = 1.0f;
    axis->x = q->x / s;
    axis->y = q->y / s;
    axis->z = q->z / s;
}

void quatToMtx(Matrix4* m, const Quaternion* q) {
    f32 x = q->x, y = q->y, z = q->z, w = q->w;
    // Dividing by the squared length makes the matrix a pure rotation even when q is not
    // normalised; only an all-zero q has no result.
    f32 n = 2.0f / (x * x + y * y + z * z + w * w);
    f32* e = m->m;
    e[0] = 1.0f - n * (y * y + z * z);
    e[1] = n * (x * y + z * w);
    e[2] = n * (x * z - y * w);
    e[3] = 0.0f;
    e[4] = n * (x * y - z * w);
    e[5] = 1.0f - n * (x * x + z * z);
    e[6] = n * (y * z + x * w);
    e[7] = 0.0f;
    e[8] = n * (x * z + y * w);
    e[9] = n * (y * z - x * w);
    e[10] = 1.0f - n * (x * x + y * y);
    e[11] = 0.0f;
    e[12] = e[13] = e[14] = 0.0f;
    e[15] = 1.0f;
}

void quatSlerp(const Quaternion* a, const Quaternion* b, f32 t, Quaternion* out) {
    // The ends are returned exactly, with b's own sign even where the blend would have negated it.
    if (t == 0.0f) {
        *out = *a;
        return;
    }
    if (t == 1.0f) {
        *out = *b;
        return;
    }
    Quaternion qa = *a, qb = *b;
    Quaternion sum = {qa.x + qb.x, qa.y + qb.y, qa.z + qb.z, qa.w + qb.w};
    Quaternion diff = {qa.x - qb.x, qa.y - qb.y, qa.z - qb.z, qa.w - qb.w};
    // q and -q are the same rotation. The sum is at least as long as the difference exactly when
    // the dot product is not negative, so this flips qb when needed to blend along the shorter
    // arc.
    if (!(quatDot(sum, sum) >= quatDot(diff, diff))) qb = {-qb.x, -qb.y, -qb.z, -qb.w};
    f32 c = quatDot(qa, qb);
    f32 s0, s1;
    // As c nears 1 the sine of omega goes to zero and k would blow up, so nearly equal rotations
    // use plain linear weights. This also keeps a c rounded above 1 away from acos. Both inputs
    // should be unit quaternions.
    if (1.0f - c > MTX_INVERSE_EPSILON) {
        f32 omega = std::acos(c);
        f32 k = 1.0f / std::sqrt(1.0f - c * c);
        s0 = std::sin((1.0f - t) * omega) * k;
        s1 = std::sin(t * omega) * k;
    } else {
        s0 = 1.0f - t;
        s1 = t;
    }
    *out = {s0 * qa.x + s1 * qb.x, s0 * qa.y + s1 * qb.y, s0 * qa.z + s1 * qb.z,
            s0 * qa.w + s1 * qb.w};
}

// Computes q x v x conjugate(q) with v as a quaternion of w = 0. The conjugate is the inverse only
// for a unit q; otherwise the result is also scaled by q's squared length. in and out may be the
// same vector.
void quatRotateVector(const Quaternion* q, const Vector3* in, Vector3* out) {
    Quaternion v = {in->x, in->y, in->z, 0.0f};
    Quaternion inv, t, r;
    quatConjugate(&inv, q);
    quatMul(&t, q, &v);
    quatMul(&r, &t, &inv);
    *out = {r.x, r.y, r.z};
}

// ---- Directions, headings and boxes ----

void vecDirToAngles(const Vector3* dir, f32* pitch, f32* yaw) {
    if (yaw) {
        // An x this small snaps to straight ahead or straight back, even if z is tiny too. Other
        // yaws come from atan2 and may be negative, unlike those of vecYawTo.
        if (std::fabs(dir->x) < 0.001f)
            *yaw = dir->z < 0.0f ? 180.0f : 0.0f;
        else
            *yaw = std::atan2(dir->x, dir->z) * MATHS_RAD_TO_DEG;
    }
    // asin needs a value from -1 to 1, so dir should be of unit length; a larger y yields pitch 0
    // instead of NaN.
    if (pitch) *pitch = std::fabs(dir->y) <= 1.0f ? std::asin(dir->y) * MATHS_RAD_TO_DEG : 0.0f;
}

// Yaw 0 looks along +Z, yaw 90 along +X, and a positive pitch looks up. The result has unit
// length.
Vector3* vecAnglesToDir(Vector3* out, f32 pitch, f32 yaw) {
    f32 p = pitch * MATHS_DEG_TO_RAD, y = yaw * MATHS_DEG_TO_RAD;
    f32 cp = std::cos(p);
    *out = {std::sin(y) * cp, std::sin(p), std::cos(y) * cp};
    return out;
}

// Height is ignored. A target straight along -X gives atan2 = -90, returned as 270; two points
// with the same x and z give 0.
f32 vecYawTo(const Vector3* from, const Vector3* to) {
    f32 yaw = std::atan2(to->x - from->x, to->z - from->z) * MATHS_RAD_TO_DEG;
    if (yaw < 0.0f) yaw += 360.0f;
    return yaw;
}

// Starts inside out, with minimum above maximum, so that the first point added replaces both ends.
// A box that gets no point stays that way.
void boxReset(f32 box[6]) {
    box[0] = box[1] = box[2] = MTX_BOX_LIMIT;
    box[3] = box[4] = box[5] = -MTX_BOX_LIMIT;
}

void boxAddPoint(f32 box[6], const Vector3* point) {
    const f32 p[3] = {point->x, point->y, point->z};
    for (int i = 0; i < 3; ++i) {
        // Two separate tests rather than an else, because the first point after boxReset has to
        // set both the minimum and the maximum.
        if (p[i] < box[i]) box[i] = p[i];
        if (p[i] > box[3 + i]) box[3 + i] = p[i];
    }
}
