// Shared helpers of the geometry tests: the mesh and pane builders, and a vector check.
#pragma once
#include <gtest/gtest.h>

#include "core/geommesh.h"

#define EXPECT_VEC_NEAR(v, X, Y, Z, eps)         \
    do {                                          \
        const Vector3 v_ = (v);                   \
        EXPECT_NEAR(v_.x, (X), (eps)) << #v;      \
        EXPECT_NEAR(v_.y, (Y), (eps)) << #v;      \
        EXPECT_NEAR(v_.z, (Z), (eps)) << #v;      \
    } while (0)
