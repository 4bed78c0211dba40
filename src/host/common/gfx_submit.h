// The draw's way to the output, shared by the device's draw calls and the effects' plain
// passes (which draw through DrawPrimitiveWith at every 2D draw): inline, so that each of
// them reaches the output without further calls. Internal to host/: every file that calls
// DrawPrimitiveWith includes this.
#pragma once
#include <cstring>

#include "host/common/gfx_output.h"
#include "host/gfx.h"

// Every element lies on stream 0 inside one vertex of `stride` bytes.
inline bool gfxLayoutFits(const GfxVertexDeclaration* decl, u32 stride) {
    return decl && stride != 0 && decl->span() != GFX_DECL_UNDRAWABLE && decl->span() <= stride;
}

// The index words of a draw from the stream alone; submit fills the shared ones.
inline void gfxUnindexed(GfxDrawCall& call) {
    call.indices = nullptr;
    call.index32 = false;
    call.indexCount = 0;
    call.baseVertex = 0;
}


// Fills what every draw shares when it changed since the last draw, and hands the record
// with the draw's own words to the output.
[[gnu::always_inline]] inline HResult GfxDevice::submit(u32 type, u32 primitiveCount, GfxProgram* program) {
    GfxDrawCall& call = *call_;
    call.primitive = type;
    call.primitiveCount = primitiveCount;
    if (program && constantBytes_ < program->constantBytes()) {
        // A program reads its whole block; what was never set reads as zero.
        u32 need = program->constantBytes();
        if (!growConstants(need)) return HR_E_OUTOFMEMORY;
        std::memset(constants_ + constantBytes_, 0, need - constantBytes_);
        constantBytes_ = need;
        ++constantsSerial_;
    }
    if (callStale_) {
        if (callStale_ & SHARE_LAYOUT) {
            call.elements = decl_->elements();
            call.elementCount = decl_->count();
            call.fvf = fvf_;
        }
        for (u32 stages = (callStale_ & SHARE_TEXTURES) / SHARE_TEXTURE_STAGE; stages; stages &= stages - 1) {
            const u32 stage = static_cast<u32>(__builtin_ctz(stages));
            call.textures[stage] = textureViews_[stage];
        }
        if (callStale_ & SHARE_TARGET) {
            call.renderStates = renderStates_;
            call.samplerStates = samplerStates_;
            call.viewport = viewport_;
            call.scissor = scissor_;
            targetSize(&call.targetWidth, &call.targetHeight);
            call.inScene = inScene_;
        }
        callStale_ = 0;
    }
    if (callConstants_ != constantsSerial_ || callProgram_ != program || !callFilled_) {
        call.program = program;
        call.constants = constants_;
        call.constantBytes = constantBytes_;
        callConstants_ = constantsSerial_;
        callProgram_ = program;
        callFilled_ = true;
    }
    ++draws_;
    if (output_) output_->draw(call);
    return HR_OK;
}

[[gnu::always_inline]] inline HResult GfxDevice::DrawPrimitiveWith(GfxProgram* program, u32 type, u32 startVertex, u32 primitiveCount) {
    u32 n = gfxPrimitiveVertices(type, primitiveCount);
    if (primitiveCount == 0 && n == 0 && type >= GFXPT_POINTLIST && type <= GFXPT_TRIANGLEFAN) return HR_OK;
    if (n == 0) return HR_GFX_INVALIDCALL;
    if (!stream_ || stream_->locked() || !gfxLayoutFits(decl_, streamStride_)) return HR_GFX_INVALIDCALL;
    const u32 limit = streamLimit_;
    if (static_cast<u64>(startVertex) + n > limit) return HR_GFX_INVALIDCALL;
    GfxDrawCall& call = *call_;
    gfxUnindexed(call);
    call.vertices = stream_->bytes() + streamOffset_;
    call.stride = streamStride_;
    call.vertexLimit = limit;
    call.firstVertex = startVertex;
    call.vertexCount = n;
    return submit(type, primitiveCount, program);
}

