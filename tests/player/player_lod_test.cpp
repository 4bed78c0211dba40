// The characters' level of detail over many ticks of a random crowd, against the rule read
// plainly from every character's records.
#include "player_fixture.h"

#include "player/chr_standins.h"

#include <random>

namespace {

// The field the rule gives camera `shift`'s 4 bits of a character's word, as the word stands
// before the step: the word after the step.
u32 plainLodWord(const ChrRecord* c, const Vector3& eye, u32 shift) {
    const PropRecord* p = c->obj;
    const ModelInstance* m = p ? p->model.get() : nullptr;
    if (!m || !m->model || (c->word40 & 0x10000u)) return p ? p->lodClass : 0;
    const ChrBodyRow* row = chrBodyRow(c->body);
    const f32 dx = eye.x - p->position[0], dy = eye.y - p->position[1], dz = eye.z - p->position[2];
    const f32 d = dx * dx + dy * dy + dz * dz;
    const u32 field = m->lowerDetail2 ? (d <= row->lodDist1 ? 0u : d <= row->lodDist2 ? 1u : 2u) : (d <= row->lodDist2 ? 0u : 2u);
    return field ? (p->lodClass & ~(0xfu << shift)) | (field << shift) : p->lodClass;
}

// Fifty ticks over the level's characters and stand-ins bound to the free records: models with
// one or two lower levels, none, or an instance without its model; the character's flag that
// keeps its detail; bodies with distances in either order; every character at a random distance
// near a threshold, beyond both or at NaN; the words left by the last tick, or changed for this
// one. Each tick's words are the plain rule's, for cameras 0-7 and 8.
TEST_F(PlayerSample, TheLevelOfDetailStepGivesThePlainRulesWordsOverManyTicks) {
    start(1);
    PlayerRecord* r = playerGet(0);
    ASSERT_NE(r, nullptr);
    static ChrStandIns standIns;
    static ModelInstance lower;
    standIns.bind(playerGameCount());
    PropRecord* bodies = standIns.bodies;
    ModelInstance* instances = standIns.instances;
    u8* header = standIns.header;
    const std::vector<i32>& bound = standIns.bound;
    ChrRecord* recs = chrRecords();
    const i32 n = chrRecordCount();
    ASSERT_GT(bound.size(), 10u);
    // Two bodies of the table given thresholds of their own: 36 / 256, and 400 / 100.
    const i32 bodyA = 1, bodyB = 2;
    const ChrBodyRow savedA = g_chrBodies[bodyA], savedB = g_chrBodies[bodyB];
    g_chrBodies[bodyA].lodDist1 = 36.0f, g_chrBodies[bodyA].lodDist2 = 256.0f;
    g_chrBodies[bodyB].lodDist1 = 400.0f, g_chrBodies[bodyB].lodDist2 = 100.0f;
    CameraRecord* view = r->view;
    view->position = {1.0f, 0.5f, 2.0f};
    currentPlayer = r;
    gameTicks = 1;
    std::mt19937 random(4);
    auto fraction = [&] { return std::uniform_real_distribution<f32>(0.0f, 1.0f)(random); };
    const f32 distances[] = {0.0f, 5.9f, 6.0f, 6.1f, 9.9f, 10.0f, 10.1f, 15.9f, 16.0f, 16.1f, 19.9f, 20.0f, 20.1f, 40.0f, NAN};
    i32 ticks = 0, changed = 0, kept = 0;
    for (i32 tick = 0; tick < 50; ++tick) {
        const i32 camera = tick % 10 == 9 ? 8 : static_cast<i32>(random() % 8);
        currentCamera = &camGetArray()[camera];
        const u32 shift = static_cast<u32>(4 * currentCamera->index);
        for (i32 i : bound) {
            ChrRecord& c = recs[i];
            ModelInstance& m = instances[i];
            // Most keep what the last tick left; some change for this one.
            if (tick > 0 && random() % 3 != 0) continue;
            m.model = random() % 8 == 0 ? nullptr : reinterpret_cast<ModelHeader*>(header);
            bodies[i].model = random() % 10 == 0 ? nullptr : &m;
            m.lowerDetail2 = random() % 2 ? &lower : nullptr;
            c.word40 = random() % 8 == 0 ? 0x10000u : 0u;
            c.body = static_cast<i16>(random() % 3 == 0 ? bodyB : bodyA);
            const f32 d = distances[random() % std::size(distances)], a = fraction() * 6.2831853f;
            bodies[i].position[0] = view->position.x + d * std::cos(a);
            bodies[i].position[1] = view->position.y;
            bodies[i].position[2] = view->position.z + d * std::sin(a);
            if (random() % 2) bodies[i].lodClass = static_cast<u32>(random());
        }
        std::vector<u32> want(static_cast<size_t>(n));
        for (i32 i = playerGameCount(); i < n; ++i)
            want[static_cast<size_t>(i)] = camera < 8 ? plainLodWord(&recs[i], view->position, shift) : recs[i].obj ? recs[i].obj->lodClass : 0;
        std::vector<u32> before(static_cast<size_t>(n));
        for (i32 i = playerGameCount(); i < n; ++i) before[static_cast<size_t>(i)] = recs[i].obj ? recs[i].obj->lodClass : 0;
        playerUpdateLod();
        for (i32 i = playerGameCount(); i < n; ++i) {
            const u32 now = recs[i].obj ? recs[i].obj->lodClass : 0;
            ASSERT_EQ(now, want[static_cast<size_t>(i)]) << "tick " << tick << " character " << i << " camera " << camera;
            (now != before[static_cast<size_t>(i)] ? changed : kept) += 1;
        }
        ++ticks;
    }
    EXPECT_EQ(ticks, 50);
    EXPECT_GT(changed, 100);
    EXPECT_GT(kept, 100);
    g_chrBodies[bodyA] = savedA;
    g_chrBodies[bodyB] = savedB;
    standIns.unbind();
}

}  // namespace
