// Ogg Vorbis decoding: the game's whole-file decode against a bare vorbisfile loop over the
// same 10 s stereo 44.1 kHz file, and one ring refill of a segment on each sound output.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "datakit/vorbis.h"
#include "host/null/null_sound.h"
#include "host/sdl/sdl_sound.h"
#include "host/win.h"
#include "openal/al.h"
#include "openal/al_sound.h"

namespace {

// Encoded once, on first use, outside the timed loops; the decoders and the stream share these
// same bytes.
const std::vector<u8>& benchFile() {
    static const std::vector<u8> file = [] {
        const int rate = 44100;
        std::vector<i16> pcm(static_cast<size_t>(rate) * 10 * 2);
        for (size_t i = 0; i < pcm.size() / 2; ++i) {
            f64 t = static_cast<f64>(i) / rate;
            // The phase is quadratic in t, so the pitch glides: the left channel from 220 Hz to
            // 1020 Hz over the 10 s (220 + 80t), the right from 330 Hz to 830 Hz. The 9000 peak
            // stays well inside 16 bits.
            pcm[2 * i] = static_cast<i16>(9000.0 * std::sin(2.0 * M_PI * (220.0 + 40.0 * t) * t));
            pcm[2 * i + 1] = static_cast<i16>(9000.0 * std::sin(2.0 * M_PI * (330.0 + 25.0 * t) * t));
        }
        return datakit::vorbisEncode(pcm, 2, rate);
    }();
    return file;
}

struct BareSource {
    const u8* data;
    size_t size, at;
};
size_t bareRead(void* dst, size_t, size_t n, void* s) {
    BareSource* b = static_cast<BareSource*>(s);
    // vorbisfile asks for items of one byte, so the count is the byte length. At the end n becomes
    // 0, which it takes as end of file.
    n = std::min(n, b->size - b->at);
    std::memcpy(dst, b->data + b->at, n);
    b->at += n;
    return n;
}
int bareSeek(void* s, ogg_int64_t off, int whence) {
    BareSource* b = static_cast<BareSource*>(s);
    i64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<i64>(b->at) : static_cast<i64>(b->size);
    // Clamped to the file, so the subtraction in bareRead cannot wrap.
    b->at = static_cast<size_t>(std::clamp<i64>(base + off, 0, static_cast<i64>(b->size)));
    return 0;
}
long bareTell(void* s) { return static_cast<long>(static_cast<BareSource*>(s)->at); }

void BM_OggDecodeBare(benchmark::State& state) {
    const std::vector<u8>& file = benchFile();
    // 10 s of 16-bit stereo is 1,764,000 bytes; the spare 64 KiB keeps room in the buffer until
    // the stream ends.
    std::vector<char> out(44100u * 10u * 4u + 65536u);
    size_t bytes = 0;
    for (auto _ : state) {
        BareSource src = {file.data(), file.size(), 0};
        OggVorbis_File vf;
        // No close callback: the bytes belong to benchFile(), and ov_clear frees only the
        // decoder's own state.
        ov_callbacks cb = {bareRead, bareSeek, nullptr, bareTell};
        if (ov_open_callbacks(&src, &vf, nullptr, 0, cb) != 0) state.SkipWithError("open");
        size_t done = 0;
        int section = 0;
        long got;
        // Each ov_read returns just a piece of the file, so the output is gathered at done; 0
        // (end) or a negative error stops the loop.
        while ((got = ov_read(&vf, out.data() + done, static_cast<int>(out.size() - done), 0, 2, 1, &section)) > 0)
            done += static_cast<size_t>(got);
        ov_clear(&vf);
        bytes = done;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations()) * static_cast<i64>(bytes));
}
BENCHMARK(BM_OggDecodeBare)->Unit(benchmark::kMillisecond);

void BM_OggDecompress(benchmark::State& state) {
    const std::vector<u8>& file = benchFile();
    u32 bytes = 0;
    for (auto _ : state) {
        i32 format;
        void* pcm = nullptr;
        u32 rate;
        oggDecompress(file.data(), static_cast<u32>(file.size()), &format, &pcm, &bytes, &rate);
        benchmark::DoNotOptimize(pcm);
        // The decoder hands over a fresh buffer each time, so the free is part of the timed work.
        std::free(pcm);
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations()) * bytes);
}
BENCHMARK(BM_OggDecompress)->Unit(benchmark::kMillisecond);

// One tick that fills one 88,200-byte segment of a stereo 44.1 kHz stream.
void streamTick(benchmark::State& state, const char* host) {
    setenv("ORVANE_HOST", host, 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    hostInit(0, nullptr);
    // Sound left from an earlier benchmark is shut down first, so that alutInit starts on the host
    // just chosen.
    alutShutdown();
    nullSoundReset();
    if (!alutInit()) {
        state.SkipWithError("no sound device");
        return;
    }
    u32 sid = 0, bid = 0;
    alGenSources(1, &sid);
    alGenBuffers(1, &bid);
    const std::vector<u8>& file = benchFile();
    alBufferData(bid, AL_FORMAT_VORBIS, file.data(), static_cast<u32>(file.size()), 0.0f);
    // Looping keeps the 10 s file from running out, however many iterations are timed.
    alSourcei(sid, AL_LOOPING, 1);
    alSourcei(sid, AL_BUFFER, static_cast<i32>(bid));
    alSourcePlay(sid);
    // The cast relies on the buffer having been filled as AL_FORMAT_VORBIS above.
    AlOggSound* stream = static_cast<AlOggSound*>(alBufferObject(bid));
    sdlSoundResetLockWait();
    for (auto _ : state) {
        state.PauseTiming();
        // Untimed: frees the segments so that the tick below has one to decode into.
        stream->releaseSegments();
        state.ResumeTiming();
        alSourceTick(sid);
    }
    state.counters["segment_bytes"] = stream->segmentSize();
    state.counters["lock_wait_max_us"] = sdlSoundLongestLockWait() * 1e6;
    alutShutdown();
    // Puts the null host back for the benchmarks that follow.
    setenv("ORVANE_HOST", "null", 1);
    hostInit(0, nullptr);
}
void BM_StreamTickNull(benchmark::State& state) { streamTick(state, "null"); }
void BM_StreamTickSdl(benchmark::State& state) { streamTick(state, "sdl"); }
BENCHMARK(BM_StreamTickNull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamTickSdl)->Unit(benchmark::kMillisecond);

}  // namespace
