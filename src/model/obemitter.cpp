#include "model/obemitter.h"

#include "platform/win32_log.h"
#include "model/ob.h"
#include "model/obinstance.h"

#include <cstring>

namespace {

EmitterLightTable s_table;
SkyLight s_sky;
bool s_fullLogged = false;

ModelEmitter* obPartEmitters(ModelPart* part) {
    return part && part->emitterCount > 0 && part->emitters ? reinterpret_cast<ModelEmitter*>(part->emitters.get())
                                                            : nullptr;
}

}  // namespace

EmitterLightTable* obEmitterLightTable() { return &s_table; }
const SkyLight* obSkyLight() { return &s_sky; }

void obEmitterLightsReset() {
    const i32 firstDynamic = s_table.firstDynamic;
    std::memset(&s_table, 0, sizeof s_table);
    s_table.firstDynamic = firstDynamic;
    std::memset(&s_sky, 0, sizeof s_sky);
    s_sky.kind = 1;
    s_fullLogged = false;
}

void obEmitterLightsNewLevel() {
    obEmitterLightsReset();
    s_table.firstDynamic = 0;
}

void obEmitterLightsMarkStatic() { s_table.firstDynamic = s_table.count; }

void obSetSkyLight(const ModelEmitter* e) {
    if (!e) return;
    for (i32 k = 0; k < 3; ++k) s_sky.direction[k] = -e->direction[k];
    s_sky.colour[0] = static_cast<f32>((e->colour >> 24) & 0xFF) * (1.0f / 128.0f);
    s_sky.colour[1] = static_cast<f32>((e->colour >> 16) & 0xFF) * (1.0f / 128.0f);
    s_sky.colour[2] = static_cast<f32>((e->colour >> 8) & 0xFF) * (1.0f / 128.0f);
    s_sky.kind = 1;
}

i32 obAddEmitterLight(ModelEmitter* e, ModelInstance* instance, i32 partIndex, u32 partMask) {
    if (!e) return -1;
    if (e->flags & 0x4) {
        obSetSkyLight(e);
        return -1;
    }
    // Freed static rows stay where the light tree lists them: only dynamic rows are reused.
    i32 row = s_table.count;
    for (i32 i = s_table.firstDynamic; i < s_table.count; ++i) {
        if (!s_table.rows[i].instance && s_table.rows[i].partIndex != -1) {
            row = i;
            break;
        }
    }
    if (row >= OB_EMITTER_ROWS) {
        if (!s_fullLogged) logPrintf("emitter lights: the table of %d rows is full\n", OB_EMITTER_ROWS);
        s_fullLogged = true;
        return -1;
    }
    EmitterLightRow& r = s_table.rows[row];
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.position, e->points[0], 12);
    r.radiusSq = e->radius * e->radius;
    r.instance = instance;
    r.partMask = partMask;
    r.emitter = e;
    r.partIndex = partIndex;
    if (e->flags & 0x10) r.flags |= OB_EMROW_FILL;
    if (e->directional) {
        for (i32 k = 0; k < 3; ++k) r.direction[k] = static_cast<i8>(e->direction[k] * 127.0f);
        r.flags |= OB_EMROW_DIRECTIONAL;
    }
    if (partMask) r.flags |= OB_EMROW_PART_MASKED;
    if (row == s_table.count) ++s_table.count;
    return row;
}

void obRegisterEmitterLights(ModelInstance* instance) {
    if (!instance || !instance->model) return;
    ModelHeader* h = instance->model;
    for (i32 p = 0; p < h->partCount; ++p) {
        ModelPart* part = obPart(h, p);
        ModelEmitter* e = obPartEmitters(part);
        for (i32 k = 0; e && k < part->emitterCount; ++k) {
            e[k].intensity = e[k].baseIntensity;
            obAddEmitterLight(&e[k], instance, p, part->partMask);
        }
    }
}

void obRemoveEmitterLights(ModelInstance* instance) {
    if (!instance) return;
    for (i32 i = s_table.count - 1; i >= 0; --i) {
        EmitterLightRow& r = s_table.rows[i];
        if (r.instance.get() != instance) continue;
        if (i < s_table.firstDynamic) {
            // A static row is listed by the light tree: freed in place, never moved.
            r.instance = nullptr;
            r.emitter = nullptr;
            r.partIndex = 0;
            continue;
        }
        EmitterLightRow& last = s_table.rows[s_table.count - 1];
        r = last;
        last.emitter = nullptr;
        last.instance = nullptr;
        last.partIndex = 0;
        --s_table.count;
    }
}

void obSpawnEmitterEffects(ModelInstance*) {}

void obUpdateAttachments() {}
