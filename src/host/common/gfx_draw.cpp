// Vertex input, programs and draw calls of the graphics device. Every draw is checked
// against its buffers before it reaches the output: a draw that would read past a
// buffer is refused whole.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <new>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "host/common/gfx_output.h"
#include "host/common/gfx_submit.h"
#include "host/gfx.h"
#include "host/gfxx.h"

namespace {

// Copied with memcpy because the index data comes as plain bytes and need not be aligned for a
// direct 16-bit or 32-bit read.
u32 indexAt(const void* indices, bool wide, u32 i) {
    if (wide) {
        u32 v;
        std::memcpy(&v, static_cast<const u8*>(indices) + 4 * static_cast<size_t>(i), 4);
        return v;
    }
    u16 v;
    std::memcpy(&v, static_cast<const u8*>(indices) + 2 * static_cast<size_t>(i), 2);
    return v;
}

// The lowest and highest of n (at least one) indices of 2 or 4 bytes. Long index lists (quads
// drawn from a shared list run to thousands) are scanned sixteen 16-bit indices at a time where
// the processor has AVX2.
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] u32 spanWide16(const u8* indices, u32 n, u32* lowest, u32* highest) {
    // Lows start at 65535 and highs at 0, so the first vectors read replace them. Two pairs are
    // kept so that the main loop can take 32 indices a turn; they are merged after the loops.
    __m256i lo = _mm256_set1_epi16(-1), hi = _mm256_setzero_si256(), lo2 = lo, hi2 = hi;
    u32 i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i* at = reinterpret_cast<const __m256i*>(indices + 2 * static_cast<size_t>(i));
        const __m256i v = _mm256_loadu_si256(at), w = _mm256_loadu_si256(at + 1);
        lo = _mm256_min_epu16(lo, v), lo2 = _mm256_min_epu16(lo2, w);
        hi = _mm256_max_epu16(hi, v), hi2 = _mm256_max_epu16(hi2, w);
    }
    for (; i + 16 <= n; i += 16) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(indices + 2 * static_cast<size_t>(i)));
        lo = _mm256_min_epu16(lo, v);
        hi = _mm256_max_epu16(hi, v);
    }
    lo = _mm256_min_epu16(lo, lo2);
    hi = _mm256_max_epu16(hi, hi2);
    // The aligned store below needs these arrays on a 32-byte boundary.
    alignas(32) u16 l[16], h[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(l), lo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(h), hi);
    for (u32 k = 0; k < 16; ++k) {
        *lowest = std::min<u32>(*lowest, l[k]);
        *highest = std::max<u32>(*highest, h[k]);
    }
    // The number of indices scanned, always a multiple of 16. The caller must read the rest: for n
    // of 50 the first loop takes 32, the second 16, and 2 are left.
    return i;
}
#endif

// For n of zero the results would be lowest 0xFFFFFFFF and highest 0, so callers must pass at
// least one index.
void indexSpan(const u8* indices, bool wide, u32 n, u32* lowest, u32* highest) {
    u32 lo = 0xFFFFFFFFu, hi = 0, i = 0;
#if defined(__x86_64__) || defined(__i386__)
    // Asked once and remembered. spanWide16 is built with AVX2 instructions and would stop the
    // program on a processor without them, so it may be called only behind this test.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (!wide && n >= 16 && avx2) i = spanWide16(indices, n, &lo, &hi);
#endif
    // Goes on from where the vector scan stopped, or from the start if it did not run.
    for (; i < n; ++i) {
        const u32 v = indexAt(indices, wide, i);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    *lowest = lo;
    *highest = hi;
}

}  // namespace

// Refreshes the kept lowest and highest index of each block touched by the written bytes. Whole
// blocks are read again, since an overwritten index may have been the old extreme. span trusts
// these words, so they must be renewed after any change to the data. Does nothing while no spans
// are kept.
void GfxIndexBuffer::keepSpans(u32 offset, u32 size) {
    if (!spans_ || size == 0) return;
    const bool wide = format_ == GFXFMT_INDEX32;
    const u32 bytes = wide ? 4 : 2, indices = length_ / bytes;
    // from is a block number, to an index number rounded up so that a partly written index counts.
    // In a 16-bit buffer, offset 10 and size 4 touch indices 5 and 6, and to is 7. Clamping to
    // indices * bytes leaves out a trailing odd byte.
    const u32 from = offset / bytes / SPAN_BLOCK, to = (std::min(offset + size, indices * bytes) + bytes - 1) / bytes;
    for (u32 b = from; b * SPAN_BLOCK < to; ++b) {
        const u32 first = b * SPAN_BLOCK;
        // The last block may be short, so its length is cut to the indices that remain. Each block
        // owns two words: the lowest at 2 * b and the highest just after it.
        indexSpan(data_ + static_cast<size_t>(first) * bytes, wide, std::min(SPAN_BLOCK, indices - first), &spans_[2 * b],
                  &spans_[2 * b + 1]);
    }
}

// The caller must have checked that first + count lies inside the buffer and that count is not
// zero; neither is tested here.
void GfxIndexBuffer::span(u32 first, u32 count, u32* lowest, u32* highest) const {
    const bool wide = format_ == GFXFMT_INDEX32;
    const u32 bytes = wide ? 4 : 2;
    const u32 end = first + count;
    // The blocks lying whole inside the span from their kept words, the ends read.
    const u32 b0 = (first + SPAN_BLOCK - 1) / SPAN_BLOCK, b1 = end / SPAN_BLOCK;
    // With no kept words, or no whole block inside the span, every index is read.
    if (!spans_ || b0 >= b1) {
        indexSpan(data_ + static_cast<size_t>(first) * bytes, wide, count, lowest, highest);
        return;
    }
    u32 lo = 0xFFFFFFFFu, hi = 0;
    for (u32 b = b0; b < b1; ++b) {
        lo = std::min(lo, spans_[2 * b]);
        hi = std::max(hi, spans_[2 * b + 1]);
    }
    u32 l = 0, h = 0;
    // A span starting or ending exactly on a block boundary has no loose indices on that side, and
    // indexSpan must not be called for zero of them.
    if (first < b0 * SPAN_BLOCK) {
        indexSpan(data_ + static_cast<size_t>(first) * bytes, wide, b0 * SPAN_BLOCK - first, &l, &h);
        lo = std::min(lo, l), hi = std::max(hi, h);
    }
    if (end > b1 * SPAN_BLOCK) {
        indexSpan(data_ + static_cast<size_t>(b1) * SPAN_BLOCK * bytes, wide, end - b1 * SPAN_BLOCK, &l, &h);
        lo = std::min(lo, l), hi = std::max(hi, h);
    }
    *lowest = lo;
    *highest = hi;
}

// The bytes a vertex must have for all elements to be read: elements of 12 bytes at offset 0 and 4
// bytes at offset 12 give 16. One element on a stream other than 0, or of a type without a size,
// makes the whole layout undrawable.
u32 gfxDeclSpan(const GfxVertexElement* elements, u32 count) {
    u32 span = 0;
    for (u32 i = 0; i < count; ++i) {
        const GfxVertexElement& e = elements[i];
        const u32 bytes = gfxDeclTypeBytes(e.type);
        if (e.stream != 0 || bytes == 0) return GFX_DECL_UNDRAWABLE;
        span = std::max<u32>(span, e.offset + bytes);
    }
    return span;
}

HResult GfxDevice::changeFVF(u32 fvf) {
    if (fvf == 0) return HR_GFX_INVALIDCALL;
    // decl_ is tested too, as a matching code is of no use without a declaration.
    // SetVertexDeclaration zeroes fvf_, so setting the same code after it binds again.
    if (fvf == fvf_ && decl_) return HR_OK;
    // The two slots used last are tried before the search, which suits draws that alternate
    // between two layouts. The code is compared each time because a slot can be refilled with
    // another one.
    u32 slot = fvfRecent_[0];
    if (!fvfDecls_[slot] || fvfDeclCodes_[slot] != fvf) {
        slot = fvfRecent_[1];
        if (!fvfDecls_[slot] || fvfDeclCodes_[slot] != fvf) {
            slot = fvfSlot(fvf);
            // 16 is one past the last slot and is how fvfSlot reports a code it cannot turn into a
            // declaration. The binding and the recent slots are still unchanged at this point.
            if (slot >= 16) return HR_GFX_INVALIDCALL;
        }
        fvfRecent_[1] = fvfRecent_[0];
        fvfRecent_[0] = static_cast<u8>(slot);
    }
    // Passing true marks the declaration as held through the cache, which is what fvfSlot looks at
    // before it empties a slot.
    holdDecl(fvfDecls_[slot], true);
    fvf_ = fvf;
    shareChanged(SHARE_LAYOUT);
    return HR_OK;
}

u32 GfxDevice::fvfSlot(u32 fvf) {
    u32 slot = 0;
    // The slots fill from the first (one replaced in place when all are in use), so the
    // first empty one ends the search.
    for (u32 i = 0; i < 16; ++i) {
        if (!fvfDecls_[i]) {
            slot = i;
            break;
        }
        if (fvfDeclCodes_[i] == fvf) return i;
    }
    GfxVertexElement elements[GFX_MAX_DECL_LENGTH];
    // Checked before any slot is emptied, so a bad code does not cost a cached declaration.
    if (hrFailed(gfxxDeclaratorFromFvf(fvf, elements)) || gfxxFvfVertexSize(fvf) == 0) return 16;
    if (fvfDecls_[slot]) {  // all slots in use: the oldest goes
        slot = 0;
        // While declCached_ is set, decl_ leans on the cache's reference. Without one of its own,
        // the swapRef below could free the declaration that draws are still using.
        if (decl_ == fvfDecls_[0] && declCached_) {  // still current: held on its own from now
            decl_->AddRef();
            declCached_ = false;
        }
        swapRef(fvfDecls_[0], static_cast<GfxVertexDeclaration*>(nullptr));
    }
    // Not passed to trackResource, unlike those of CreateVertexDeclaration: the cache owns it, and
    // ~GfxDevice releases it from there.
    GfxVertexDeclaration* decl = new GfxVertexDeclaration();
    u32 n = 0;
    while (elements[n].stream != 0xFF) ++n;
    std::memcpy(decl->elements_, elements, (n + 1) * sizeof(GfxVertexElement));
    decl->count_ = n;
    decl->span_ = gfxDeclSpan(decl->elements_, n);
    fvfDecls_[slot] = decl;  // the cache holds the one reference it was made with
    fvfDeclCodes_[slot] = fvf;
    return slot;
}

HResult GfxDevice::SetVertexDeclaration(GfxVertexDeclaration* decl) {
    holdDecl(decl, false);
    fvf_ = 0;
    shareChanged(SHARE_LAYOUT);
    return HR_OK;
}

// Every refusal comes before the first change, so a failed call keeps the old stream, offset and
// stride. A null buffer unbinds, whatever the offset and stride.
HResult GfxDevice::bindStream(u32 stream, GfxVertexBuffer* vb, u32 offset, u32 stride) {
    if (stream != 0) return HR_GFX_INVALIDCALL;  // one stream is all the game uses
    if (!vb) {
        swapRef(stream_, vb);
        streamOffset_ = streamStride_ = streamLimit_ = 0;
        return HR_OK;
    }
    // A zero stride would divide by zero below, and an offset at or past the end would leave no
    // vertex, or wrap the subtraction.
    if (stride == 0 || offset >= vb->length()) return HR_GFX_INVALIDCALL;
    swapRef(stream_, vb);
    streamOffset_ = offset;
    streamStride_ = stride;
    // Whole vertices only: length 1000, offset 100 and stride 32 give 900 / 32 = 28, and the last
    // 4 bytes are not counted.
    streamLimit_ = (vb->length() - offset) / stride;  // a buffer keeps its length
    return HR_OK;
}

HResult GfxDevice::SetIndices(GfxIndexBuffer* ib) {
    swapRef(indices_, ib);
    return HR_OK;
}

HResult GfxDevice::SetProgram(GfxProgram* program) {
    swapRef(program_, program);
    return HR_OK;
}

// The block starts big enough for every effect the game has, so that no frame grows it.
constexpr u32 GFX_CONSTANT_BLOCK_MIN = 16384;

// Grows the current kept block only; the others keep their size. Blocks never shrink. If memory
// runs out it returns false with the old block and its contents still in place.
bool GfxDevice::growConstants(u32 bytes) {
    KeptBlock& k = kept_[keptCurrent_];
    if (bytes <= k.capacity) return true;
    const u32 capacity = std::max(bytes, GFX_CONSTANT_BLOCK_MIN);
    u8* bigger = new (std::nothrow) u8[capacity]();
    if (!bigger) return false;
    // The bytes in use move over before the old block is freed. The new one was zeroed when made,
    // so what lies past them reads as zero.
    if (constantBytes_) std::memcpy(bigger, k.bytes, constantBytes_);
    delete[] k.bytes;
    k.bytes = bigger;
    k.capacity = capacity;
    // constants_ and constantCapacity_ mirror the current block, and must follow it here or they
    // would point at freed memory.
    constants_ = bigger;
    constantCapacity_ = capacity;
    return true;
}

HResult GfxDevice::SetProgramConstants(const void* data, u32 bytes) {
    if (bytes && !data) return HR_GFX_INVALIDCALL;
    if (!growConstants(bytes)) return HR_E_OUTOFMEMORY;
    // With the stamp gone, setConstantsKept cannot mistake this block for the one it stored here
    // earlier.
    kept_[keptCurrent_].stamp = 0;  // the buffer no longer holds a stamped block
    if (bytes) std::memcpy(constants_, data, bytes);
    constantBytes_ = bytes;
    ++constantsSerial_;
    return HR_OK;
}

// Saves copying a block that was set before. The stamp stands for the contents: the data is not
// compared, so a caller must use a new stamp whenever the bytes change. Stamp 0 means the data is
// not to be kept and takes the plain path.
HResult GfxDevice::setConstantsKept(const void* data, u32 bytes, u64 stamp) {
    if (bytes && !data) return HR_GFX_INVALIDCALL;
    if (stamp == 0) return SetProgramConstants(data, bytes);
    for (u32 i = 0; i < KEPT_BLOCKS; ++i) {
        const KeptBlock& k = kept_[i];
        if (k.stamp != stamp || k.setBytes != bytes || (bytes && !k.bytes)) continue;
        selectKept(i, bytes);  // kept as it was set: what a copy of the block would hold
        return HR_OK;
    }
    // Slots are replaced in turn, without regard to how recently each was selected.
    const u32 slot = keptNext_;
    keptNext_ = (keptNext_ + 1) % KEPT_BLOCKS;
    selectKept(slot, 0);  // nothing of the buffer's old block is kept
    // Cleared before the copy and set only after it, so if growConstants fails the slot matches no
    // later stamp.
    kept_[slot].stamp = 0;
    if (!growConstants(bytes)) return HR_E_OUTOFMEMORY;
    if (bytes) std::memcpy(constants_, data, bytes);
    constantBytes_ = bytes;
    kept_[slot].setBytes = bytes;
    kept_[slot].stamp = stamp;
    return HR_OK;
}

HResult GfxDevice::DrawPrimitive(u32 type, u32 startVertex, u32 primitiveCount) {
    return DrawPrimitiveWith(program_, type, startVertex, primitiveCount);
}

HResult GfxDevice::DrawPrimitiveRuns(u32 type, u32 startVertex, const u32* primitiveCounts, u32 runs) {
    return DrawPrimitiveRunsWith(program_, type, startVertex, primitiveCounts, runs);
}

// Draws runs of vertices lying one after another in the stream. All are checked before the first
// is drawn. For a triangle list from vertex 10 with counts 2, 0 and 1, the runs start at 10 and
// 16, the empty one is skipped, and vertices up to 19 must exist.
HResult GfxDevice::DrawPrimitiveRunsWith(GfxProgram* program, u32 type, u32 startVertex, const u32* primitiveCounts,
                                         u32 runs) {
    if (runs == 0) return HR_OK;
    if (!primitiveCounts || type < GFXPT_POINTLIST || type > GFXPT_TRIANGLEFAN) return HR_GFX_INVALIDCALL;
    if (!stream_ || stream_->locked() || !gfxLayoutFits(decl_, streamStride_)) return HR_GFX_INVALIDCALL;
    const u32 limit = streamLimit_;
    constexpr u32 RUNS_AT_ONCE = 16;  // each run's vertices found once, in the check
    u32 counted[RUNS_AT_ONCE];
    // Kept in 64 bits so that many large runs cannot wrap round and slip under the limit.
    u64 end = startVertex;
    for (u32 i = 0; i < runs; ++i) {
        const u32 n = gfxPrimitiveVertices(type, primitiveCounts[i]);
        // No vertices for a non-zero count means the count cannot be drawn; a count of zero is
        // merely an empty run.
        if (n == 0 && primitiveCounts[i] != 0) return HR_GFX_INVALIDCALL;
        if (i < RUNS_AT_ONCE) counted[i] = n;
        end += n;
    }
    if (end > limit) return HR_GFX_INVALIDCALL;
    GfxDrawCall& call = *call_;
    gfxUnindexed(call);
    call.vertices = stream_->bytes() + streamOffset_;
    call.stride = streamStride_;
    call.vertexLimit = limit;
    u32 first = startVertex;
    bool filled = false;
    for (u32 i = 0; i < runs; ++i) {
        // Only the first RUNS_AT_ONCE results were remembered; later ones are worked out again.
        const u32 n = i < RUNS_AT_ONCE ? counted[i] : gfxPrimitiveVertices(type, primitiveCounts[i]);
        if (n == 0) continue;
        call.firstVertex = first;
        call.vertexCount = n;
        first += n;
        // The first non-empty run goes through submit, which fills in the shared part of the call.
        // The rest reuse that same call and change only the vertex range and primitive count, so
        // nothing in between may alter *call_.
        if (!filled) {  // what the draws share, once
            const HResult hr = submit(type, primitiveCounts[i], program);
            if (hrFailed(hr)) return hr;
            filled = true;
            continue;
        }
        call.primitiveCount = primitiveCounts[i];
        ++draws_;
        if (output_) output_->draw(call);
    }
    return HR_OK;
}

// The caller's vertex range is ignored, as the real one is found from the indices themselves.
HResult GfxDevice::DrawIndexedPrimitive(u32 type, i32 baseVertex, u32, u32, u32 startIndex,
                                        u32 primitiveCount) {
    return DrawIndexedPrimitiveWith(program_, type, baseVertex, startIndex, primitiveCount);
}

HResult GfxDevice::DrawIndexedPrimitiveWith(GfxProgram* program, u32 type, i32 baseVertex, u32 startIndex,
                                            u32 primitiveCount) {
    u32 n = gfxPrimitiveVertices(type, primitiveCount);
    if (primitiveCount == 0 && type >= GFXPT_POINTLIST && type <= GFXPT_TRIANGLEFAN) return HR_OK;
    if (n == 0) return HR_GFX_INVALIDCALL;
    if (!stream_ || stream_->locked() || !gfxLayoutFits(decl_, streamStride_)) return HR_GFX_INVALIDCALL;
    if (!indices_ || indices_->locked()) return HR_GFX_INVALIDCALL;
    const bool wide = indices_->format() == GFXFMT_INDEX32;
    const u32 size = wide ? 4 : 2;
    // Done in 64 bits so a huge startIndex cannot wrap. Six 16-bit indices from index 6 need 24
    // bytes.
    if ((static_cast<u64>(startIndex) + n) * size > indices_->length()) return HR_GFX_INVALIDCALL;
    const u32 limit = (stream_->length() - streamOffset_) / streamStride_;
    const u8* idx = indices_->bytes() + static_cast<size_t>(startIndex) * size;
    u32 lowest = 0, highest = 0;
    indices_->span(startIndex, n, &lowest, &highest);
    // baseVertex may be negative, so the sums are signed and 64 bits wide; a range starting below
    // vertex 0 or reaching the limit is refused.
    const i64 lo = static_cast<i64>(baseVertex) + lowest, hi = static_cast<i64>(baseVertex) + highest;
    if (lo < 0 || hi >= limit) return HR_GFX_INVALIDCALL;
    GfxDrawCall& call = *call_;
    call.vertices = stream_->bytes() + streamOffset_;
    call.stride = streamStride_;
    call.vertexLimit = limit;
    // With baseVertex 100 and indices 4 to 7, firstVertex is 104 and vertexCount 4. The indices
    // are passed on unshifted, so baseVertex has to go with them.
    call.firstVertex = static_cast<u32>(lo);
    call.vertexCount = static_cast<u32>(hi - lo + 1);
    call.indices = idx;
    call.index32 = wide;
    call.indexCount = n;
    call.baseVertex = baseVertex;
    return submit(type, primitiveCount, program);
}

HResult GfxDevice::DrawPrimitiveUP(u32 type, u32 primitiveCount, const void* vertices, u32 stride) {
    u32 n = gfxPrimitiveVertices(type, primitiveCount);
    if (primitiveCount == 0 && type >= GFXPT_POINTLIST && type <= GFXPT_TRIANGLEFAN) return HR_OK;
    if (n == 0 || !vertices || !gfxLayoutFits(decl_, stride)) return HR_GFX_INVALIDCALL;
    GfxDrawCall& call = *call_;
    gfxUnindexed(call);
    call.vertices = static_cast<const u8*>(vertices);
    call.stride = stride;
    // The memory carries no length, so it is taken to hold exactly the n vertices the primitives
    // need.
    call.vertexLimit = n;
    call.firstVertex = 0;
    call.vertexCount = n;
    HResult hr = submit(type, primitiveCount, program_);
    // Drawing from the caller's memory leaves no stream bound.
    swapRef(stream_, static_cast<GfxVertexBuffer*>(nullptr));
    streamOffset_ = streamStride_ = streamLimit_ = 0;
    return hr;
}

HResult GfxDevice::DrawIndexedPrimitiveUP(u32 type, u32 minIndex, u32 numVertices, u32 primitiveCount,
                                          const void* indices, GfxFormat indexFormat,
                                          const void* vertices, u32 stride) {
    u32 n = gfxPrimitiveVertices(type, primitiveCount);
    if (primitiveCount == 0 && type >= GFXPT_POINTLIST && type <= GFXPT_TRIANGLEFAN) return HR_OK;
    if (n == 0 || !vertices || !indices || !gfxLayoutFits(decl_, stride)) return HR_GFX_INVALIDCALL;
    if (indexFormat != GFXFMT_INDEX16 && indexFormat != GFXFMT_INDEX32) return HR_GFX_INVALIDCALL;
    const bool wide = indexFormat == GFXFMT_INDEX32;
    // The caller's vertex memory holds minIndex + numVertices vertices.
    const u64 limit = static_cast<u64>(minIndex) + numVertices;
    u32 lo = 0xFFFFFFFFu, hi = 0;
    // Unlike a bound index buffer, caller memory has no kept spans, so each index is read and
    // checked here. One outside minIndex up to limit refuses the draw before the call is filled or
    // a binding dropped.
    for (u32 i = 0; i < n; ++i) {
        u32 v = indexAt(indices, wide, i);
        if (v < minIndex || v >= limit) return HR_GFX_INVALIDCALL;
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    }
    GfxDrawCall& call = *call_;
    call.vertices = static_cast<const u8*>(vertices);
    call.stride = stride;
    call.vertexLimit = static_cast<u32>(limit);
    call.firstVertex = lo;
    call.vertexCount = hi - lo + 1;
    call.indices = indices;
    call.index32 = wide;
    call.indexCount = n;
    call.baseVertex = 0;
    HResult hr = submit(type, primitiveCount, program_);
    // Once submit has run, the stream and index buffer are unbound whatever it returned, so the
    // next draw from buffers must bind both again.
    swapRef(stream_, static_cast<GfxVertexBuffer*>(nullptr));
    swapRef(indices_, static_cast<GfxIndexBuffer*>(nullptr));
    streamOffset_ = streamStride_ = streamLimit_ = 0;
    return hr;
}

bool GfxDevice::RequestDepthReadback(u32 tag) { return output_ && output_->requestDepthReadback(tag); }

bool GfxDevice::DepthReadback(u32* tag, const f32** depth, u32* width, u32* height) {
    // All four results are required; if one is missing, or there is no output, nothing is written.
    if (!tag || !depth || !width || !height || !output_) return false;
    return output_->depthReadback(tag, depth, width, height);
}
