// Ogg Vorbis files made with libvorbisenc: tones, any PCM, a stream without samples, and
// broken files for the decoder's tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace datakit {

struct VorbisTone {
    int channels = 1;          // 1 or 2
    int rate = 44100;
    double seconds = 1.0;
    double frequency = 440.0;  // Hz; the right channel's is rightFrequency when set
    double rightFrequency = 0.0;
    double amplitude = 0.5;    // of full scale
};

// The tone's samples (interleaved S16), as encoded by vorbisTone.
std::vector<int16_t> vorbisToneSamples(const VorbisTone& tone);
std::vector<uint8_t> vorbisTone(const VorbisTone& tone);
// Interleaved S16 frames; an empty vector gives a valid stream that holds no samples.
std::vector<uint8_t> vorbisEncode(const std::vector<int16_t>& pcm, int channels, int rate, float quality = 0.5f);
// Broken files: the identification header damaged; the file cut after `keep` bytes.
std::vector<uint8_t> vorbisCorrupt(std::vector<uint8_t> file);
std::vector<uint8_t> vorbisCut(const std::vector<uint8_t>& file, size_t keep);

}  // namespace datakit
