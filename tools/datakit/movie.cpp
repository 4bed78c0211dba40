/*
 * Encodes pictures as nibble-sized steps, packs the bytes and lays them out behind a header.
 * movieFile takes its frames from movieUnpackedFrames, which returns the raw ones or runs
 * movieEncodeFrame on each picture, and then sends each through moviePack. The encoder keeps the
 * running values a decoder would hold and picks each nibble against them, so the nibble order and
 * the byte wrap-around must match on both sides. writeMovie stores the result and, if asked, a
 * tone beside it.
 */
#include "datakit/movie.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace datakit {

namespace {

void put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Distance around the 256-value ring, because adding a step wraps: 250 and 4 are 10 apart, not
// 246.
int distance(uint8_t a, uint8_t b) {
    int d = std::abs(static_cast<int>(a) - static_cast<int>(b));
    return d < 256 - d ? d : 256 - d;
}

// The nibble whose step brings `running` closest to `target`.
uint8_t bestStep(const std::vector<uint8_t>& steps, uint8_t running, uint8_t target) {
    // All 16 steps are tried, so the table needs no order, and a tie keeps the lowest nibble. With
    // the default steps, 250 towards 4 picks nibble 4: 250 + 8 wraps to 2, which is 2 away.
    uint8_t best = 0;
    int bestD = 1 << 30;
    for (uint8_t k = 0; k < 16; ++k) {
        int d = distance(static_cast<uint8_t>(running + steps[k]), target);
        if (d < bestD) {
            bestD = d;
            best = k;
        }
    }
    return best;
}

// Rounds to the nearest multiple of 16 and returns the multiplier: 100 gives 6 (96). 255 would
// give 16, which does not fit a nibble, so it is held at 15 (240).
uint8_t bestSixteenth(uint8_t target) {
    int n = (target + 8) / 16;
    return static_cast<uint8_t>(n > 15 ? 15 : n);
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

}  // namespace

std::vector<uint8_t> movieDefaultSteps() { return {0, 1, 2, 4, 8, 16, 32, 64, 128, 192, 224, 240, 248, 252, 254, 255}; }

// The planes must hold width x height luma and width / 4 x height chroma values. A step table of
// any size but 16 is replaced by the default. A 16 x 8 frame takes 48 + 4 * 8 * 3 = 144 bytes.
std::vector<uint8_t> movieEncodeFrame(const MovieFrame& f, uint32_t width, uint32_t height) {
    const std::vector<uint8_t> luma = f.lumaSteps.size() == 16 ? f.lumaSteps : movieDefaultSteps();
    const std::vector<uint8_t> chroma = f.chromaSteps.size() == 16 ? f.chromaSteps : movieDefaultSteps();
    std::vector<uint8_t> out(16, 0);
    out.insert(out.end(), luma.begin(), luma.end());
    out.insert(out.end(), chroma.begin(), chroma.end());
    const uint32_t groups = width / 4;
    for (uint32_t r = 0; r < height; ++r) {
        // The running values start anew on each row, whose first group is coded absolutely, so no
        // row depends on another.
        uint8_t y3 = 0, u = 0, v = 0;
        for (uint32_t g = 0; g < groups; ++g) {
            const uint8_t* ys = &f.y[r * width + g * 4];
            uint8_t tu = f.u[r * groups + g], tv = f.v[r * groups + g];
            uint8_t b0, b1, b2, y0;
            // The first group has nothing to step from: its nibbles are sixteenths of the value,
            // not table indexes.
            if (g == 0) {
                uint8_t ny = bestSixteenth(ys[0]), nu = bestSixteenth(tu), nv = bestSixteenth(tv);
                y0 = static_cast<uint8_t>(ny * 16);
                u = static_cast<uint8_t>(nu * 16);
                v = static_cast<uint8_t>(nv * 16);
                b0 = static_cast<uint8_t>(ny | nu << 4);
                b1 = static_cast<uint8_t>(nv << 4);
            } else {
                // Luma steps on from the previous group's last pixel, chroma from the previous
                // group's pair.
                uint8_t nu = bestStep(chroma, u, tu), ny = bestStep(luma, y3, ys[0]), nv = bestStep(chroma, v, tv);
                u = static_cast<uint8_t>(u + chroma[nu]);
                y0 = static_cast<uint8_t>(y3 + luma[ny]);
                v = static_cast<uint8_t>(v + chroma[nv]);
                b0 = static_cast<uint8_t>(ny | nu << 4);
                b1 = static_cast<uint8_t>(nv << 4);
            }
            // Each step starts from the decoded neighbour instead of the source pixel, so rounding
            // errors are corrected by later steps and do not add up.
            uint8_t n1 = bestStep(luma, y0, ys[1]);
            uint8_t y1 = static_cast<uint8_t>(y0 + luma[n1]);
            uint8_t n2 = bestStep(luma, y1, ys[2]);
            uint8_t y2 = static_cast<uint8_t>(y1 + luma[n2]);
            uint8_t n3 = bestStep(luma, y2, ys[3]);
            y3 = static_cast<uint8_t>(y2 + luma[n3]);
            // The low nibble of b1 was left zero in both branches above for this step.
            b1 = static_cast<uint8_t>(b1 | n1);
            b2 = static_cast<uint8_t>(n2 | n3 << 4);
            out.push_back(b0);
            out.push_back(b1);
            out.push_back(b2);
        }
    }
    return out;
}

std::vector<uint8_t> moviePack(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < in.size();) {
        // The count is one byte, so a run of 300 becomes one of 255 and one of 45.
        size_t n = 1;
        while (i + n < in.size() && in[i + n] == in[i] && n < 255) ++n;
        // An escape costs three bytes, so shorter runs stay literal. 0xFF is the marker itself and
        // must be escaped at any length. Five zeros and a 7 become FF 00 05 07.
        if (n >= 4 || in[i] == 0xFF) {
            out.push_back(0xFF);
            out.push_back(in[i]);
            out.push_back(static_cast<uint8_t>(n));
            i += n;
        } else {
            out.push_back(in[i]);
            ++i;
        }
    }
    return out;
}

std::vector<std::vector<uint8_t>> movieUnpackedFrames(const MovieDesc& d) {
    // Raw frames win over pictures when both are given, and their size is not compared with the
    // header's.
    if (!d.unpackedFrames.empty()) return d.unpackedFrames;
    std::vector<std::vector<uint8_t>> out;
    for (const MovieFrame& f : d.frames) out.push_back(movieEncodeFrame(f, d.width, d.height));
    return out;
}

std::vector<uint8_t> movieFile(const MovieDesc& d, uint32_t faults) {
    std::vector<std::vector<uint8_t>> frames = movieUnpackedFrames(d);
    std::vector<uint8_t> out;
    put32(&out, d.width + ((faults & MOVIE_FAULT_WIDTH) ? 2 : 0));
    put32(&out, d.height);
    put32(&out, static_cast<uint32_t>(frames.size()));
    float fps = (faults & MOVIE_FAULT_FPS_ZERO) ? 0.0f : d.fps;
    uint32_t bits;
    std::memcpy(&bits, &fps, 4);
    put32(&out, bits);
    // Cuts off the fps word and leaves out the frames.
    if (faults & MOVIE_FAULT_SHORT_HEADER) {
        out.resize(12);
        return out;
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        std::vector<uint8_t> packed = moviePack(frames[i]);
        // Added before the size is taken, so the packed size covers the extra run and only the
        // unpacked frame grows too long.
        if (faults & MOVIE_FAULT_RUN_PAST_FRAME) {
            packed.push_back(0xFF);
            packed.push_back(0);
            packed.push_back(255);
        }
        uint32_t size = static_cast<uint32_t>(packed.size());
        // Only the size field grows; no bytes are added to match it.
        if ((faults & MOVIE_FAULT_PACKED_PAST_END) && i + 1 == frames.size()) size += 1000;
        put32(&out, size);
        put32(&out, 0);
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

bool writeMovie(const std::string& base, const MovieDesc& d, uint32_t faults) {
    // The picture file goes first, and a failure there skips the sound. Without a sound the .ogg
    // is left alone and the result is true.
    if (!writeFile(base + ".raw", movieFile(d, faults))) return false;
    return !d.sound || writeFile(base + ".ogg", vorbisTone(d.tone));
}

MovieFrame movieTestFrame(uint32_t width, uint32_t height, uint32_t n) {
    MovieFrame f;
    f.y.resize(width * height);
    f.u.resize(width / 4 * height);
    f.v.resize(width / 4 * height);
    // Luma is cut to a byte and may wrap: width 16, x 15, row 7, n 3 gives 16 + 187 + 28 + 30 =
    // 261, stored as 5.
    for (uint32_t r = 0; r < height; ++r) {
        for (uint32_t x = 0; x < width; ++x)
            f.y[r * width + x] = static_cast<uint8_t>(16 + (x * 200) / (width ? width : 1) + r * 4 + n * 10);
        for (uint32_t g = 0; g < width / 4; ++g) {
            // Cycles through 88, 128 and 168, shifting by one group per frame.
            f.u[r * (width / 4) + g] = static_cast<uint8_t>(128 + ((g + n) % 3) * 40 - 40);
            f.v[r * (width / 4) + g] = static_cast<uint8_t>(128 + (r % 4) * 30 - 45);
        }
    }
    if (n % 2) {
        f.lumaSteps = {0, 1, 3, 6, 12, 24, 48, 96, 160, 208, 232, 244, 250, 253, 255, 2};
        f.chromaSteps = {0, 5, 10, 20, 40, 80, 120, 136, 176, 216, 236, 246, 251, 255, 1, 128};
    }
    return f;
}

}  // namespace datakit
