// The object matrix the ray and contact queries take an owner's space through: kept between
// calls for owners that stand still, it must still be, bit for bit, the matrix built afresh
// from the owner's fields, whatever changed since the last call.
#include "model/obhit_fixture.h"

#include "core/test_lcg.h"
#include "model/obspace.h"
#include "props/propmodel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

class ObObjectMatrix : public ObHitFixture {};

// A few owners in turn (some sharing places in the kept matrices), each changed at random
// between calls or left as it was: its mode, position, angles or attached rotation, odd values
// among them (zeros of both signs, infinities, NaN, a denormal), or every field taken from
// another owner as a freed record used again would be.
TEST_F(ObObjectMatrix, KeptMatricesAnswerAsMatricesBuiltAfresh) {
    datakit::ModelDesc d;
    datakit::ModelPartDesc p;
    obhit::addSquare(p, 0, 0.0f, 1.0f);
    d.parts.push_back(p);
    ModelHeader* h = load(d);
    ASSERT_NE(h, nullptr);
    constexpr i32 OWNERS = 40;
    PropRecord* owners[OWNERS];
    ModelInstance* insts[OWNERS];
    for (i32 k = 0; k < OWNERS; ++k) {
        owners[k] = static_cast<PropRecord*>(memAlloc(sizeof(PropRecord), MEM_LEVEL));
        std::memset(owners[k], 0, sizeof *owners[k]);
        owners[k]->type = 1;
        owners[k]->rotationMode = static_cast<u8>(k % 4);
        insts[k] = instance(h, owners[k]);
    }
    TestLcg lcg{991};
    const f32 specials[] = {0.0f, -0.0f, INFINITY, -INFINITY, NAN, 1.0e-40f, 90.0f, -180.0f};
    auto value = [&]() {
        return lcg.next() % 6 == 0 ? specials[lcg.next() % 8] : lcg.in(-720.0f, 720.0f);
    };
    i32 rotated = 0, kept = 0;
    for (i32 n = 0; n < 40000; ++n) {
        const i32 k = static_cast<i32>(lcg.next() % (n < 20000 ? 6 : OWNERS));
        PropRecord* o = owners[k];
        switch (lcg.next() % 8) {
        case 0: o->rotationMode = static_cast<u8>(lcg.next() % 5); break;
        case 1: o->position[lcg.next() % 3] = value(); break;
        case 2: o->yaw = value(); break;
        case 3: (lcg.next() % 2 ? o->pitch : lcg.next() % 2 ? o->yaw2 : o->roll) = value(); break;
        case 4: o->rotation[lcg.next() % 16] = value(); break;
        case 5: {
            const PropRecord* from = owners[lcg.next() % OWNERS];
            o->rotationMode = from->rotationMode;
            std::memcpy(o->position, from->position, sizeof o->position);
            std::memcpy(o->rotation, from->rotation, sizeof o->rotation);
            o->yaw = from->yaw, o->pitch = from->pitch, o->yaw2 = from->yaw2, o->roll = from->roll;
            break;
        }
        default: ++kept; break;  // asked again as it was
        }
        ObSpaces s;
        obSpacesOpen(&s, insts[k]);
        ASSERT_EQ(s.hasMatrix, o->rotationMode != 0) << n;
        if (!s.hasMatrix) continue;
        Matrix4 want;
        propBuildMatrix(&want, o, 1, 0);
        ASSERT_EQ(std::memcmp(s.object.m, want.m, sizeof want.m), 0) << "call " << n << " mode " << +o->rotationMode;
        ++rotated;
    }
    EXPECT_GT(rotated, 20000);
    EXPECT_GT(kept, 10000);
}

}  // namespace
