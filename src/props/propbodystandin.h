// A body left where a dead character lies, made from its prop (until the bodies are built,
// a test may listen to the requests).
#pragma once

struct PropRecord;

PropRecord* bodyCreateFromProp(PropRecord* chrProp);
typedef void (*BodyCreateListener)(PropRecord* chrProp);
void bodyCreateSetListenerForTests(BodyCreateListener fn);
