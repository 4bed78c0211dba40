/*
 * Makes a model instance for an object from a given definition, loading the model when first
 * needed and keeping it there.
 */
#include "props/propinstance.h"

#include "model/ob.h"
#include "model/obinstance.h"
#include "props/prop.h"

ModelInstance* propMakeModelInstance(PropRecord* object, i32 definition) {
    PropDef* d = propGetDef(definition);
    if (!object || !d) return nullptr;
    if (!d->model && d->modelName) d->model = obLoad(d->modelName.get());
    return d->model ? obCreateInstance(object, d) : nullptr;
}

