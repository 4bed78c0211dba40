// Ogg Vorbis: the whole-file decode of the kit's files and the streaming ring, played on
// the test clock. Streams at 48 kHz mix one to one, so the capture is the ring's bytes.
#include <cmath>
#include <cstdlib>

#include "datakit/vorbis.h"
#include "openal/al_fixture.h"
#include "openal/al_sound.h"

namespace {

struct Decoded {
    i32 format = 0;
    u32 bytes = 0, rate = 0;
    std::vector<i16> pcm;
};

Decoded decode(const std::vector<u8>& file) {
    Decoded d;
    void* pcm = nullptr;
    oggDecompress(file.data(), static_cast<u32>(file.size()), &d.format, &pcm, &d.bytes, &d.rate);
    if (pcm) {
        d.pcm.assign(static_cast<i16*>(pcm), static_cast<i16*>(pcm) + d.bytes / 2);
        std::free(pcm);
    }
    return d;
}

// A signal that never repeats within its length: a rising tone, so stale audio shows.
std::vector<u8> chirp(u32 channels, f64 seconds, std::vector<i16>* samples = nullptr) {
    const u32 rate = 48000;
    size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<i16> pcm(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        f64 t = static_cast<f64>(i) / rate;
        for (u32 c = 0; c < channels; ++c)
            pcm[i * channels + c] = static_cast<i16>(12000.0 * std::sin(2.0 * M_PI * (200.0 + 150.0 * t + 50.0 * c) * t));
    }
    if (samples) *samples = pcm;
    return datakit::vorbisEncode(pcm, static_cast<int>(channels), static_cast<int>(rate));
}

// RMS of the difference of two runs of interleaved samples.
f64 rmsDiff(const i16* a, const i16* b, size_t n) {
    f64 s = 0.0;
    for (size_t i = 0; i < n; ++i) s += (static_cast<f64>(a[i]) - b[i]) * (static_cast<f64>(a[i]) - b[i]);
    return n ? std::sqrt(s / static_cast<f64>(n)) : 0.0;
}

TEST(OggDecompress, RoundTripsTheKitsTones) {
    struct Case { int channels, rate; f64 seconds; i32 format; };
    const Case cases[] = {
        {1, 22050, 0.5, AL_FORMAT_MONO16}, {2, 22050, 0.5, AL_FORMAT_STEREO16},
        {1, 44100, 0.3, AL_FORMAT_MONO16}, {2, 44100, 0.3, AL_FORMAT_STEREO16},
        {1, 48000, 0.2, AL_FORMAT_MONO16}, {2, 48000, 0.25, AL_FORMAT_STEREO16},
        {1, 22050, 0.05, AL_FORMAT_MONO16},  // shorter than a segment
    };
    for (const Case& c : cases) {
        datakit::VorbisTone t;
        t.channels = c.channels;
        t.rate = c.rate;
        t.seconds = c.seconds;
        t.frequency = 440.0;
        t.rightFrequency = 660.0;
        std::vector<i16> want = datakit::vorbisToneSamples(t);
        Decoded d = decode(datakit::vorbisTone(t));
        SCOPED_TRACE(std::to_string(c.channels) + " x " + std::to_string(c.rate));
        EXPECT_EQ(d.format, c.format);
        EXPECT_EQ(d.rate, static_cast<u32>(c.rate));
        // 2 bytes a sample frame for mono, 4 for stereo.
        ASSERT_EQ(d.bytes, want.size() * 2);
        EXPECT_LT(rmsDiff(d.pcm.data(), want.data(), want.size()), 400.0);  // lossy, but the tone
    }
}

TEST(OggDecompress, RefusesWhatIsNoStream) {
    datakit::VorbisTone t;
    const std::vector<u8> good = datakit::vorbisTone(t);
    struct Case { const char* what; std::vector<u8> file; };
    const Case cases[] = {
        {"corrupt", datakit::vorbisCorrupt(good)},
        {"empty stream", datakit::vorbisEncode({}, 1, 44100)},
        {"cut in its headers", datakit::vorbisCut(good, 100)},
        {"no bytes", {}},
        {"three channels", datakit::vorbisEncode(std::vector<i16>(3 * 4410, 100), 3, 44100)},
        {"text", std::vector<u8>{'h', 'e', 'l', 'l', 'o', ' ', 'o', 'g', 'g'}},
    };
    for (const Case& c : cases) {
        if (std::string(c.what) != "no bytes") {
            EXPECT_FALSE(c.file.empty()) << c.what;  // the kit made it
        }
        Decoded d = decode(c.file);
        EXPECT_EQ(d.bytes, 0u) << c.what;
        EXPECT_TRUE(d.pcm.empty()) << c.what;
    }
    // Cut in its audio: what is there decodes.
    const std::vector<u8> longer = chirp(2, 5.0);
    Decoded d = decode(datakit::vorbisCut(longer, longer.size() / 2));
    EXPECT_GT(d.bytes, 48000u * 4u);
    EXPECT_LT(d.bytes, 5u * 48000u * 4u);
}

class OggStreamTest : public AlTest {
protected:
    u32 play(const std::vector<u8>& file, bool looping) {
        sid_ = source();
        bid_ = buffer(AL_FORMAT_VORBIS, file);
        alSourcei(sid_, AL_LOOPING, looping ? 1 : 0);
        alSourcei(sid_, AL_BUFFER, static_cast<i32>(bid_));
        alSourcePlay(sid_);
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
        return sid_;
    }
    // Frames of 1/60 s: the clock runs, then the owner ticks the stream.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            nullSoundAdvance(1.0 / 60.0);
            alSourceTick(sid_);
        }
    }
    AlOggSound* stream() { return static_cast<AlOggSound*>(alBufferObject(bid_)); }
    u32 sid_ = 0, bid_ = 0;
};

TEST_F(OggStreamTest, RingSizes) {
    struct Case { int channels, rate; u32 bytes, segment; };
    const Case cases[] = {{1, 22050, 176400, 22050}, {2, 44100, 705600, 88200}, {2, 48000, 768000, 96000}};
    for (const Case& c : cases) {
        datakit::VorbisTone t;
        t.channels = c.channels;
        t.rate = c.rate;
        t.seconds = 0.1;
        u32 bid = buffer(AL_FORMAT_VORBIS, datakit::vorbisTone(t));
        AlOggSound* s = static_cast<AlOggSound*>(alBufferObject(bid));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->bufferBytes(), c.bytes);
        EXPECT_EQ(s->segmentSize(), c.segment);
    }
    // Not a stream: the holder stays empty.
    u32 bad = buffer(AL_FORMAT_VORBIS, datakit::vorbisCorrupt(datakit::vorbisTone({})));
    EXPECT_EQ(alBufferObject(bad), nullptr);
    EXPECT_EQ(alGetError(), AL_ERROR);
}

TEST_F(OggStreamTest, LoopingRingPlaysTheDecodedPcm) {
    std::vector<u8> file = chirp(2, 1.3);
    Decoded d = decode(file);
    play(file, true);
    frames(60 * 3);  // more than two passes of the stream
    const std::vector<i16>& cap = nullSoundCapture();
    ASSERT_EQ(cap.size(), 2u * 48000u * 3u);
    const size_t loop = d.pcm.size();
    for (size_t at = 0; at + 4800 <= cap.size(); at += 4800) {
        std::vector<i16> want(4800);
        for (size_t i = 0; i < 4800; ++i) want[i] = d.pcm[(at + i) % loop];
        ASSERT_LT(rmsDiff(cap.data() + at, want.data(), 4800), 50.0) << "at sample " << at;
    }
    EXPECT_EQ(state(sid_), AL_PLAYING);
}

TEST_F(OggStreamTest, StreamShorterThanASegmentRepeatsInsideIt) {
    std::vector<u8> file = chirp(1, 0.2);
    Decoded d = decode(file);
    play(file, true);
    frames(60);
    const std::vector<i16>& cap = nullSoundCapture();
    ASSERT_EQ(cap.size(), 2u * 48000u);
    std::vector<i16> want(48000), got(48000);
    for (size_t i = 0; i < 48000; ++i) {
        want[i] = d.pcm[i % d.pcm.size()];
        got[i] = cap[2 * i];
    }
    EXPECT_LT(rmsDiff(got.data(), want.data(), 48000), 50.0);
}

TEST_F(OggStreamTest, StallLeavesNoStaleAudio) {
    std::vector<u8> file = chirp(2, 9.0);
    Decoded d = decode(file);
    play(file, true);
    frames(60);
    // The game stalls for 1.5 s: the ring plays on without refills.
    nullSoundAdvance(1.5);
    frames(60 * 5);
    const std::vector<i16>& cap = nullSoundCapture();
    ASSERT_EQ(cap.size(), 2u * 48000u * 7u + 2u * 48000u / 2u);
    for (size_t at = 0; at + 4800 <= cap.size(); at += 4800)
        ASSERT_LT(rmsDiff(cap.data() + at, d.pcm.data() + at % d.pcm.size(), 4800), 50.0) << "at sample " << at;
    for (u32 i = 0; i < AL_OGG_SEGMENTS; ++i) EXPECT_LE(stream()->segmentState(i), 2u);
}

TEST_F(OggStreamTest, NonLoopingEndIsSilenceAndStillPlaying) {
    std::vector<u8> file = chirp(2, 0.8);
    Decoded d = decode(file);
    play(file, false);
    frames(60 * 6);  // past the 4-second ring: the ring's first pass must not come back
    const std::vector<i16>& cap = nullSoundCapture();
    const size_t n = d.pcm.size();
    ASSERT_GT(cap.size(), n);
    EXPECT_LT(rmsDiff(cap.data(), d.pcm.data(), n), 50.0);
    for (size_t i = n; i < cap.size(); ++i) ASSERT_EQ(cap[i], 0) << "sample " << i;
    EXPECT_EQ(state(sid_), AL_PLAYING);
}

TEST_F(OggStreamTest, LoopingStreamWithoutSamplesEnds) {
    play(datakit::vorbisEncode({}, 2, 48000), true);
    frames(30);  // returns: the fill does not seek for ever
    for (i16 s : nullSoundCapture()) ASSERT_EQ(s, 0);
}

TEST_F(OggStreamTest, RewindChangesNothingAndBindingRestarts) {
    std::vector<u8> file = chirp(1, 3.0);
    Decoded d = decode(file);
    play(file, true);
    frames(30);
    alSourceRewind(sid_);
    frames(30);
    const std::vector<i16>& cap = nullSoundCapture();
    std::vector<i16> left(48000);
    for (size_t i = 0; i < 48000; ++i) left[i] = cap[2 * i];
    EXPECT_LT(rmsDiff(left.data(), d.pcm.data(), 48000), 50.0);  // one second straight on
    // Bound again, it starts from the beginning.
    nullSoundClearCapture();
    alSourcei(sid_, AL_BUFFER, static_cast<i32>(bid_));
    alSourcePlay(sid_);
    frames(30);
    for (size_t i = 0; i < 24000; ++i) left[i] = cap[2 * i];
    EXPECT_LT(rmsDiff(left.data(), d.pcm.data(), 24000), 50.0);
    // Streams are not positioned; the effects switch does not reach them.
    const f32 at[3] = {1, 0, 0};
    alSourcefv(sid_, AL_POSITION, at);
    EXPECT_EQ(alGetError(), AL_ERROR);
    frontendSoundOptions()->effectsOn = 0;
    alSourcef(sid_, AL_GAIN, 0.5f);
    EXPECT_EQ(last(SOUNDCALL_SET_VOLUME)->a, -602);
}

}  // namespace
