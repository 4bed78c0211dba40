// The sound device: buffers, their controls and the mixer, on the null output's test
// clock; and the sdl output writing through SDL's disk driver.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "host/null/null_sound.h"
#include "host/sound.h"
#include "host/win.h"
#include "platform/tempdir.h"

namespace {

// Puts the same sine value in each channel of a frame, interleaved, with a peak of amplitude x
// 32767, so an amplitude up to 1.0 fits an i16. A looping buffer joins without a step when frames
// x hz / rate is whole: 4800 frames of 1000 Hz at 48000 are exactly 100 cycles.
std::vector<i16> tone(u32 frames, u32 channels, u32 rate, f64 hz, f64 amplitude) {
    std::vector<i16> pcm(static_cast<size_t>(frames) * channels);
    for (u32 i = 0; i < frames; ++i)
        for (u32 c = 0; c < channels; ++c)
            pcm[i * channels + c] = static_cast<i16>(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * i / rate)));
    return pcm;
}

// Root mean square of one channel of capture frames [from, to).
f64 rms(const std::vector<i16>& cap, size_t from, size_t to, u32 channel) {
    // from and to count stereo frames, not samples, so 2 * to must not exceed cap.size(). An empty
    // range gives 0 instead of dividing by zero.
    f64 sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += static_cast<f64>(cap[2 * i + channel]) * cap[2 * i + channel];
    return to > from ? std::sqrt(sum / static_cast<f64>(to - from)) : 0.0;
}

// Gives a test an open device on the null host and releases the buffers collected in buffers_
// before the device itself.
class SoundDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable must be set before hostInit, which picks the backend from it. Once the test
        // holds the clock, time moves by nullSoundAdvance, so exact frame counts can be expected.
        setenv("ORVANE_HOST", "null", 1);
        hostInit(0, nullptr);
        nullSoundReset();
        ASSERT_EQ(soundCreate(nullptr, &device_), HR_OK);
        ASSERT_EQ(device_->SetCooperativeLevel(nullptr, SOUND_COOP_PRIORITY), HR_OK);
        nullSoundTakeClock();
    }
    void TearDown() override {
        for (SoundBuffer* b : buffers_) b->Release();
        // googletest runs TearDown even after a fatal failure in SetUp, so device_ may still be
        // null. Releasing the device must also close the null output.
        if (device_) device_->Release();
        EXPECT_FALSE(nullSoundDeviceOpen());
        nullSoundReset();
    }

    // Returns nullptr when the device refuses the description, which some tests expect. Otherwise
    // the buffer belongs to buffers_, and a test must not release it itself.
    SoundBuffer* make(const std::vector<i16>& pcm, u32 channels, u32 rate, u32 flags) {
        // Bytes per second and bytes per frame follow from 16-bit samples: 48000 Hz mono gives
        // 96000 and 2. The format only has to live until CreateSoundBuffer returns.
        SoundWaveFormat wf = {SOUND_WAVE_PCM, static_cast<u16>(channels), rate, rate * channels * 2,
                              static_cast<u16>(channels * 2), 16, 0};
        SoundBufferDesc desc = {36, flags, static_cast<u32>(pcm.size() * 2), 0, &wf, {}};
        SoundBuffer* b = nullptr;
        if (hrFailed(device_->CreateSoundBuffer(&desc, &b))) return nullptr;
        fill(b, pcm);
        buffers_.push_back(b);
        return b;
    }
    static void fill(SoundBuffer* b, const std::vector<i16>& pcm) {
        void* p = nullptr;
        u32 n = 0;
        // The flag makes the lock cover the whole buffer despite the zero offset and size. n comes
        // back as the full length, so pcm must hold at least n bytes. A failed ASSERT leaves only
        // fill, not make.
        ASSERT_EQ(b->Lock(0, 0, &p, &n, nullptr, nullptr, SOUNDLOCK_ENTIREBUFFER), HR_OK);
        std::memcpy(p, pcm.data(), n);
        ASSERT_EQ(b->Unlock(p, n, nullptr, 0), HR_OK);
    }

    SoundDevice* device_ = nullptr;
    std::vector<SoundBuffer*> buffers_;
    // Leaves out SOUNDBUF_CTRL3D, which the 3D test adds where it needs it.
    static constexpr u32 ALL = SOUNDBUF_CTRLFREQUENCY | SOUNDBUF_CTRLVOLUME | SOUNDBUF_GLOBALFOCUS | SOUNDBUF_LOCDEFER;
};

TEST_F(SoundDeviceTest, MixesAtTheVolumeAndResamplesByFrequency) {
    // A 1 kHz tone at half scale, 48 kHz mono: full volume gives RMS 0.5 x 32767 / sqrt 2.
    SoundBuffer* b = make(tone(48000, 1, 48000, 1000.0, 0.5), 1, 48000, ALL);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->Play(0, 0, SOUNDPLAY_LOOPING), HR_OK);
    nullSoundAdvance(0.1);
    const std::vector<i16>& cap = nullSoundCapture();
    // 0.1 s of output at 48 kHz is 4800 stereo frames; the mono source must reach both channels at
    // full level, an RMS of about 11585.
    ASSERT_EQ(cap.size(), 2u * 4800u);
    EXPECT_NEAR(rms(cap, 0, 4800, 0), 0.5 * 32767 / std::sqrt(2.0), 150.0);
    EXPECT_NEAR(rms(cap, 0, 4800, 1), 0.5 * 32767 / std::sqrt(2.0), 150.0);
    // -2000 hundredths of a decibel is a tenth.
    nullSoundClearCapture();
    // The expected RMS drops from about 11585 to 1158.5, so the tolerance shrinks from 150 to 30.
    ASSERT_EQ(b->SetVolume(-2000), HR_OK);
    nullSoundAdvance(0.1);
    EXPECT_NEAR(rms(nullSoundCapture(), 0, 4800, 0), 0.05 * 32767 / std::sqrt(2.0), 30.0);
    // Half the frequency: the cursor moves half as far.
    u32 before = 0, after = 0;
    b->GetCurrentPosition(&before, nullptr);
    ASSERT_EQ(b->SetFrequency(24000), HR_OK);
    nullSoundAdvance(0.25);
    b->GetCurrentPosition(&after, nullptr);
    // Positions are in bytes: 0.25 s at 24000 frames a second is 6000 frames, or 12000 bytes.
    // Adding the buffer length of 96000 before subtracting keeps the difference right even if the
    // cursor has wrapped.
    EXPECT_EQ((after + 96000 - before) % 96000, 12000u);
}

TEST_F(SoundDeviceTest, ThreeDBalanceAndDistance) {
    SoundBuffer* b = make(tone(4800, 1, 48000, 1000.0, 0.5), 1, 48000, ALL | SOUNDBUF_CTRL3D);
    ASSERT_NE(b, nullptr);
    SoundBuffer3D* b3 = nullptr;
    ASSERT_EQ(b->Query3D(&b3), HR_OK);
    // Closer than 100 there is no loss by distance. Beyond it the gain is 100 / distance, held
    // from 101 on, so a source at 300 still sounds at 100/101.
    b3->SetMinDistance(100.0f, SOUND3D_IMMEDIATE);
    b3->SetMaxDistance(101.0f, SOUND3D_IMMEDIATE);
    // The channel away from the source is scaled by 1 - |x| / distance while the near one stays
    // full. For (-3, 3) the distance is 4.243 and the ratio 0.707, so the right channel keeps
    // 0.293 of its level.
    struct Case { f32 x, z; f64 left, right; };
    const f64 full = 0.5 * 32767 / std::sqrt(2.0);
    const Case cases[] = {
        {0.0f, 5.0f, full, full},           // ahead: centred
        {5.0f, 0.0f, 0.0, full},            // hard right
        {-3.0f, 3.0f, full, full * (1 - 1 / std::sqrt(2.0))},
        {0.0f, 300.0f, full * 100 / 101, full * 100 / 101},  // past the maximum: clamped
    };
    for (const Case& c : cases) {
        b3->SetPosition(c.x, 0.0f, c.z, SOUND3D_IMMEDIATE);
        // Rewinding makes the cases play the same stretch, and clearing the capture after the move
        // keeps the previous position's output out of the measurement. The 2400 frames hold 50
        // whole cycles, so the phase does not disturb the RMS.
        b->SetCurrentPosition(0);
        b->Play(0, 0, SOUNDPLAY_LOOPING);
        nullSoundClearCapture();
        nullSoundAdvance(0.05);
        EXPECT_NEAR(rms(nullSoundCapture(), 0, 2400, 0), c.left, 100.0) << c.x << "," << c.z;
        EXPECT_NEAR(rms(nullSoundCapture(), 0, 2400, 1), c.right, 100.0) << c.x << "," << c.z;
    }
    // Query3D handed out a reference of its own; TearDown releases only the buffers.
    b3->Release();
    // Stereo buffers have no 3D control.
    SoundBuffer* s = make(tone(480, 2, 48000, 1000.0, 0.5), 2, 48000, ALL);
    ASSERT_NE(s, nullptr);
    SoundBuffer3D* none = nullptr;
    EXPECT_EQ(s->Query3D(&none), HR_E_NOINTERFACE);
    // Asking for 3D control on a stereo buffer already fails at creation, so nothing is added to
    // buffers_.
    EXPECT_EQ(make(tone(480, 2, 48000, 1000.0, 0.5), 2, 48000, ALL | SOUNDBUF_CTRL3D), nullptr);
}

TEST_F(SoundDeviceTest, OneShotStopsAtItsEndAndDoesNotReplay) {
    SoundBuffer* b = make(tone(4800, 1, 48000, 1000.0, 0.5), 1, 48000, ALL);
    ASSERT_NE(b, nullptr);
    b->Play(0, 0, 0);
    // The buffer lasts 0.1 s, so advancing 0.2 s runs well past its end.
    nullSoundAdvance(0.2);
    // status starts at 1 so that the expected 0 must come from GetStatus.
    u32 status = 1, pos = 0;
    b->GetStatus(&status);
    b->GetCurrentPosition(&pos, nullptr);
    EXPECT_EQ(status, 0u);
    // 4800 frames of 2 bytes: the cursor rests at the buffer's length and does not wrap to 0,
    // which is why a second Play finds nothing left.
    EXPECT_EQ(pos, 9600u);  // at its end
    // Paused there (stopped) and played again: nothing more sounds.
    b->Stop();
    b->Play(0, 0, 0);
    nullSoundClearCapture();
    nullSoundAdvance(0.05);
    // An exact comparison is fine here, because the RMS is 0 only when the samples are all 0.
    EXPECT_EQ(rms(nullSoundCapture(), 0, 2400, 0), 0.0);
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    // Rewound, it plays again.
    b->SetCurrentPosition(0);
    b->Play(0, 0, 0);
    b->GetStatus(&status);
    EXPECT_EQ(status, SOUNDSTATUS_PLAYING);
}

TEST_F(SoundDeviceTest, LockWrapsAndDuplicatesShareSamples) {
    std::vector<i16> zero(1000, 0);
    SoundBuffer* b = make(zero, 1, 48000, ALL);
    ASSERT_NE(b, nullptr);
    void *p1, *p2;
    u32 n1, n2;
    // The buffer is 2000 bytes long, so 400 bytes from 1800 split into 200 up to the end and 200
    // from the start.
    ASSERT_EQ(b->Lock(1800, 400, &p1, &n1, &p2, &n2, 0), HR_OK);
    EXPECT_EQ(n1, 200u);
    EXPECT_EQ(n2, 200u);
    ASSERT_NE(p2, nullptr);
    std::memset(p1, 0x11, n1);
    std::memset(p2, 0x22, n2);
    EXPECT_EQ(b->Lock(0, 2, &p1, &n1, nullptr, nullptr, 0), HR_E_INVALIDARG);  // locked already
    // Passes the same p1 and n1 that went into the refused Lock, so this relies on that call
    // leaving them as they were.
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), HR_OK);

    SoundBuffer* d = nullptr;
    ASSERT_EQ(device_->DuplicateSoundBuffer(b, &d), HR_OK);
    // The duplicate has its own reference and must be released like a buffer from make.
    buffers_.push_back(d);
    ASSERT_EQ(d->Lock(0, 0, &p1, &n1, nullptr, nullptr, SOUNDLOCK_ENTIREBUFFER), HR_OK);
    // The wrapped part filled bytes 0 to 199 with 0x22 and the first part filled 1800 to 1999 with
    // 0x11; the rest stayed zero. Seeing this through the duplicate shows that the samples are
    // shared.
    const u8* bytes = static_cast<const u8*>(p1);
    EXPECT_EQ(bytes[0], 0x22);
    EXPECT_EQ(bytes[199], 0x22);
    EXPECT_EQ(bytes[200], 0x00);
    EXPECT_EQ(bytes[1800], 0x11);
    d->Unlock(p1, n1, nullptr, 0);
    // Own cursor, status, volume and frequency.
    d->SetVolume(-500);
    d->SetFrequency(22050);
    d->Play(0, 0, SOUNDPLAY_LOOPING);
    nullSoundAdvance(0.01);
    // The starting values differ from the expected ones, so a getter that writes nothing makes the
    // test fail. The original must still be stopped at 0 with its own volume and frequency.
    u32 sb = 1, sd = 0, pb = 1, f = 0;
    i32 vb = 1;
    b->GetStatus(&sb);
    d->GetStatus(&sd);
    b->GetCurrentPosition(&pb, nullptr);
    b->GetVolume(&vb);
    b->GetFrequency(&f);
    EXPECT_EQ(sb, 0u);
    EXPECT_EQ(sd, SOUNDSTATUS_PLAYING | SOUNDSTATUS_LOOPING);
    EXPECT_EQ(pb, 0u);
    EXPECT_EQ(vb, 0);
    EXPECT_EQ(f, 48000u);
}

TEST_F(SoundDeviceTest, ControlsAndInjectedFailures) {
    SoundBuffer* plain = make(std::vector<i16>(100), 1, 22050, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->SetVolume(-100), HR_SOUND_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetFrequency(44100), HR_SOUND_CONTROLUNAVAIL);
    SoundBuffer* b = make(std::vector<i16>(100), 1, 22050, ALL);
    ASSERT_NE(b, nullptr);
    SoundCaps caps = {};
    caps.size = sizeof caps;
    ASSERT_EQ(device_->GetCaps(&caps), HR_OK);
    EXPECT_EQ(caps.minSecondarySampleRate, 100u);
    EXPECT_EQ(caps.maxSecondarySampleRate, 200000u);
    // Narrowing the range changes what SetFrequency accepts: 96000 lay within the earlier maximum
    // of 200000 but is now refused.
    nullSoundSetRates(4000, 48000);
    ASSERT_EQ(device_->GetCaps(&caps), HR_OK);
    EXPECT_EQ(caps.maxSecondarySampleRate, 48000u);
    EXPECT_EQ(b->SetFrequency(96000), HR_E_INVALIDARG);
    // Volume is an attenuation in hundredths of a decibel, with 0 the loudest, so a positive value
    // is invalid.
    EXPECT_EQ(b->SetVolume(1), HR_E_INVALIDARG);
    // An injected failure is used up by one call: the first SetFrequency fails and the same call
    // then succeeds.
    nullSoundFailFrequency();
    EXPECT_EQ(b->SetFrequency(44100), HR_E_FAIL);
    EXPECT_EQ(b->SetFrequency(44100), HR_OK);
    nullSoundFailLock();
    void* p;
    u32 n;
    EXPECT_EQ(b->Lock(0, 0, &p, &n, nullptr, nullptr, SOUNDLOCK_ENTIREBUFFER), HR_E_FAIL);
    // The third duplicate from now fails, the others succeed.
    nullSoundFailDuplicate(3);
    HResult results[4];
    for (HResult& r : results) {
        SoundBuffer* d = nullptr;
        r = device_->DuplicateSoundBuffer(b, &d);
        // A failed duplicate leaves d null; the ones that were made go to TearDown.
        if (d) buffers_.push_back(d);
    }
    EXPECT_EQ(results[0], HR_OK);
    EXPECT_EQ(results[1], HR_OK);
    EXPECT_EQ(results[2], HR_E_OUTOFMEMORY);
    EXPECT_EQ(results[3], HR_OK);
    nullSoundFailBuffer();
    EXPECT_EQ(make(std::vector<i16>(100), 1, 22050, ALL), nullptr);
    // Every call is in the record, with its arguments and result.
    u32 failedFrequency = 0;
    // Matching the result as well as the arguments leaves out the successful retry at 44100, and
    // the id leaves out the buffer without controls.
    for (const SoundCall& c : nullSoundCalls())
        if (c.kind == SOUNDCALL_SET_FREQUENCY && c.result == HR_E_FAIL && c.a == 44100 && c.buffer == b->id()) ++failedFrequency;
    EXPECT_EQ(failedFrequency, 1u);
    // One device at a time; device creation can be made to fail.
    SoundDevice* second = nullptr;
    // The fixture's device is still open, so a second one is refused.
    EXPECT_EQ(soundCreate(nullptr, &second), HR_SOUND_INVALIDCALL);
}

// Stands outside the fixture because SetUp needs soundCreate to succeed. The failure applies to
// one call and leaves d null; the next creation works.
TEST(SoundDeviceNull, CreationFailsWhenInjected) {
    setenv("ORVANE_HOST", "null", 1);
    hostInit(0, nullptr);
    nullSoundReset();
    nullSoundFailDevice();
    SoundDevice* d = nullptr;
    EXPECT_EQ(soundCreate(nullptr, &d), HR_SOUND_NODRIVER);
    EXPECT_EQ(d, nullptr);
    ASSERT_EQ(soundCreate(nullptr, &d), HR_OK);
    d->Release();
}

// Zero crossings per second of one channel of S16 stereo frames.
f64 crossingsPerSecond(const i16* frames, size_t count, u32 rate) {
    // A sine crosses zero twice a cycle, so 440 Hz gives 880. Only the left channel is read, and a
    // zero sample counts as positive, so it adds no crossing of its own. count must not be 0.
    size_t n = 0;
    for (size_t i = 1; i < count; ++i)
        if ((frames[2 * (i - 1)] < 0) != (frames[2 * i] < 0)) ++n;
    return static_cast<f64>(n) * rate / static_cast<f64>(count);
}

TEST(SoundDeviceSdl, DiskDriverHoldsTheTone) {
    TempDir dir;
    const std::string file = dir.path() + "/out.raw";
    // SDL picks its audio driver when audio is opened, so these must be set before the device is
    // created.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("ORVANE_HOST", "sdl", 1);
    hostInit(0, nullptr);
    SoundDevice* device = nullptr;
    HResult hr = soundCreate(nullptr, &device);
    // Put back before the ASSERT, so that later tests do not write to disk even if creation
    // failed.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(hr, HR_OK);
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, SOUND_COOP_PRIORITY), HR_OK);
    // One second holds 440 whole cycles, so the loop has no step. The rate differs from the 48 kHz
    // output, so the pitch must also survive resampling.
    std::vector<i16> pcm = tone(22050, 1, 22050, 440.0, 0.5);
    SoundWaveFormat wf = {SOUND_WAVE_PCM, 1, 22050, 44100, 2, 16, 0};
    SoundBufferDesc desc = {36, SOUNDBUF_CTRLVOLUME | SOUNDBUF_CTRLFREQUENCY, 44100, 0, &wf, {}};
    SoundBuffer* b = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &b), HR_OK);
    void* p;
    u32 n;
    ASSERT_EQ(b->Lock(0, 0, &p, &n, nullptr, nullptr, SOUNDLOCK_ENTIREBUFFER), HR_OK);
    std::memcpy(p, pcm.data(), n);
    b->Unlock(p, n, nullptr, 0);
    b->Play(0, 0, SOUNDPLAY_LOOPING);
    // The disk driver writes as fast as it is paced; wait for half a second of output.
    auto start = std::chrono::steady_clock::now();
    // 48000 x 4 / 2 is 96000 bytes, half a second of stereo 16-bit frames. exists is asked first
    // because file_size throws for a missing file, and the 20 s limit keeps a stalled driver from
    // hanging the test.
    while (std::filesystem::exists(file) && std::filesystem::file_size(file) < 48000u * 4u / 2u &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The output is shut down before the file is read, and the null host is restored for the tests
    // that follow.
    b->Release();
    device->Release();
    setenv("ORVANE_HOST", "null", 1);
    hostInit(0, nullptr);
    std::string raw = TempDir::read(file);
    ASSERT_GE(raw.size(), 48000u * 4u / 2u);
    const i16* frames = reinterpret_cast<const i16*>(raw.data());
    size_t count = raw.size() / 4;
    // Skip the silence before play started.
    size_t first = 0;
    while (first < count && std::abs(frames[2 * first]) < 1000) ++first;
    // Demands more than a quarter of a second of tone after the silence. At 24000 frames one
    // miscounted crossing shifts the result by 2 a second, far inside the 17.6 allowed.
    ASSERT_LT(first + 12000, count);
    f64 perSecond = crossingsPerSecond(frames + 2 * first, std::min<size_t>(count - first, 24000), 48000);
    EXPECT_NEAR(perSecond, 880.0, 880.0 * 0.02);
}

}  // namespace
