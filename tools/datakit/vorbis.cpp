/*
 * Computes sine tones as interleaved 16-bit samples, encodes samples into an Ogg Vorbis file held
 * in memory, and damages or shortens finished files. The encoder emits the header packets first,
 * then feeds samples in chunks and drains finished packets into pages appended to the result. If
 * the encoder refuses its settings, the caller gets an empty vector.
 */
#include "datakit/vorbis.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace datakit {

namespace {

// The page only points into the stream state's buffers, which later libogg calls reuse, so both
// parts are copied at once.
void appendPage(std::vector<uint8_t>* out, const ogg_page& page) {
    out->insert(out->end(), page.header, page.header + page.header_len);
    out->insert(out->end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<int16_t> vorbisToneSamples(const VorbisTone& t) {
    const size_t frames = static_cast<size_t>(std::llround(t.seconds * t.rate));
    std::vector<int16_t> pcm(frames * static_cast<size_t>(t.channels));
    const double right = t.rightFrequency > 0.0 ? t.rightFrequency : t.frequency;
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < t.channels; ++c) {
            double f = c == 0 ? t.frequency : right;
            // The phase comes from the frame index, so no error builds up. An amplitude above 1
            // would not fit 16 bits; 0.5 peaks near 16384.
            double v = t.amplitude * 32767.0 * std::sin(2.0 * M_PI * f * static_cast<double>(i) / t.rate);
            pcm[i * static_cast<size_t>(t.channels) + static_cast<size_t>(c)] = static_cast<int16_t>(std::lround(v));
        }
    return pcm;
}

std::vector<uint8_t> vorbisTone(const VorbisTone& tone) {
    return vorbisEncode(vorbisToneSamples(tone), tone.channels, tone.rate);
}

std::vector<uint8_t> vorbisEncode(const std::vector<int16_t>& pcm, int channels, int rate, float quality) {
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "orvane datakit");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x4F52564E);
    ogg_packet header, comments, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &code);
    // Flushing closes the header pages even when they are not full, because Vorbis audio has to
    // begin on a fresh page.
    ogg_page page;
    while (ogg_stream_flush(&os, &page) != 0) appendPage(&out, page);

    const size_t frames = pcm.size() / static_cast<size_t>(channels);
    const size_t CHUNK = 1024;
    bool eos = false;
    // The pass after the last samples reports 0, which tells the encoder that the stream ends.
    // 2500 frames go in as 1024, 1024 and 452, then 0; empty input reports 0 at once.
    for (size_t at = 0;; at += CHUNK) {
        if (at >= frames) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            size_t n = std::min(CHUNK, frames - at);
            float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buf[c][i] = pcm[(at + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] / 32768.0f;
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &page) != 0) {
                    appendPage(&out, page);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
        if (at >= frames) break;
    }
    while (!eos && ogg_stream_flush(&os, &page) != 0) appendPage(&out, page);
    // The info structure goes last because the encoder state refers to it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

// A page header with one segment takes 27 + 1 bytes, so the packet type is byte 28 and the name
// bytes 29 to 34. The page checksum is not recomputed. Files of 35 bytes or fewer come back
// unchanged.
std::vector<uint8_t> vorbisCorrupt(std::vector<uint8_t> file) {
    // The identification packet starts at byte 28 of the first page: "\x01vorbis".
    if (file.size() > 35) std::memcpy(file.data() + 29, "VORBIS", 6);
    return file;
}

std::vector<uint8_t> vorbisCut(const std::vector<uint8_t>& file, size_t keep) {
    return std::vector<uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min(keep, file.size())));
}

}  // namespace datakit
