/*
 * Tells the listener, if one is set, of a body request and returns null.
 */
#include "props/propbodystandin.h"

namespace {
BodyCreateListener s_listener;
}

PropRecord* bodyCreateFromProp(PropRecord* chrProp) {
    if (s_listener) s_listener(chrProp);
    return nullptr;
}
void bodyCreateSetListenerForTests(BodyCreateListener fn) { s_listener = fn; }
