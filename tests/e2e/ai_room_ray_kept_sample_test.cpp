// The answers kept for rays through still rooms, on the sample level headless: every frame the
// lines of sight between the level's people (walking and standing, so many rays are the rays of
// earlier frames) and from fixed points to them answer as rays cast keeping nothing, while now
// and then a room is moved or turned a little and put back.
#include "e2e/ai_kept_sample.h"

#include "bg/bg.h"
#include "character/chrrecord.h"
#include "model/obhit.h"
#include "props/prop.h"

#include <cstring>
#include <vector>

namespace {

class AiRoomRayKeptSampleLevel : public AiKeptSampleLevel {
protected:
    struct Outcome {
        PropRecord* met;
        Vector3 hit;
        ModelHitRecord working, saved;
        bool operator==(const Outcome& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
    };
    static Outcome cast(i32 room, const Vector3& from, const Vector3& delta, bool kept) {
        obRayRoomMemoEnable(kept);
        // Records some earlier cast left: a cast that writes neither leaves them.
        ModelHitRecord junk;
        std::memset(&junk, 0x3c, sizeof junk);
        std::memcpy(const_cast<ModelHitRecord*>(obWorkingHit()), &junk, sizeof junk);
        obSaveLastHit(&junk);
        Outcome out;
        std::memset(&out, 0, sizeof out);
        out.met = aiLineOfSight(room, &from, &delta, AI_PAIR_RAY_TYPES, AI_PAIR_RAY_MODE, &out.hit);
        out.working = *obWorkingHit();
        obGetLastHit(&out.saved);
        obRayRoomMemoEnable(true);
        return out;
    }
};

TEST_F(AiRoomRayKeptSampleLevel, RaysBetweenThePeopleAnswerAsRaysCastAfresh) {
    startLevel(setupFor(10));
    std::vector<PropRecord*> rooms;
    for (i32 r = 1; r <= bgRoomCount(); ++r)
        if (PropRecord* p = bgRoomGetProp(r); p && p->model) rooms.push_back(p);
    ASSERT_FALSE(rooms.empty());
    const Vector3 fixed[] = {{2.0f, 1.6f, 2.0f}, {-3.0f, 1.2f, 6.0f}};
    i32 rays = 0, walls = 0, repeated = 0;
    std::vector<std::vector<f32>> lastRays;
    for (i32 frame = 0; frame < 120; ++frame) {
        // A room moved up a little, or turned, for a frame, then put back.
        PropRecord* moved = rooms[static_cast<size_t>(frame / 10) % rooms.size()];
        const f32 keptY = moved->position[1], keptYaw = moved->yaw;
        if (frame % 10 == 3) moved->position[1] += 0.05f;
        if (frame % 10 == 7) moved->yaw += 2.0f;
        std::vector<PropRecord*> people;
        for (i32 slot = 0; slot < chrRecordCount(); ++slot)
            if (PropRecord* o = chrRecords()[slot].obj.get(); o && o->room > 0) people.push_back(o);
        std::vector<std::vector<f32>> these;
        for (PropRecord* a : people) {
            Vector3 eye;
            aiEyePoint(a, &eye);
            std::vector<Vector3> targets(std::begin(fixed), std::end(fixed));
            for (PropRecord* b : people) {
                if (b == a) continue;
                Vector3 t;
                aiEyePoint(b, &t);
                targets.push_back(t);
            }
            for (const Vector3& t : targets) {
                const Vector3 d = {t.x - eye.x, t.y - eye.y, t.z - eye.z};
                const Outcome plain = cast(a->room, eye, d, false);
                const Outcome kept = cast(a->room, eye, d, true);
                ASSERT_TRUE(kept == plain) << "frame " << frame << " ray " << rays;
                // Cast once more: the answer read back from what was kept.
                ASSERT_TRUE(cast(a->room, eye, d, true) == plain) << "frame " << frame << " ray " << rays;
                ++rays;
                walls += plain.met && plain.met->type == PROP_TYPE_ROOM;
                const std::vector<f32> key = {static_cast<f32>(a->room), eye.x, eye.y, eye.z, d.x, d.y, d.z};
                for (const auto& k : lastRays) repeated += k == key;
                these.push_back(key);
            }
        }
        lastRays = these;
        moved->position[1] = keptY, moved->yaw = keptYaw;
        runFrames(1);
    }
    // Walls stood between people, and many rays were the last frame's again.
    EXPECT_GT(walls, rays / 20) << rays;
    EXPECT_GT(repeated, rays / 4) << rays;
}

}  // namespace
