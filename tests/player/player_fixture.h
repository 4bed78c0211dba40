// The players on the sample level: the level started from the sample data set, the records
// spawned at the level's start point, their ticks run with chosen tick counts.
#pragma once
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "camera/camera.h"
#include "character/chrmove.h"
#include "character/chrplayerstandin.h"
#include "character/chrrecord.h"
#include "character/damage.h"
#include "core/time.h"
#include "core/ctrl.h"
#include "platform/win32_cfg.h"
#include "datakit/config.h"
#include "game/stats.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "player/playerint.h"
#include "props/prop.h"
#include "vm/vm.h"
#include "world/floor.h"

#include <cmath>
#include <filesystem>
#include <unistd.h>
#include <vector>

inline std::vector<i32>& steps() {
    static std::vector<i32> s;
    return s;
}

inline std::vector<DamageRecord>& deaths() {
    static std::vector<DamageRecord> d;
    return d;
}

// Puts the record's body at a point with the rooms found there and the floor under it, so the
// movers stand it on that room's floor.
inline void playerStandAt(PlayerRecord* r, const Vector3& at) {
    playerSetPosition(r, &at, 1);
    PropRecord* p = r->chrProp;
    ChrRecord* c = p ? chrRecordOf(p) : nullptr;
    if (!c) return;
    const Vector3 probe = {at.x, at.y + 0.5f, at.z};
    const i32 room = floorFindRoom(&probe, 0.5f, 0.01f);
    if (room > 0) {
        p->room = r->eyeRoom = r->lastRoom = room;
        chrSetRoom(c->slot, room);
    }
    chrProbeFloor(p);
    if (ChrMoveState* s = chrMoveState(c->slot)) {
        s->floorY = c->floorHeight;
        s->floorFace = c->floor;
    }
}

class PlayerSample : public FlowTest {
protected:
    static constexpr u8 KEY_W = 0x11, KEY_A = 0x1E, KEY_S = 0x1F, KEY_D = 0x20;
    static std::filesystem::path& dataFolder() {
        static std::filesystem::path f;
        return f;
    }
    static void SetUpTestSuite() {
        const std::filesystem::path base =
            std::filesystem::temp_directory_path() / ("orvane-player-" + std::to_string(getpid()));
        std::filesystem::create_directories(base);
        const std::filesystem::path here = std::filesystem::current_path();
        std::filesystem::current_path(base);
        writeWholeSampleDataSet("data", "mkdata.out");
        std::filesystem::current_path(here);
        dataFolder() = base / "data";
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        std::filesystem::remove_all(dataFolder().parent_path(), ec);
    }
    void SetUp() override {
        here_ = std::filesystem::current_path();
        std::filesystem::current_path(dataFolder());
        FlowTest::SetUp();
        steps().clear();
        deaths().clear();
    }
    void TearDown() override {
        if (controlsSaved_) *statsGetProfileControls(0) = savedControls_;
        controlsSaved_ = false;
        playerSetStepListener(nullptr);
        damageSetRecorderForTests(nullptr);
        FlowTest::TearDown();
        std::filesystem::current_path(here_);
    }
    void start(i32 players, i32 startPoint = -1) {
        GameSetup s = setupFor(SAMPLE_LEVEL);
        s.playerCount = s.playerCount2 = players;
        s.startPoint = startPoint;
        startLevel(s);
    }
    // The sample level with one player: its record, body and character record kept in r_, p_
    // and c_, and the record current.
    void startOnePlayer() {
        start(1);
        r_ = playerGet(0);
        ASSERT_NE(r_, nullptr);
        p_ = r_->chrProp;
        ASSERT_NE(p_, nullptr);
        c_ = chrRecordOf(p_);
        ASSERT_NE(c_, nullptr);
        currentPlayer = r_;
    }
    // The key bindings of the sample configuration, as the data kit writes it for the sample
    // data set (the level runs before save their own settings over the folder's copy), loaded
    // from a copy named `name` in the data folder.
    static bool loadSampleConfig(const char* name) {
        datakit::ConfigEntries config;
        if (!datakit::readConfigDescription(ORVANE_SOURCE_DIR "/data/sample/config.txt", &config)) return false;
        const std::string cfg = (dataFolder() / name).string();
        if (!datakit::writeConfig(cfg, config)) return false;
        cfgLoad(cfg.c_str());
        ctrlReadBindings();
        return true;
    }
    // W/S and D/A on the move stick's axes, and the profile's controls (scheme 1) loaded into the
    // record; the profile's block is put back at tear-down.
    // One frame of walking towards (tx, tz) with the key that goes the most that way as the
    // camera now looks: W away from it, S towards it, D and A to the screen's right and left (the
    // camera matrix's first column). `held` is the key down before; answers the key down now.
    u8 frameTowards(f32 tx, f32 tz, u8 held) {
        FlowInput in;
        if (CameraRecord* v = playerGetView(r_)) {
            const Vector3 look = v->lookDirection;
            const f32* m = v->cameraToWorld.get()->m;
            const f32 dx = tx - r_->pos.x, dz = tz - r_->pos.z;
            const f32 along = dx * look.x + dz * look.z, across = dx * m[0] + dz * m[2];
            const u8 want = std::fabs(along) >= std::fabs(across) ? (along > 0.0f ? KEY_W : KEY_S)
                                                                  : (across > 0.0f ? KEY_D : KEY_A);
            if (want != held) {
                in.down = {want};
                if (held) in.up = {held};
                held = want;
            }
        }
        r_->lookDir = {0.0f, 0.0f, -1.0f};
        runFrames({in});
        return held;
    }
    void bindMoveKeys(PlayerRecord* r) {
        ctrlBindKeyToAxis(KEY_W, 2);
        ctrlBindKeyToAxis(KEY_S, -2);
        ctrlBindKeyToAxis(KEY_D, 1);
        ctrlBindKeyToAxis(KEY_A, -1);
        ProfileControls* pc = statsGetProfileControls(0);
        savedControls_ = *pc;
        controlsSaved_ = true;
        pc->version = 1;
        playerLoadControlMap(r);
    }
    // One tick of a record with the given tick count, its steps recorded.
    std::vector<i32> tick(PlayerRecord* r, i32 ticks) {
        steps().clear();
        playerSetStepListener([](i32 n) { steps().push_back(n); });
        const i32 savedTicks = gameTicks;
        gameTicks = ticks;
        gameTicksF = static_cast<f32>(ticks);
        currentPlayer = r;
        currentCamera = playerGetView(r);
        playerTick();
        gameTicks = savedTicks;
        playerSetStepListener(nullptr);
        return steps();
    }
    void standAt(PlayerRecord* r, const Vector3& at) { playerStandAt(r, at); }
    // A character object bound to the record's slot, standing where the record stands.
    PropRecord* giveBody(PlayerRecord* r) {
        static PropRecord body[2];
        static ModelInstance instance[2];
        const i32 i = r->playerNum < 0 ? 0 : r->playerNum;
        body[i] = PropRecord{};
        instance[i] = ModelInstance{};
        body[i].type = PROP_TYPE_CHR;
        body[i].model = &instance[i];
        instance[i].owner = &body[i];
        ChrRecord* c = &chrRecords()[i];
        c->obj = &body[i];
        c->slot = i;
        body[i].ext = c;
        for (i32 k = 0; k < 3; ++k) body[i].position[k] = (&r->pos.x)[k];
        body[i].health = body[i].maxHealth = 1.0f;
        r->chrProp = &body[i];
        return &body[i];
    }
    std::filesystem::path here_;
    ProfileControls savedControls_{};
    bool controlsSaved_ = false;
    PlayerRecord* r_ = nullptr;
    PropRecord* p_ = nullptr;
    ChrRecord* c_ = nullptr;
};

// One player on the sample level, current, its ticks one game tick long, placed where a test
// wants it standing on foot.
class PlayerOnFoot : public PlayerSample {
protected:
    void SetUp() override {
        PlayerSample::SetUp();
        startOnePlayer();
        setTicks(1);
    }
    void TearDown() override {
        currentPlayer = nullptr;
        PlayerSample::TearDown();
    }
    static void setTicks(i32 t) {
        gameTicks = t;
        gameTicksF = static_cast<f32>(t);
    }
    // Stands the player at a point facing a yaw (drawn, steering and record yaws alike), on the
    // floor found there, on foot, with no fall, bob or step under way and no root travel.
    void place(f32 x, f32 y, f32 z, f32 yaw) {
        const Vector3 at = {x, y, z};
        playerSetPosition(r_, &at, 1);
        p_->yaw = p_->yaw2 = r_->facing = r_->turnAngle = yaw;
        r_->moveMode = PLAYER_MOVE_NORMAL;
        r_->flags = 0;
        r_->bob = 0.0f;
        r_->stepHeightSum = 0.0f;
        c_->fallSpeed = 0.0f;
        chrProbeFloor(p_);
        if (ChrMoveState* s = chrMoveState(c_->slot)) {
            s->floorY = c_->floorHeight;
            s->floorFace = c_->floor;
        }
        c_->fallStartHeight = c_->floorHeight;
        for (f32& d : p_->model->trackA.rootDelta) d = 0.0f;
        for (f32& d : p_->model->trackB.rootDelta) d = 0.0f;
    }
};
