// The movie player: unpacking, decoding and the due table as pure functions, and whole
// kit-made movies on the null device and sound output with a test clock.
#include "sound/sound_fixture.h"

#include <cmath>
#include <cstring>

#include "datakit/movie.h"
#include "host/null/null_output.h"
#include "host/common/host_internal.h"
#include "host/win.h"
#include "mpeg/movie.h"
#include "platform/device_helper.h"
#include "platform/win32_fx.h"

namespace {

// Checks the movie player at two levels. The TEST cases feed small byte arrays and number tables
// straight to the codec and timing functions. The MovieTest cases write a movie with datakit, let
// moviePlay run to its end, and then judge it by the calls, textures and samples the null device
// and null sound output recorded. That record keeps growing from one play to the next, so a test
// that plays more than once clears it in between. Pictures have to be caught by a frame hook
// during the play, installed before moviePlay is called.
TEST(MovieCodec, UnpackRunsAndLiterals) {
    struct Case {
        std::vector<u8> packed;
        std::vector<u8> out;
        u32 capacity;
    } cases[] = {
        {{0xFF, 7, 5}, {7, 7, 7, 7, 7}, 16},
        {{0xFF, 7, 0}, {}, 16},
        {{1, 0xFF, 0xFF, 1, 2}, {1, 0xFF, 2}, 16},
        {{0xFF, 9, 200}, {9, 9, 9}, 3},  // a run past the frame stops at its end
        {{1, 2, 0xFF, 3}, {1, 2}, 16},   // a run cut off by the end of the data
    };
    for (const Case& c : cases) {
        // The buffer has exactly the frame's capacity and is filled with 0xEE, so a byte that was
        // counted but not written shows up in the comparison. Packed data is literals plus triples
        // of 0xFF, value, count: FF 07 05 gives five 7s, and a literal 0xFF has to be packed as FF
        // FF 01.
        std::vector<u8> out(c.capacity, 0xEE);
        u32 n = movieUnpack(c.packed.data(), static_cast<u32>(c.packed.size()), out.data(), c.capacity);
        out.resize(n);
        EXPECT_EQ(out, c.out);
    }
    // The kit's packing round-trips, 0xFF included.
    std::vector<u8> frame = {0xFF, 1, 1, 1, 1, 1, 2, 0xFF, 0xFF, 3};
    std::vector<u8> packed = datakit::moviePack(frame);
    std::vector<u8> back(frame.size());
    EXPECT_EQ(movieUnpack(packed.data(), static_cast<u32>(packed.size()), back.data(), 10), 10u);
    EXPECT_EQ(back, frame);
}

TEST(MovieCodec, TexelsAndTheFirstGroupOfARow) {
    struct Case {
        i32 y, u, v;
        u32 texel;
    } cases[] = {
        {255, 128, 128, 0xFFFFFFFFu},  // white
        {0, 128, 128, 0xFF000000u},    // black
        {255, 255, 255, 0xFFFF7BFFu},  // G = 255 - 0.698001 x 127 - 0.337633 x 127
        {32, 16, 48, movieTexel(32, 16, 48)},
    };
    // The third row traced: 255 - 88.6 - 42.9 is 123.5, stored as 123 = 0x7B in the green byte,
    // while the other two colours are held at 255. The top byte is 0xFF in each row with a
    // written-out texel.
    for (const Case& c : cases) EXPECT_EQ(movieTexel(c.y, c.u, c.v), c.texel) << c.y << " " << c.u << " " << c.v;
    // A 4 x 1 frame, bytes 12 34 56 and zero step tables: Y 32 throughout, U 16, V 48.
    u8 frame[MOVIE_FRAME_TABLES + 3] = {};
    // The coded pixels follow the step tables. The digits 1, 2 and 3 times 16 give U 16, Y 32 and
    // V 48; the digits 4, 5 and 6 pick steps from tables that are all zero, so Y stays at 32 along
    // the row.
    frame[48] = 0x12;
    frame[49] = 0x34;
    frame[50] = 0x56;
    u32 texels[4] = {};
    // The last argument is the row pitch in bytes: 4 texels of 4 bytes.
    movieDecode(frame, 4, 1, texels, 16);
    for (u32 t : texels) EXPECT_EQ(t, movieTexel(32, 16, 48));
    // The kit's encoder codes against the decoder's running values: a flat picture on the
    // first group's sixteenths decodes to itself; one off them is reached by the second pixel.
    for (u8 y : {96, 100}) {
        datakit::MovieFrame flat;
        flat.y.assign(8 * 2, y);
        // One U and one V serve four neighbouring pixels of a row, so a picture 8 wide and 2 high
        // has 2 x 2 of each. 144 and 96 are multiples of 16 and can be coded exactly.
        flat.u.assign(2 * 2, 144);
        flat.v.assign(2 * 2, 96);
        std::vector<u8> coded = datakit::movieEncodeFrame(flat, 8, 2);
        ASSERT_EQ(coded.size(), movieFrameBytes(8, 2));
        u32 out[16];
        movieDecode(coded.data(), 8, 2, out, 32);
        // Each row starts afresh from a multiple of 16. For Y 100 the first pixel can only be 96 =
        // 6 x 16, and the step to the second pixel makes up the missing 4; for Y 96 there is
        // nothing to make up.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], movieTexel(i % 8 == 0 ? 96 : y, 144, 96)) << i;
    }
}

TEST(MovieCodec, DueTable) {
    struct Case {
        f32 fps;
        f64 seconds;
        i32 i, count, answer;
    } cases[] = {
        {10.0f, 0.0, 0, 3, MOVIE_SHOW},  {10.0f, 0.05, 1, 3, MOVIE_WAIT}, {10.0f, 0.1, 1, 3, MOVIE_SHOW},
        {10.0f, 0.25, 1, 3, MOVIE_SKIP}, {10.0f, 0.25, 2, 3, MOVIE_SHOW}, {10.0f, 9.0, 2, 3, MOVIE_SHOW},
        {10.0f, 9.0, 1, 3, MOVIE_SKIP},  {10.0f, 9.0, 0, 3, MOVIE_SHOW},  // the first frame is never dropped
        {30.0f, 1.0, 29, 100, MOVIE_SKIP},
    };
    for (const Case& c : cases)
        EXPECT_EQ(movieFrameDue(c.fps, c.seconds, c.i, c.count), c.answer) << c.seconds << " " << c.i;
}

// A clock for the movie's timer: 1 ms more at every reading.
u64 s_clockNs;
// Time moves only when it is read, so a loop that polls the clock gets on without real waiting and
// the timing does not depend on the machine's speed.
u64 steppingClock(HostClockRead, void*) { return s_clockNs += 1000000; }

// What the hook gathers over one play. It lives in the test body and reaches the hook as its user
// pointer.
struct Shown {
    std::vector<std::vector<u8>> uploads;
    std::vector<NullDraw> draws;  // the draws of each shown frame
    u32 textureId = 0;
};

// Runs at each present and copies the texture at that moment, since the next movie frame
// overwrites it. Of the recorded calls only those since the start of the current frame are looked
// at; a draw call's a is its index in nullDraws().
void onPresent(void* user) {
    Shown* s = static_cast<Shown*>(user);
    if (const std::vector<u8>* level = nullOutputTextureLevel(s->textureId, 0)) s->uploads.push_back(*level);
    const std::vector<NullCall>& calls = nullOutputCalls();
    for (size_t i = nullOutputFrameStart(); i < calls.size(); ++i)
        if (calls[i].kind == NULLCALL_DRAW) s->draws.push_back(nullDraws()[static_cast<size_t>(calls[i].a)]);
}

class MovieTest : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        setenv("ORVANE_CPU_NO_TSC", "1", 1);
        s_clockNs = 0;
        hostSetTestClock(steppingClock, nullptr);
        std::string here = std::filesystem::current_path().string();
        // The effect files are found relative to the current directory, so it is changed for the
        // device creation alone and then put back to what the base fixture left.
        std::filesystem::current_path(std::string(ORVANE_SOURCE_DIR) + "/data");  // the effect files
        winTestCreateDevice();
        std::filesystem::current_path(here);
        // A fatal failure inside a helper only leaves that helper, so it has to be asked for here
        // before going on.
        if (HasFatalFailure()) return;
        ASSERT_NE(fxfileFind("_default"), nullptr);
        // The same 1 ms as a reading of the test clock.
        nullSoundSetPumpStep(0.001);
        nullOutputClearCalls();
    }
    void TearDown() override {
        // The test's Shown is already destroyed here, so the hook goes first; a present during
        // shutdown would otherwise write through a dead pointer.
        nullOutputSetFrameHook(nullptr, nullptr);
        appShutdown();
        hostSetTestClock(nullptr, nullptr);
        unsetenv("ORVANE_CPU_NO_TSC");
        SoundFixture::TearDown();
    }
    // With the default length the tone ends together with the picture: 3 frames at 10 fps are 0.3
    // s.
    static datakit::MovieDesc threeFrames(bool sound, f64 seconds = 0.3) {
        datakit::MovieDesc d;
        d.width = 16;
        d.height = 8;
        d.fps = 10.0f;
        for (u32 n = 0; n < 3; ++n) d.frames.push_back(datakit::movieTestFrame(16, 8, n));
        d.sound = sound;
        d.tone.rate = 22050;
        d.tone.seconds = seconds;
        d.tone.frequency = 500.0;
        return d;
    }
    // Recognises the movie's texture by the 16 x 8 size that threeFrames uses, and returns 0 while
    // there is none. SetUp has cleared the calls made by the device creation, so they cannot
    // match.
    static u32 createdTextureId() {
        for (const NullCall& c : nullOutputCalls())
            if (c.kind == NULLCALL_CREATE_TEXTURE && c.a == 16 && c.b == 8) return static_cast<u32>(c.d);
        return 0;
    }
    // Loudness of the capture between two sample frames. The samples are interleaved in pairs,
    // hence the factor 2; a capture that ends early is averaged over what it has, and an empty
    // range gives 0.
    static f64 rms(size_t from, size_t to) {
        const std::vector<i16>& cap = nullSoundCapture();
        f64 sum = 0.0;
        size_t n = 0;
        for (size_t i = 2 * from; i < 2 * to && i < cap.size(); ++i, ++n) sum += static_cast<f64>(cap[i]) * cap[i];
        return n ? std::sqrt(sum / static_cast<f64>(n)) : 0.0;
    }
};

TEST_F(MovieTest, KitMovieShowsEveryFrameWithItsSoundAndCleansUp) {
    datakit::MovieDesc d = threeFrames(true);
    ASSERT_TRUE(datakit::writeMovie("clip", d));
    Shown shown;
    // The texture is made at the start: find its id from the first present on.
    struct Hook {
        static void run(void* user) {
            Shown* s = static_cast<Shown*>(user);
            if (!s->textureId) s->textureId = createdTextureId();
            onPresent(user);
        }
    };
    nullOutputSetFrameHook(Hook::run, &shown);
    EXPECT_EQ(moviePlay("clip"), 1);
    EXPECT_EQ(nullOutputPresents(), 3u);
    ASSERT_EQ(shown.uploads.size(), 3u);
    std::vector<std::vector<u8>> frames = datakit::movieUnpackedFrames(d);
    for (size_t n = 0; n < 3; ++n) {
        std::vector<u32> want(16 * 8);
        movieDecode(frames[n].data(), 16, 8, want.data(), 64);
        ASSERT_EQ(shown.uploads[n].size(), want.size() * 4);
        EXPECT_EQ(std::memcmp(shown.uploads[n].data(), want.data(), shown.uploads[n].size()), 0) << n;
    }
    ASSERT_EQ(shown.draws.size(), 3u);  // "_default" has one pass
    for (const NullDraw& draw : shown.draws) {
        EXPECT_EQ(draw.primitive, static_cast<u32>(GFXPT_TRIANGLESTRIP));
        EXPECT_EQ(draw.vertexCount, 4u);
        EXPECT_EQ(draw.stride, 28u);
        EXPECT_EQ(draw.effect, "_default");
        ASSERT_NE(draw.textures[0], nullptr);
        // Vertex 3 ties the screen corner (640, 480) to the texture corner (1, 0), so the top row
        // of the picture lies at y 480.
        const f32 uv[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
        for (u32 k = 0; k < 4; ++k) {
            EXPECT_EQ(draw.vertexFloat(k, 20), uv[k][0]);
            EXPECT_EQ(draw.vertexFloat(k, 24), uv[k][1]);
            EXPECT_EQ(draw.vertexWord(k, 16), 0x7F7F7F7Fu);
        }
        EXPECT_EQ(draw.vertexFloat(3, 0), 640.0f);
        EXPECT_EQ(draw.vertexFloat(3, 4), 480.0f);
    }
    // It returned after the sound: 0.3 s of tone were heard, and the buffer is gone.
    size_t frames22 = nullSoundCapture().size() / 2;
    // The capture runs at 48000 frames a second: 0.3 s are 14400, and 1000 are allowed to be
    // missing.
    EXPECT_GE(frames22, static_cast<size_t>(0.3 * 48000) - 1000);
    EXPECT_GT(rms(0, 4800), 1000.0);
    for (u32 id = 1; id <= AL_SOURCE_COUNT; ++id) {
        if (const AlSource* s = alGetSourceRecord(id)) {
            EXPECT_EQ(s->buffer, 0u) << id;
        }
        EXPECT_EQ(alBufferObject(id), nullptr) << id;
    }
    EXPECT_EQ(logText().find("alerror"), std::string::npos);
    // The second frame has step tables of its own.
    EXPECT_NE(std::memcmp(frames[1].data() + 16, frames[0].data() + 16, 32), 0);
}

TEST_F(MovieTest, LongerSoundHoldsTheLastFrameAndZeroFramesPlaysOnlyTheSound) {
    ASSERT_TRUE(datakit::writeMovie("long", threeFrames(true, 1.0)));
    EXPECT_EQ(moviePlay("long"), 1);
    // The pictures last 0.3 s and the tone 1 s; holding the last frame does not present it again.
    EXPECT_EQ(nullOutputPresents(), 3u);
    EXPECT_GE(nullSoundCapture().size() / 2, static_cast<size_t>(48000) - 1000);

    datakit::MovieDesc none = threeFrames(true);
    none.frames.clear();
    ASSERT_TRUE(datakit::writeMovie("none", none));
    nullOutputClearCalls();
    nullSoundClearCapture();
    EXPECT_EQ(moviePlay("none"), 1);
    EXPECT_EQ(nullOutputPresents(), 0u);
    EXPECT_GT(rms(0, 4800), 1000.0);
}

TEST_F(MovieTest, BrokenFilesPlayAsEmpty) {
    struct Case {
        const char* what;
        u32 faults;
        u32 width, height;
        u32 presents;
    } cases[] = {
        {"short header", datakit::MOVIE_FAULT_SHORT_HEADER, 16, 8, 0},
        {"width", datakit::MOVIE_FAULT_WIDTH, 16, 8, 0},
        {"fps 0", datakit::MOVIE_FAULT_FPS_ZERO, 16, 8, 0},
        {"packed past the end", datakit::MOVIE_FAULT_PACKED_PAST_END, 16, 8, 2},
        {"run past the frame", datakit::MOVIE_FAULT_RUN_PAST_FRAME, 16, 8, 3},
        {"under 192 pixels", datakit::MOVIE_FAULT_NONE, 4, 2, 3},
        {"height 0", datakit::MOVIE_FAULT_NONE, 16, 0, 0},
        {"past the texture limit", datakit::MOVIE_FAULT_NONE, 4100, 1, 0},
    };
    // The return value is 1 in each case, so only the number of presents tells how far a file got.
    // Data packed past the end stops the movie after two frames, while an overlong run is cut at
    // the frame's end and all three are shown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        datakit::MovieDesc d = threeFrames(false);
        d.width = c.width;
        d.height = c.height;
        for (u32 n = 0; n < 3; ++n) d.frames[n] = datakit::movieTestFrame(c.width, c.height, n);
        ASSERT_TRUE(datakit::writeMovie("bad", d, c.faults));
        nullOutputClearCalls();
        EXPECT_EQ(moviePlay("bad"), 1);
        EXPECT_EQ(nullOutputPresents(), c.presents);
    }
    EXPECT_EQ(moviePlay("missing"), 1);
    EXPECT_NE(logText().find("bad header"), std::string::npos);
}

TEST_F(MovieTest, WithNoFreeVoiceThePictureRunsWithoutSound) {
    datakit::SoundDataWriter w;
    // Sounds of 20 s are still playing when the movie starts, so their voices stay taken.
    for (i32 id = 1; id <= 3; ++id) oneSound(&w, id, 0, 20.0);
    writeDefs(w);
    soundPreload();
    i32 started = 0;
    for (i32 n = 0; n < SOUND_VOICE_COUNT; ++n) started += soundPlay(1 + n % 3) > 0;
    ASSERT_EQ(started, SOUND_VOICE_COUNT);
    ASSERT_EQ(soundFreeSourceForMovie(), -1);
    std::vector<u32> buffers;
    // Noted before the play, in voice order, to be compared with the same sources afterwards.
    for (const SoundVoice& v : g_soundVoices) buffers.push_back(alGetSourceRecord(v.sid)->buffer);
    ASSERT_TRUE(datakit::writeMovie("clip", threeFrames(true)));
    nullOutputClearCalls();  // the sound preload draws its progress
    EXPECT_EQ(moviePlay("clip"), 1);
    EXPECT_EQ(nullOutputPresents(), 3u);
    for (size_t i = 0; i < buffers.size(); ++i)  // no voice's source was taken over
        EXPECT_EQ(alGetSourceRecord(g_soundVoices[i].sid)->buffer, buffers[i]) << i;
    EXPECT_EQ(logText().find("alerror"), std::string::npos);
}

}  // namespace
