// The storeroom's monitor shot from the first person along the route the window run plays
// (tests/e2e/monitor_route.h), run headless from the same keys and mouse from the level's start:
// nothing but the fed input puts the view on the monitor, and what the window shows at its
// chosen frames is what the state says here (the monitor whole until the second round, then
// broken once).
#include "player/player_fixture.h"

#include "e2e/monitor_route.h"
#include "fx/fxcalllog.h"
#include "lv/lvservices.h"
#include "player/playeraim.h"
#include "props/propmirror.h"
#include "weapon/gunhand.h"

#include <map>
#include <string>

namespace {

constexpr i32 PISTOL = 5, PISTOL_AMMO = 1;
constexpr i32 TAG_MONITOR = 'M' | 'O' << 8 | 'N' << 16 | '1' << 24;

// The route's timed input as the frames fed to the game: keys by their SDL names turned into
// the keyboard's codes; a press is the key down for one frame.
class FedScript {
public:
    FedScript& down(int frame, const std::string& key) { return keyAt(frame, key, true); }
    FedScript& up(int frame, const std::string& key) { return keyAt(frame, key, false); }
    FedScript& press(int frame, const std::string& key) { return down(frame, key).up(frame + 1, key); }
    FedScript& hold(int frame, int frames, const std::string& key) { return down(frame, key).up(frame + frames, key); }
    FedScript& sweep(int frame, int frames, int dx, int dy) {
        for (int f = frame; f < frame + frames; ++f) frames_[f].dx += dx, frames_[f].dy += dy;
        return *this;
    }
    FedScript& button(int frame, int b, bool isDown) {
        (isDown ? frames_[frame].buttonsDown : frames_[frame].buttonsUp).push_back(static_cast<u32>(b));
        return *this;
    }
    FlowInput at(int frame) const {
        const auto it = frames_.find(frame);
        return it == frames_.end() ? FlowInput{} : it->second;
    }

private:
    FedScript& keyAt(int frame, const std::string& key, bool isDown) {
        static const std::map<std::string, u8> CODES = {{"W", 0x11}, {"A", 0x1E}, {"S", 0x1F}, {"D", 0x20},
                                                        {"V", 0x2F}, {"2", 0x03}};
        const auto it = CODES.find(key);
        if (it == CODES.end()) {
            ADD_FAILURE() << "no key code for " << key;
            return *this;
        }
        (isDown ? frames_[frame].down : frames_[frame].up).push_back(it->second);
        return *this;
    }
    std::map<int, FlowInput> frames_;
};

class PlayerMonitorRoute : public PlayerSample {
protected:
    void SetUp() override {
        PlayerSample::SetUp();
        startOnePlayer();
        ASSERT_TRUE(loadSampleConfig("monitor_route.cfg"));
        bindMoveKeys(r_);
        u32& sensitivity = statsGetProfileSettings()[PROFILE_OPT_SENSITIVITY];
        savedSensitivity_ = sensitivity;
        sensitivity = MONITOR_ROUTE_SENSITIVITY;
        monitorRoute(script_);
    }
    void TearDown() override {
        statsGetProfileSettings()[PROFILE_OPT_SENSITIVITY] = savedSensitivity_;
        PlayerSample::TearDown();
    }
    // Runs the route's frames up to (not including) `end`.
    void playTo(int end) {
        for (; frame_ < end; ++frame_) runFrames({script_.at(frame_)});
    }
    FedScript script_;
    int frame_ = 0;
    u32 savedSensitivity_ = 0;
};

TEST_F(PlayerMonitorRoute, TheKeysAndMouseLowerTheFirstPersonViewOntoTheMonitorAndThePistolBreaksIt) {
    PropRecord* monitor = lvFindTagged(TAG_MONITOR);
    ASSERT_NE(monitor, nullptr);
    fxCallLogClear();

    playTo(MONITOR_ROUTE_AIM);
    ASSERT_TRUE(playerIsFirstPerson(r_)) << "V took the view into the eyes";
    EXPECT_EQ(c_->weapon, PISTOL) << "the pistol picked up on the way and chosen on 2";
    const CameraRecord* view = playerGetView(r_);
    ASSERT_NE(view, nullptr);
    Vector3 centre;
    propGetCentre(&centre, monitor);
    const Vector3 eye = view->position;
    Vector3 to = {centre.x - eye.x, centre.y - eye.y, centre.z - eye.z};
    const f32 len = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
    to = {to.x / len, to.y / len, to.z / len};
    const Vector3& d = view->lookDirection;
    const f32 off = std::acos(std::min(1.0f, d.x * to.x + d.y * to.y + d.z * to.z)) * 57.29578f;
    EXPECT_LT(off, 4.0f) << "the view's centre lies on the monitor";
    EXPECT_LT(d.y, -0.25f) << "looking down onto the table, well below level";

    // The window's pictures: whole at the aim and after the first round, broken by the second.
    playTo(MONITOR_ROUTE_FIRST_PULL + 22);
    EXPECT_GT(monitor->health, 0.0f) << "the first round does not break it";
    EXPECT_LT(monitor->health, 1.0f) << "but the first round hits it";
    EXPECT_EQ(fxCallLogCount("fxGlassShatterRandom"), 0);
    playTo(MONITOR_ROUTE_FIRST_PULL + 46);
    EXPECT_LE(monitor->health, 0.0f) << "the second round shoots it to pieces";
    EXPECT_EQ(fxCallLogCount("fxGlassShatterRandom"), 1) << "its screen breaks";
    playTo(MONITOR_ROUTE_FIRST_PULL + 30 * MONITOR_ROUTE_PULLS + 30);
    EXPECT_EQ(fxCallLogCount("fxGlassShatterRandom"), 1) << "once, however many rounds follow";
}

}  // namespace
