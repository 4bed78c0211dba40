// Key sampling decodes straight from the pak's memory: one key of each channel type and key
// form; the bracket search over an animation of 1,000 keys; and registering the main list of
// 592 rows again (the second registration of a file only checks it and reads its markers).
// The animations sit in a pak image of their own below 4 GiB, registered with the pak layer.
#include "anim/anim.h"
#include "core/lowmem.h"
#include "core/packfile.h"
#include "datakit/anim.h"
#include "datakit/pak.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

// One key encoding to measure: a channel type, then the flags the set-up passes to the writer as
// compressed (c) and threeComponent (f).
struct Form {
    uint32_t type;
    bool c, f;
};
// The row index is both the benchmark's argument and the offset from FORM_FIRST_ID: 19 rows give
// ids 1000 to 1018, clear of BRACKET_ID.
const Form FORMS[] = {
    {0, false, false}, {0, false, true}, {0, true, false}, {0, true, true},
    {2, false, false}, {2, false, true}, {2, true, false}, {2, true, true},
    {4, false, false}, {4, false, true}, {4, true, false}, {4, true, true},
    {8, false, false}, {8, false, true}, {8, true, false}, {8, true, true},
    {11, false, false}, {12, false, false}, {13, false, false},
};
constexpr int FORM_COUNT = sizeof FORMS / sizeof FORMS[0];
constexpr i32 FORM_FIRST_ID = 1000;
constexpr i32 BRACKET_ID = 999;

struct AnimSetUp {
    AnimSetUp() {
        datakit::PakWriter pak;
        for (int i = 0; i < FORM_COUNT; ++i) {
            datakit::AnimFileIn in = datakit::animSimple(23, 30);
            in.compressed = FORMS[i].c;
            in.threeComponent = FORMS[i].f;
            for (datakit::AnimChannelIn& ch : in.channels) ch.type = FORMS[i].type;
            pak.add(datakit::animMemberName("form" + std::to_string(i)), datakit::writeAnim(in));
        }
        pak.add(datakit::animMemberName("bracket"), datakit::writeAnim(datakit::animSimple(1, 1000, 3)));
        const AnimPackList* main = animFindPackList("pak/anim/animq7.pak");
        std::vector<datakit::AnimMarkerBlock> markers;
        for (i32 r = 0; r < main->count; ++r) {
            const std::string base = main->rows[r].name.get();
            // Only a row whose member the pak accepted gets a marker block.
            if (pak.add(datakit::animMemberName(base), datakit::writeAnim(datakit::animSimple(23, 8))))
                markers.push_back({base + ".raw", {{0, 1}, {12, 2}}});
        }
        pak.addText(datakit::ANIM_MARKER_MEMBER, datakit::animMarkerText(markers));
        const std::vector<uint8_t> image = pak.build();
        // The image vector dies with this constructor while sampling goes on reading the pak's
        // bytes, so they move to a low mapping that is not released here.
        u8* low = static_cast<u8*>(lowmemMap(image.size()));
        if (!low) std::abort();
        std::memcpy(low, image.data(), image.size());
        if (packfileOpenImage(low, static_cast<u32>(image.size()), PAK_PERIOD_IMAGE) < 0) std::abort();
        for (int i = 0; i < FORM_COUNT; ++i)
            if (!animFileRegister(datakit::animMemberName("form" + std::to_string(i)).c_str(), FORM_FIRST_ID + i, 1))
                std::abort();
        if (!animFileRegister(datakit::animMemberName("bracket").c_str(), BRACKET_ID, 1)) std::abort();
    }
};

AnimSetUp& setUp() {
    // The first caller builds and registers everything; later benchmarks, and repeat runs of the
    // same one, reuse it.
    static AnimSetUp s;
    return s;
}

void BM_AnimSampleKey(benchmark::State& state) {
    setUp();
    const int form = static_cast<int>(state.range(0));
    const AnimData* d = animGetData(FORM_FIRST_ID + form);
    AnimKey key{};
    i32 k = 0;
    for (auto _ : state) {
        animSampleKey(d, 5, k, &key, 1.0f);
        benchmark::DoNotOptimize(key);
        // Cycles through keys 0 to 29, the 30 the set-up asked for, so a run does not time a
        // single key.
        k = k == 29 ? 0 : k + 1;
    }
    // Types from 11 up are labelled packed whatever their flags. Row 6, {2, true, false}, reads
    // "type 2 compressed".
    const char* keys = FORMS[form].type >= 11 ? " packed" : FORMS[form].c ? " compressed" : " float";
    state.SetLabel("type " + std::to_string(FORMS[form].type) + keys +
                   (FORMS[form].f ? " three-component" : ""));
}
BENCHMARK(BM_AnimSampleKey)->DenseRange(0, FORM_COUNT - 1);

void BM_AnimKeyBracketOver1000Keys(benchmark::State& state) {
    setUp();
    const AnimData* d = animGetData(BRACKET_ID);
    f32 t = 0.0f;
    // About 997 calls sweep the whole animation before t passes the end and returns to 0, so the
    // search is timed at positions all along the keys, not at one spot.
    const f32 step = d->duration / 997.0f;
    for (auto _ : state) {
        i32 lo, hi;
        animKeyBracket(d, t, &lo, &hi);
        benchmark::DoNotOptimize(lo + hi);
        t += step;
        if (t > d->duration) t = 0.0f;
    }
}
BENCHMARK(BM_AnimKeyBracketOver1000Keys);

void BM_AnimListLoadMainList(benchmark::State& state) {
    setUp();
    const AnimPackList* main = animFindPackList("pak/anim/animq7.pak");
    // The set-up writes these rows' files but does not register them, so the first pass does that
    // and later passes measure the repeat. Items are rows, not passes.
    for (auto _ : state) animListLoad(ANIM_LIST_DIRECTORY, main->rows, main->count);
    state.SetItemsProcessed(state.iterations() * main->count);
}
BENCHMARK(BM_AnimListLoadMainList)->Unit(benchmark::kMillisecond);

}  // namespace
