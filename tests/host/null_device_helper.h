// A graphics device straight over a null output, without the framework: an A8R8G8B8 back
// buffer of the given size and the caller's caps and vertex processing.
#pragma once
#include <memory>

#include "host/common/backend.h"
#include "host/gfx.h"

inline GfxPresentParameters hostTestNullDevice(u32 width, u32 height, const GfxCaps& caps, u32 behaviorFlags,
                                               std::unique_ptr<GfxOutput>* output,
                                               std::unique_ptr<GfxDevice>* device) {
    GfxPresentParameters pp = {};
    pp.backBufferWidth = width;
    pp.backBufferHeight = height;
    pp.backBufferFormat = GFXFMT_A8R8G8B8;
    output->reset(hostNullBackend()->createOutput(pp));
    *device = std::make_unique<GfxDevice>(output->get(), caps, pp, behaviorFlags);
    return pp;
}
