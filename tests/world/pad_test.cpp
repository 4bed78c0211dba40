// Pad files, zone lists, lookups, route search, zone groups and spatial queries on kit-made
// pad files.
#include "bg/bgtest.h"

#include "character/chrmove.h"
#include "core/rand.h"
#include "core/time.h"
#include "datakit/pad.h"
#include "game/game.h"
#include "props/prop.h"
#include "world/pad.h"
#include "core/test_lcg.h"

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

namespace {

constexpr u32 NOROOM = 1u | (1u << 13);  // active, placed without a room

// Active pads that need no room are the default, so most graphs here load without any level
// geometry. A test that wants room placement passes flags without the NOROOM bit.
datakit::PadDesc pad(int id, int zone, float x, float z, uint32_t flags = NOROOM) {
    datakit::PadDesc p;
    p.id = id;
    p.zone = zone;
    p.x = x;
    p.z = z;
    p.flags = flags;
    return p;
}

// The pad code keeps its state in globals such as g_pads, the reverse switch and the exclude mask,
// so the fixture puts each back to a known value before a test and drops pads and groups after it.
class Pads : public BgFixture {
protected:
    void SetUp() override {
        BgFixture::SetUp();
        g_gameRunningLevel = 0;
        padSetLinkExclude(PAD_LINK_EXCLUDED);
        padSetReverse(0);
        padGroupsSet(nullptr, 0);
    }
    void TearDown() override {
        padLoadImage(nullptr, 0, 0);
        padGroupsSet(nullptr, 0);
        BgFixture::TearDown();
    }
    // Goes the whole way a level load goes: the description becomes file bytes, the bytes are
    // loaded, then the level tables are built. The build also runs after a refused load, and the
    // load's result is returned, 1 on success. The byte buffer dies on return while tests go on
    // reading g_pads.
    i32 loadPads(const datakit::PadFileDesc& f, i32 level = 0) {
        const Bytes b = datakit::writePadFile(f);
        const i32 ok = padLoadImage(b.data(), static_cast<i32>(b.size()), level);
        padBuildLevel();
        return ok;
    }
    // Turns a pad id into its number, the index that the searches work with. In smallGraph ids
    // 1001 to 1006 become numbers 0 to 5.
    static i32 num(i32 id) { return padFindIndexById(id); }
    // Takes ids, unlike padFindLink, which takes numbers. It also finds links that are switched
    // off, which the tests need in order to switch them on again.
    static i32 link(i32 idA, i32 idB) { return padFindLinkIndex(idA, idB); }
};

// Zone 0: 1001 (0,0), 1002 (10,-5), 1003 (10,10), 1004 (0,10); zone 1: 1005 (20,0), 1006 (20,10).
// Inner links 1001-1002, 1002-1003, 1001-1004, 1004-1003 (one way, 1004 to 1003); cross
// links 1002-1005 (through a door) and 1003-1006.
datakit::PadFileDesc smallGraph() {
    datakit::PadFileDesc f;
    // The ids must ascend, since a file with unsorted ids is refused.
    f.main = {pad(1001, 0, 0, 0), pad(1002, 0, 10, -5), pad(1003, 0, 10, 10),
              pad(1004, 0, 0, 10), pad(1005, 1, 20, 0),  pad(1006, 1, 20, 10)};
    // The first field is the link word, left 0 here; loading adds the enabled bit. The order of
    // the two pads matters: the first becomes pad A, the end a one-way link may be entered from.
    f.links = {{0, 1001, 1002}, {0, 1002, 1003}, {0, 1001, 1004}, {0, 1004, 1003}, {0, 1002, 1005}, {0, 1003, 1006}};
    return f;
}

// Fixture for tests on smallGraph. Its helpers take pad ids and turn them into numbers, so the
// expectations read like the drawing of the graph.
class Routes : public Pads {
protected:
    void SetUp() override {
        Pads::SetUp();
        ASSERT_EQ(loadPads(smallGraph()), 1);
        // One-way and door bits are set after the load because smallGraph writes empty link words.
        // A test that loads the graph again loses both.
        padLinkSetOneWay(link(1004, 1003));
        g_pads.links[link(1002, 1005)].word |= PAD_LINK_DOOR;
    }
    // Gives the route as link indices from the goal back to the start, empty when there is no
    // route. Sixteen entries are ample, as the graph has six links.
    std::vector<i32> inZone(i32 a, i32 b) {
        i16 out[16];
        const i32 n = padSearchInZone(num(a), num(b), out, 16);
        return std::vector<i32>(out, out + n);
    }
    std::vector<i32> zones(i32 a, i32 b) {
        i16 out[16];
        const i32 n = padSearchZones(num(a), num(b), out, 16);
        return std::vector<i32>(out, out + n);
    }
    // Measures from the exact position of pad a to that of pad b. Both ids must exist, since the
    // records are read without a check.
    f32 distance(i32 a, i32 b, u32 flags) {
        const PadRecord *pa = padFindById(a), *pb = padFindById(b);
        const f32 p[3] = {pa->x, pa->y, pa->z}, q[3] = {pb->x, pb->y, pb->z};
        return padRouteDistancePads(num(a), p, num(b), q, 0.0f, flags);
    }
};

TEST_F(Routes, PadTierTakesTheCheaperRouteAndHonoursOneWayLinks) {
    // 1001 to 1003: through 1004 (10 + 10) rather than 1002 (11.2 + 15); the answer link first
    EXPECT_EQ(inZone(1001, 1003), (std::vector<i32>{link(1004, 1003), link(1001, 1004)}));
    // The cost is that of the search just made, so it has to be read before the next one.
    EXPECT_NEAR(padLatestRouteCost(), 20.0f, 1e-4f);
    // back: the one-way link is not followed from its pad B
    EXPECT_EQ(inZone(1003, 1001), (std::vector<i32>{link(1001, 1002), link(1002, 1003)}));
    // a direct link: the cost is its length
    EXPECT_EQ(inZone(1001, 1004), (std::vector<i32>{link(1001, 1004)}));
    EXPECT_NEAR(padLatestRouteCost(), 10.0f, 1e-4f);
    // the reverse switch blocks every link entered from its pad B
    padSetReverse(1);
    // 1003 is pad B of both its inner links, 1002-1003 and 1004-1003, so with the switch on no
    // step leaves it.
    EXPECT_TRUE(inZone(1003, 1001).empty());
    padSetReverse(0);
    padLinkDisable(link(1001, 1004));
    // With the way through 1004 cut at its first link, the longer one of 11.2 + 15 = 26.2 is
    // taken.
    EXPECT_EQ(inZone(1001, 1003), (std::vector<i32>{link(1002, 1003), link(1001, 1002)}));
}

TEST_F(Routes, ZoneTierAndRouteDistanceWithDoorAndOneWayLinks) {
    // The zone tier goes straight from the start to the near pad of a cross link, not along inner
    // links: 1001 to 1003 counts 14.1, not the 20 of the pad route. With the link of 10 that makes
    // 24.1.
    const f32 viaOpen = std::sqrt(200.0f) + 10.0f;                       // 1001 to 1003, link 1003-1006
    // 1001 to 1002 is 11.2, the door link 11.2 and 1005 to 1006 another 10, in all 32.4. That is
    // dearer than 24.1, so this way is used once link 1003-1006 is off.
    const f32 viaDoor = std::sqrt(125.0f) + std::sqrt(125.0f) + 10.0f;   // 1002, the door, 1005 to 1006
    // A zone route lists the cross links alone; the inner steps within each zone are left to the
    // pad tier.
    EXPECT_EQ(zones(1001, 1006), (std::vector<i32>{link(1003, 1006)}));
    EXPECT_NEAR(distance(1001, 1006, 8), viaOpen, 1e-3f);
    EXPECT_NEAR(distance(1001, 1006, 0), viaOpen * viaOpen, 1e-1f) << "a squared length without flags 8";
    EXPECT_NEAR(distance(1001, 1002, 8), std::sqrt(125.0f), 1e-4f) << "same zone: the straight distance";
    // Flag 4 makes two pads of one zone count as no distance apart.
    EXPECT_EQ(distance(1001, 1002, 4 | 8), 0.0f);

    padLinkDisable(link(1003, 1006));
    EXPECT_EQ(zones(1001, 1006), (std::vector<i32>{link(1002, 1005)}));
    EXPECT_NEAR(distance(1001, 1006, 8), viaDoor, 1e-3f);
    EXPECT_EQ(distance(1001, 1006, 8 | 1), FLT_MAX) << "door links refused";
    EXPECT_NEAR(distance(1001, 1006, 8 | 1 | 2), viaDoor, 1e-3f) << "door cost added instead";
    padLinkDisable(link(1002, 1005));
    EXPECT_TRUE(zones(1001, 1006).empty());
    // No route is reported as FLT_MAX, so a caller comparing distances sees it as farther than any
    // real one.
    EXPECT_EQ(distance(1001, 1006, 8), FLT_MAX);

    // a one-way cross link from zone 0 into zone 1 is not taken back without the reverse switch
    padLinkEnable(link(1003, 1006));
    // Link 1002-1005 is still off, so this is the sole way between the zones. Its pad A, 1003,
    // lies in zone 0, so one way means from zone 0 to zone 1.
    padLinkSetOneWay(link(1003, 1006));
    EXPECT_TRUE(zones(1006, 1001).empty());
    // The reverse switch works differently in the two tiers: here it opens one-way links from
    // their pad B, while in the pad tier it closes every link from pad B.
    padSetReverse(1);
    EXPECT_EQ(zones(1006, 1001), (std::vector<i32>{link(1003, 1006)}));
    padSetReverse(0);
    padLinkClearOneWay(link(1003, 1006));
    EXPECT_EQ(zones(1006, 1001), (std::vector<i32>{link(1003, 1006)}));
}

TEST_F(Routes, DistanceBetweenCharactersAndTheCheapestPad) {
    chrSlotsClear();
    const f32 at[3] = {0, 0, 0};
    PropRecord* a = propCreate(1, at, nullptr, 0, 0);
    PropRecord* b = propCreate(1, at, nullptr, 0, 0);
    // This character is given no pad on purpose, to show what a distance to it yields.
    PropRecord* lost = propCreate(1, at, nullptr, 0, 0);
    chrBindSlot(1, a);
    chrBindSlot(2, b);
    chrBindSlot(3, lost);
    chrSetCurrentPad(a, num(1001));
    chrSetCurrentPad(b, num(1006));
    EXPECT_NEAR(padRouteDistance(a, b, 0.0f, 8), std::sqrt(200.0f) + 10.0f, 1e-3f);
    // Without flags the result is squared, about 582.8 for a route of 24.1, hence the wider
    // tolerance.
    EXPECT_NEAR(padRouteDistanceBetween(a, b), distance(1001, 1006, 0), 1e-2f);
    EXPECT_EQ(padRouteDistance(a, a, 0.0f, 8), 0.0f);
    EXPECT_EQ(padRouteDistance(a, lost, 0.0f, 8), FLT_MAX) << "no current pad";
    chrSlotsClear();

    // Every pad costs the same: a coin toss among the entries before the first negative one.
    randSeed(7);
    // The -1 ends the list early although the count passed is 4, so 1004 behind it must not be
    // picked.
    const i32 list[] = {num(1002), num(1003), -1, num(1004)};
    bool seen[2] = {false, false};
    for (i32 i = 0; i < 32; ++i) {
        const i32 pick = padCheapestInList(list, 4, 0);
        ASSERT_TRUE(pick == list[0] || pick == list[1]) << pick;
        seen[pick == list[1]] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
    const i32 ids[] = {1004};
    // With the last argument 1 the entries are ids and the answer is an id too; with 0 both are
    // pad numbers.
    EXPECT_EQ(padCheapestInList(ids, 1, 1), 1004);
    // Starting at the -1 leaves nothing to choose from, which gives -1 just as a count of 0 does.
    EXPECT_EQ(padCheapestInList(list + 2, 2, 0), -1);
    EXPECT_EQ(padCheapestInList(list, 0, 0), -1);
}

TEST_F(Routes, NeighboursAndLinkLookups) {
    i32 pads[8], links[8];
    // 1003: cross link to 1006 first, then inner links 1002-1003 and 1004-1003 (one way: not from B)
    ASSERT_EQ(padGetNeighbours(num(1003), pads, links, 8, 0, 0), 2);
    EXPECT_EQ(pads[0], num(1006));
    EXPECT_EQ(pads[1], num(1002));
    // The third neighbour is 1004, reached from pad B of the one-way link 1004-1003.
    EXPECT_EQ(padGetNeighbourPads(num(1003), pads, 8, 0, 2), 3) << "mode bit 1 follows one-way links back";
    EXPECT_EQ(padFindLink(num(1001), num(1002)), &g_pads.links[link(1001, 1002)]);
    // The third argument holds bits the link must have and the fourth bits it must not have. The
    // door link is therefore found here and passed over in the next check.
    EXPECT_EQ(padFindLinkMasked(num(1002), num(1005), PAD_LINK_DOOR, 0), &g_pads.links[link(1002, 1005)]);
    EXPECT_EQ(padFindLinkMasked(num(1002), num(1005), 0, PAD_LINK_DOOR), nullptr);
    EXPECT_EQ(padNumberDistance(num(1001), num(1004)), 10.0f);
    EXPECT_EQ(padNumberDistance(num(1001), -1), FLT_MAX);
    // The link 1001-1004 runs along z from 0 to 10 at x 0. The first point lies on it, the second
    // 3 to its side, the third 2 past its end.
    const f32 mid[3] = {0, 0, 5}, off[3] = {3, 0, 5}, beyond[3] = {0, 0, 12};
    EXPECT_EQ(padLinkCorridorContains(link(1001, 1004), mid, 0.0f), 1);
    EXPECT_EQ(padLinkCorridorContains(link(1001, 1004), off, 0.0f), 0);
    EXPECT_EQ(padLinkCorridorContains(link(1001, 1004), beyond, 0.0f), 0);
}

// The pad service of the players chooses among a pad and its neighbours the one best aligned
// with the way from the pad to the player. The pad itself lies in no direction: were it taken
// as perfectly aligned, a player's pad would never move on, however far the player walked. It
// stays the answer while the player is nearer to it than to the neighbour ahead.
TEST_F(Routes, TheBestAlignedPadIsTheNeighbourAheadNeverThePadItself) {
    // The player's own pad stands in the list beside its two neighbours, so the test can tell
    // whether it wrongly wins as perfectly aligned.
    const i32 list[3] = {num(1001), num(1002), num(1004)};
    struct Case {
        f32 x, z;
        i32 want;  // pad id, or -1
    };
    // At (0, 6) the pad is 6 away and 1004 only 4, so the answer moves on; at (6, -3) it is 6.7
    // against 4.5 for 1002. From (-3, -3) the directions to 1002 and 1004 both point away from the
    // player, which gives -1.
    for (const Case& c : {Case{0, 0, 1001},     // on the pad: nothing to choose by
                          Case{0, 3, 1001},     // on the way to 1004, nearer the pad
                          Case{0, 6, 1004},     // past half way
                          Case{6, -3, 1002},    // on the way to 1002, past half way
                          Case{0.5f, 30, 1004}, // far past 1004: still the one ahead
                          Case{-3, -3, -1}}) {  // away from both: none ahead
        const f32 at[3] = {c.x, 0.0f, c.z};
        EXPECT_EQ(padBestAlignedPad(at, num(1001), list, 3), c.want < 0 ? -1 : num(c.want)) << c.x << ", " << c.z;
    }
}

// Costs that never settle (from a broken file) end the search with no route instead of
// reopening its nodes for ever.
TEST_F(Routes, CostsThatNeverSettleEndTheSearch) {
    // Every ordered comparison with NaN is false, so a test of the form "the old cost is no
    // greater than the new one" never holds, and a node with such a cost could be replaced without
    // end.
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"a pad at no number", [&] { padFindById(1004)->x = nan; }},
        {"pads at opposite infinities", [&] {
             padFindById(1002)->x = std::numeric_limits<f32>::infinity();
             padFindById(1003)->z = -std::numeric_limits<f32>::infinity();
         }},
    };
    for (const Case& c : cases) {
        // The edits change the loaded pads in place, so each case needs a fresh load.
        ASSERT_EQ(loadPads(smallGraph()), 1);
        c.edit();
        i16 out[16];
        for (i32 a = 0; a < 6; ++a)
            for (i32 b = 0; b < 6; ++b) {
                // What matters most is that the call returns at all; the count is merely held to
                // the size of the buffer.
                EXPECT_LE(padSearchInZone(a, b, out, 16), 16) << c.what;
                EXPECT_LE(padSearchZones(a, b, out, 16), 16) << c.what;
            }
    }
}

// The route search worked the plain way: each expansion walks every link of the zone, and
// each offer walks the open and closed lists for the link.
struct PlainRouteSearch {
    // A node stands for a link, not for a pad: pad is the end the link leads to. The parent is an
    // index into nodes, -1 at the start; g is the cost so far and f adds the estimate to the goal.
    struct Node {
        i32 parent, pad, link;
        f32 g, f;
    };
    std::vector<Node> nodes;
    // All three hold indices into nodes. The open list stays sorted by rising f, the closed list
    // has its newest entry first, and freeNodes holds slots to be reused.
    std::vector<i32> open, closed, freeNodes;
    bool full = false;
    u32 exclude = PAD_LINK_EXCLUDED;
    bool reverse = false;
    i32 goalPad = 0, goalZone = 0;
    f32 cost = 0.0f;

    static f32 dist(i32 a, i32 b) {
        const PadRecord &pa = g_pads.main[a], &pb = g_pads.main[b];
        const f32 dx = pa.x - pb.x, dy = pa.y - pb.y, dz = pa.z - pb.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    void reset() {
        nodes.clear(), open.clear(), closed.clear(), freeNodes.clear();
        full = false;
    }
    // Returns the position within the given list, not the node index; callers go through list[i]
    // to reach the node.
    static i32 find(const std::vector<i32>& list, const std::vector<Node>& ns, i32 link) {
        for (size_t i = 0; i < list.size(); ++i)
            if (ns[list[i]].link == link) return static_cast<i32>(i);
        return -1;
    }
    // Puts a link on the open list unless a node for it is already as cheap. Returns false solely
    // when the node pool is used up; a rejected offer still returns true, so the expansion goes
    // on.
    bool offer(i32 parent, i32 far, i32 link, f32 g, f32 f) {
        i32 at = find(open, nodes, link);
        if (at >= 0) {
            if (nodes[open[at]].f <= f) return true;
            // The freed slot is taken again further down in this same call. The new node for the
            // link thus gets the old index, and nodes naming it as parent stay valid.
            freeNodes.push_back(open[at]);
            open.erase(open.begin() + at);
        } else if ((at = find(closed, nodes, link)) >= 0) {
            // A closed link reopens just for a cheaper cost towards the same pad. An offer that
            // walks it from the other end is dropped, however cheap.
            if (nodes[closed[at]].f <= f || nodes[closed[at]].pad != far) return true;
            freeNodes.push_back(closed[at]);
            closed.erase(closed.begin() + at);
        }
        i32 n;
        if (!freeNodes.empty()) {
            n = freeNodes.back();
            freeNodes.pop_back();
        } else if (static_cast<i32>(nodes.size()) >= PAD_SEARCH_NODES) {
            // The flag is needed because the expansions return -1 both for a full pool and for a
            // goal not yet reached; the search loops check it to stop.
            full = true;
            return false;
        } else {
            n = static_cast<i32>(nodes.size());
            nodes.push_back({});
        }
        nodes[n] = {parent, far, link, g, f};
        // The new node goes behind those of equal f, so ties are served in the order they came.
        // With f values 10, 12, 12 a new 12 lands last. Another rule for ties could give other
        // routes than the tested search.
        size_t pos = 0;
        while (pos < open.size() && nodes[open[pos]].f <= f) ++pos;
        open.insert(open.begin() + static_cast<long>(pos), n);
        return true;
    }
    // Moves the cheapest open node to the closed list. The open list must not be empty, which both
    // search loops check first.
    i32 closeFirst() {
        const i32 k = open.front();
        open.erase(open.begin());
        closed.insert(closed.begin(), k);
        return k;
    }
    // Offers every usable inner link that leaves the pad. Returns the index of a link that reaches
    // the goal, or -1.
    i32 padExpand(i32 parent, i32 pad, f32 g) {
        const i32* list;
        const i32 n = padZoneInnerLinks(g_pads.main[pad].zone, &list);
        for (i32 i = 0; i < n; ++i) {
            const PadLink& l = g_pads.links[list[i]];
            if (!(l.word & PAD_LINK_ENABLED) || (l.word & exclude)) continue;
            i32 far;
            if (l.padA == pad) far = l.padB;
            else if (l.padB == pad && !(l.word & PAD_LINK_ONE_WAY) && !reverse) far = l.padA;
            else continue;
            // The first link in list order that touches the goal ends the search at once, without
            // comparing it with others or putting it in a node.
            if (far == goalPad) return list[i];
            // A blocked link is not refused but costs a flat 50000, so a route takes it when other
            // ways are dearer or missing. Other links cost their length times their factor.
            const f32 g2 = g + ((l.word & PAD_LINK_BLOCKED) ? 50000.0f : dist(l.padA, l.padB) * l.factor);
            if (!offer(parent, far, list[i], g2, g2 + dist(far, goalPad))) return -1;
        }
        return -1;
    }
    // Works on the zone's cross links and returns a node index, where padExpand returns a link
    // index.
    i32 zoneExpand(i32 parent, i32 pad, f32 g) {
        const i32 zone = g_pads.main[pad].zone;
        const i32* list;
        const i32 n = padZoneCrossLinks(zone, &list);
        for (i32 i = 0; i < n; ++i) {
            const PadLink& l = g_pads.links[list[i]];
            if (!(l.word & PAD_LINK_ENABLED) || (l.word & exclude)) continue;
            // Takes pad A as the near end first and swaps when it lies in another zone. Entering
            // from pad B is what a one-way link forbids, unless the reverse switch is on.
            i32 near = l.padA, far = l.padB;
            if (g_pads.main[l.padA].zone != zone) {
                near = l.padB, far = l.padA;
                if ((l.word & PAD_LINK_ONE_WAY) && !reverse) continue;
            }
            // The factor counts twice here and once in the pad tier. A link of length 10 and
            // factor 2 costs 40, or 120 when slow, against 20 in the pad tier. The blocked price
            // is ten times higher too and is not tripled.
            f32 c = (l.word & PAD_LINK_BLOCKED) ? 500000.0f : dist(l.padA, l.padB) * l.factor * l.factor;
            if (!(l.word & PAD_LINK_BLOCKED) && (l.word & PAD_LINK_SLOW)) c *= 3.0f;
            // The way within the zone, from where the route entered it to the near pad, is counted
            // as a straight line.
            const f32 g2 = g + dist(pad, near) + c;
            if (!offer(parent, far, list[i], g2, g2 + dist(far, goalPad) * l.factor)) return -1;
        }
        // Since the open list is sorted, the first node found in the goal's zone is the cheapest
        // of those. Its f, which includes the estimated rest of the way, becomes the route's cost.
        for (i32 k : open)
            if (g_pads.main[nodes[k].pad].zone == goalZone) {
                cost = nodes[k].f;
                return k;
            }
        return -1;
    }
    // Writes the answer link, then follows the parents back to the start. When max is too small,
    // the links nearest the start are the ones left out.
    i32 write(i32 answerLink, i32 last, i16* out, i32 max) {
        i32 n = 0;
        if (n < max) out[n++] = static_cast<i16>(answerLink);
        for (i32 k = last; k >= 0 && n < max; k = nodes[k].parent) out[n++] = static_cast<i16>(nodes[k].link);
        return n;
    }
    bool searchable(i32 pad) { return pad >= 0 && pad < g_pads.mainCount && g_pads.main[pad].zone < g_padCounts.zoneCount; }
    i32 inZone(i32 start, i32 goal, i16* out, i32 max, f32 limit) {
        if (!searchable(start) || !searchable(goal) || max <= 0) return 0;
        reset();
        goalPad = goal;
        i32 answer = padExpand(-1, start, 0.0f);
        if (answer >= 0) {
            // A direct link costs its plain length; neither its factor nor a blocked bit is
            // applied, and the limit is not checked.
            cost = g_pads.links[answer].length;
            return write(answer, -1, out, max);
        }
        i32 last = -1;
        for (i32 steps = 0; answer < 0; ++steps) {
            // The cap on steps ends a search whose costs keep reopening nodes. Like a full pool or
            // an empty open list, it means no route.
            if (full || steps >= 8 * PAD_SEARCH_NODES || open.empty()) return 0;
            last = closeFirst();
            // A limit of 0 means none. It is held against the cost up to the node being expanded,
            // so the last link may carry the route beyond it.
            if (limit > 0.0f && nodes[last].g > limit) return 0;
            answer = padExpand(last, nodes[last].pad, nodes[last].g);
        }
        // The final leg enters as the straight distance held in f, so the answer link's factor has
        // no say. From 1001 to 1003 the last node is 1004 with g 10 and f 20.
        cost = nodes[last].f;
        return write(answer, last, out, max);
    }
    i32 zones(i32 start, i32 goal, i16* out, i32 max, f32 limit) {
        if (!searchable(start) || !searchable(goal) || max <= 0) return 0;
        reset();
        goalPad = goal;
        goalZone = g_pads.main[goal].zone;
        i32 answer = zoneExpand(-1, start, 0.0f);
        for (i32 steps = 0; answer < 0; ++steps) {
            if (full || steps >= 8 * PAD_SEARCH_NODES || open.empty()) return 0;
            const i32 k = closeFirst();
            if (limit > 0.0f && nodes[k].g > limit) return 0;
            answer = zoneExpand(k, nodes[k].pad, nodes[k].g);
        }
        // The answer is a node here, so its link is written first and the walk back starts at its
        // parent.
        return write(nodes[answer].link, nodes[answer].parent, out, max);
    }
};

// Random graphs of a few zones (one-way, slow, blocked, excluded and removed links, link
// factors, pads out of the graph, links from a pad to itself) searched between every pair of
// pads both ways, with and without a limit: the same routes, counts and costs as the plain
// search.
TEST_F(Pads, TheRouteSearchAnswersAsThePlainSearch) {
    TestLcg rng{20261217u};
    i32 routes = 0, searches = 0;
    for (i32 graph = 0; graph < 24; ++graph) {
        const i32 zones = 1 + static_cast<i32>(rng.next() % 4), pads = 6 + static_cast<i32>(rng.next() % 30);
        datakit::PadFileDesc f;
        for (i32 i = 0; i < pads; ++i) {
            // About one pad in 23 lacks the active bit, which takes it out of the graph.
            const u32 flags = rng.next() % 23 == 0 ? (1u << 13) : NOROOM;
            f.main.push_back(pad(1001 + i, static_cast<i32>(rng.next() % zones), rng.in(-20, 20), rng.in(-20, 20), flags));
            f.main.back().y = rng.in(-1, 1);
        }
        const i32 links = pads + static_cast<i32>(rng.next() % (3 * pads));
        for (i32 k = 0; k < links; ++k) {
            const u32 bits = rng.next();
            const u32 word = (bits & 1 ? PAD_LINK_ONE_WAY : 0) | (bits % 13 == 0 ? PAD_LINK_EXCLUDED : 0) |
                             (bits % 7 == 0 ? PAD_LINK_SLOW : 0);
            // One link in 31 is made to join a pad to itself, beyond those that chance gives.
            const i32 a = static_cast<i32>(rng.next() % pads), b = rng.next() % 31 == 0 ? a : static_cast<i32>(rng.next() % pads);
            f.links.push_back({word, 1001 + a, 1001 + b});
        }
        ASSERT_EQ(loadPads(f), 1);
        // These bits and the factor are changed on the loaded links, since a link in the
        // description carries just a word and two ids.
        for (i32 k = 0; k < g_pads.linkCount; ++k) {
            PadLink& l = g_pads.links[k];
            const u32 bits = rng.next();
            if (bits % 11 == 0) l.word |= PAD_LINK_BLOCKED;
            if (bits % 17 == 0) l.word &= ~PAD_LINK_ENABLED;
            if (bits % 5 == 0) l.factor = rng.in(0.5f, 2.0f);
        }
        for (const bool reverse : {false, true})
            for (const u32 exclude : {PAD_LINK_EXCLUDED, 0u}) {
                padSetReverse(reverse);
                padSetLinkExclude(exclude);
                PlainRouteSearch plain;
                // The plain search keeps its own copy of both switches, so they must be set
                // together with the global ones.
                plain.reverse = reverse;
                plain.exclude = exclude;
                for (i32 a = 0; a < g_pads.mainCount; ++a)
                    for (i32 b = 0; b < g_pads.mainCount; ++b)
                        for (const f32 limit : {0.0f, 15.0f}) {
                            i16 got[64], want[64];
                            const i32 n = padSearchInZoneLimited(a, b, got, 64, limit);
                            ASSERT_EQ(n, plain.inZone(a, b, want, 64, limit)) << graph << ": " << a << " to " << b;
                            for (i32 i = 0; i < n; ++i) ASSERT_EQ(got[i], want[i]) << graph << ": " << a << " to " << b;
                            // Costs are compared exactly, so the plain search has to do its float
                            // sums in the same order as the tested one. Without a route the cost
                            // is left over from an earlier search and says nothing.
                            if (n > 0) ASSERT_EQ(padLatestRouteCost(), plain.cost);
                            const i32 m = padSearchZonesLimited(a, b, got, 64, limit);
                            ASSERT_EQ(m, plain.zones(a, b, want, 64, limit)) << graph << ": " << a << " to " << b;
                            for (i32 i = 0; i < m; ++i) ASSERT_EQ(got[i], want[i]) << graph << ": " << a << " to " << b;
                            if (m > 0) ASSERT_EQ(padLatestRouteCost(), plain.cost);
                            // Routes of a single link are not counted, as they hardly exercise the
                            // search.
                            routes += (n > 1) + (m > 1);
                            searches += 2;
                        }
            }
    }
    padSetReverse(0);
    padSetLinkExclude(PAD_LINK_EXCLUDED);
    // Guards the test itself: if nearly every search came back empty or trivial, the two would
    // agree without proving much.
    EXPECT_GT(routes, searches / 10);
}

// The link between two pads, looked up through the pads' own runs, is the first enabled link
// of all that joins them, in graphs with doubled and self links, links switched off and on,
// links added after the load and a shortened link count.
TEST_F(Pads, TheLinkBetweenTwoPadsIsTheFirstEnabledOneOfAll) {
    // The reference answer: walks the whole link array in order and accepts either direction, so
    // the lowest index wins among doubled links.
    auto plain = [](i32 a, i32 b) -> PadLink* {
        for (i32 i = 0; i < g_pads.linkCount; ++i) {
            PadLink& l = g_pads.links[i];
            if ((l.word & PAD_LINK_ENABLED) && ((l.padA == a && l.padB == b) || (l.padA == b && l.padB == a))) return &l;
        }
        return nullptr;
    };
    TestLcg rng{20261218u};
    i32 found = 0, asked = 0;
    for (i32 graph = 0; graph < 16; ++graph) {
        const i32 zones = 1 + static_cast<i32>(rng.next() % 3), pads = 4 + static_cast<i32>(rng.next() % 20);
        datakit::PadFileDesc f;
        for (i32 i = 0; i < pads; ++i)
            f.main.push_back(pad(1001 + i, static_cast<i32>(rng.next() % zones), rng.in(-20, 20), rng.in(-20, 20)));
        const i32 links = pads + static_cast<i32>(rng.next() % (3 * pads));
        for (i32 k = 0; k < links; ++k) {
            const i32 a = static_cast<i32>(rng.next() % pads), b = rng.next() % 9 == 0 ? a : static_cast<i32>(rng.next() % pads);
            f.links.push_back({0, 1001 + a, 1001 + b});
        }
        ASSERT_EQ(loadPads(f), 1);
        for (i32 round = 0; round < 3; ++round) {
            // Flipping the bit on a quarter of the links turns some off and others back on, and
            // the changes add up over the three rounds.
            for (i32 k = 0; k < g_pads.linkCount; ++k)
                if (rng.next() % 4 == 0) g_pads.links[k].word ^= PAD_LINK_ENABLED;
            if (round == 1)
                for (i32 k = 0; k < 3; ++k) padAddLink(static_cast<i32>(rng.next() % pads), static_cast<i32>(rng.next() % pads));
            // Cuts off up to half of the links, for instance 0 to 4 of 9. Those behind the new
            // count must no longer be found, though their records are still in the array.
            if (round == 2) g_pads.linkCount -= static_cast<i32>(rng.next() % (g_pads.linkCount / 2 + 1));
            // Runs one past each end of the pad numbers, so -1 and the count itself must give no
            // link.
            for (i32 a = -1; a <= pads; ++a)
                for (i32 b = -1; b <= pads; ++b) {
                    PadLink* want = plain(a, b);
                    ASSERT_EQ(padFindLink(a, b), want) << graph << ", round " << round << ": " << a << " to " << b;
                    found += want != nullptr;
                    ++asked;
                }
        }
    }
    EXPECT_GT(found, asked / 20);
}

TEST_F(Pads, AFullNodePoolEndsWithNoRoute) {
    // One chain fits into the node pool and the other does not. In a chain each link on the way
    // takes one node.
    for (const int length : {900, 1100}) {
        datakit::PadFileDesc f = datakit::padGridGraph(1, length);
        ASSERT_EQ(loadPads(f), 1);
        i16 out[1200];
        const i32 n = padSearchInZone(0, length - 1, out, 1200);
        if (length < PAD_SEARCH_NODES) EXPECT_EQ(n, length - 1) << "every link of the chain";
        else EXPECT_EQ(n, 0) << "the pool fills before the goal";
    }
}

TEST_F(Pads, FileRecordsIdsAnglesAndSecondPads) {
    datakit::PadFileDesc f;
    f.main = {pad(1001, 0, 0, 0), pad(1002, 1, 5, 0), pad(1003, 1, 9, 0)};
    f.main[0].angle = -90;
    f.main[1].angle = 720;
    f.main[2].sizeClass = 7;
    // The first word has a bit above the low 16, and the second link names a pad that does not
    // exist.
    f.links = {{0x12340, 1001, 1002}, {0, 1001, 4444}, {0, 1002, 1003}};
    // For a second pad the second value is the id of the main pad it belongs to, not a zone.
    f.second = {pad(9001, 1002, 5, 1), pad(9002, 1003, 9, 1, NOROOM | (1u << 4))};
    for (auto& s : f.second) s.flags |= PAD_FLAG_SECOND;
    // Has to come before the pads are loaded, as their rooms come from the level.
    load(bgTestRowLevel());  // second pads need a room
    ASSERT_EQ(loadPads(f), 1);
    // Angles are brought into the range from 0 up to 360: -90 becomes 270 and 720 becomes 0.
    EXPECT_EQ(g_pads.main[0].angle, 270.0f);
    EXPECT_EQ(g_pads.main[1].angle, 0.0f);
    EXPECT_EQ(padGetSize(&g_pads.main[2]), 5.0f);
    ASSERT_EQ(g_pads.linkCount, 2) << "the link to an absent pad is dropped without a gap";
    EXPECT_EQ(g_pads.links[0].word, 0x2340u | PAD_LINK_ENABLED) << "the low 16 bits of the file word";
    EXPECT_EQ(g_pads.links[1].padB, 2);
    EXPECT_EQ(g_pads.links[0].length, 5.0f);
    // 1001-1002 joins zones 0 and 1 and counts as cross; 1002-1003 stays within zone 1 and counts
    // as inner.
    EXPECT_EQ(g_padCounts.crossLinks, 1);
    EXPECT_EQ(g_padCounts.innerLinks, 1);
    EXPECT_EQ(g_padCounts.zoneCount, 2);
    EXPECT_EQ(padFindById(1000), nullptr);
    EXPECT_EQ(padFindById(9002), &g_pads.second[1]);
    EXPECT_EQ(padFindIndexById(9001), PAD_SECOND_BASE);
    // A second pad has the zone of its main pad: 9002 belongs to 1003, which lies in zone 1.
    EXPECT_EQ(padGetZone(&g_pads.second[1]), 1);
    EXPECT_TRUE(g_pads.main[1].flags & PAD_FLAG_HASPLACEMENTPAD);
    i32 out[4];
    // Asks for the second pads of main pad number 2 that carry bit 4, which is 9002 alone.
    EXPECT_EQ(padGetPlacementPads(2, 1u << 4, out, 4), 1);
    EXPECT_EQ(out[0], PAD_SECOND_BASE + 1);
    i32 count;
    padZoneSecondPads(1, &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(padCountLinks(1), 2);

    // The same description written as version 1 takes neither the angle wrap nor the size classes
    // given: main pads get class 2 and second pads class 0.
    f.version = 1;
    ASSERT_EQ(loadPads(f), 1);
    EXPECT_EQ(g_pads.main[0].angle, -90.0f) << "version 1 angles as they are";
    EXPECT_EQ(g_pads.main[2].sizeClass, 2u);
    EXPECT_EQ(g_pads.second[0].sizeClass, 0u);
}

TEST_F(Pads, BrokenFilesAreRefusedOrClampedWithALogLine) {
    // Each case names the damage, whether the bytes are cut as well, how many main pads should be
    // left and a word the log must contain.
    struct Case {
        const char* what;
        std::function<void(datakit::PadFileDesc&)> edit;
        bool truncate;
        i32 mainCount;
        const char* logged;
    };
    const Case cases[] = {
        {"version 3", [](auto& f) { f.version = 3; }, false, 0, "version"},
        {"main count above the array", [](auto& f) { f.mainCount = PAD_MAX_MAIN + 1; }, false, 0, "main pad count"},
        {"link count above the array", [](auto& f) { f.linkCount = PAD_MAX_LINKS + 1; }, false, 0, "link count"},
        {"second count above the array", [](auto& f) { f.secondCount = PAD_MAX_SECOND + 1; }, false, 0, "second pad count"},
        {"counts beyond the file", [](auto& f) { f.mainCount = 50; }, false, 0, "shorter"},
        {"cut short", [](auto&) {}, true, 0, "shorter"},
        {"unsorted ids", [](auto& f) { std::swap(f.main[0].id, f.main[1].id); }, false, 0, "not ascending"},
        {"zone out of range", [](auto& f) { f.main[1].zone = 5000; }, false, 6, "outside"},
    };
    for (const Case& c : cases) {
        datakit::PadFileDesc f = smallGraph();
        c.edit(f);
        Bytes b = datakit::writePadFile(f);
        if (c.truncate) b.resize(b.size() - 10);
        padLoadImage(b.data(), static_cast<i32>(b.size()), 0);
        padBuildLevel();
        // A refused file leaves no pads at all. The bad zone alone is mended, to 0, and all six
        // pads stay.
        EXPECT_EQ(padGetCount(), c.mainCount) << c.what;
        EXPECT_NE(logText().find(c.logged), std::string::npos) << c.what;
        if (c.mainCount) EXPECT_EQ(g_pads.main[1].zone, 0) << c.what;
        else EXPECT_EQ(padGetByNumber(0), nullptr) << c.what;
    }
}

TEST_F(Pads, LevelResetReadsTheFileAndTakesPadsOutsideTheRoomsOut) {
    load(bgTestRowLevel());
    datakit::PadFileDesc f;
    // The first three pads ask for a room and the fourth does not. 1003 and 1004 share a spot
    // outside the level, so the flag alone decides which of them stays.
    f.main = {pad(1001, 0, 5, 5, 1), pad(1002, 0, 15, 5, 1), pad(1003, 0, -20, 5, 1), pad(1004, 0, -20, 5, NOROOM)};
    f.links = {{0, 1001, 1002}, {0, 1002, 1003}};
    f.second = {pad(9001, 1001, 6, 5, 1 | PAD_FLAG_SECOND), pad(9002, 1001, 60, 5, 1 | PAD_FLAG_SECOND)};
    put(datakit::padFileName(62), datakit::writePadFile(f));
    g_gameRunningLevel = 76;  // reads level 62's file
    padLevelReset();
    ASSERT_EQ(padGetCount(), 4);
    EXPECT_EQ(g_pads.main[0].room, 1);
    EXPECT_EQ(g_pads.main[1].room, 2);
    EXPECT_EQ(g_pads.main[2].flags & (PAD_FLAG_ACTIVE | PAD_FLAG_OUT_OF_LEVEL), PAD_FLAG_OUT_OF_LEVEL);
    EXPECT_TRUE(g_pads.main[3].flags & PAD_FLAG_ACTIVE) << "a pad that gets no room stays";
    // The link 1002-1003 loses its enabled bit because 1003 was taken out, and it is marked as
    // removed.
    EXPECT_EQ(g_pads.links[1].word & (PAD_LINK_ENABLED | PAD_LINK_REMOVED), PAD_LINK_REMOVED);
    EXPECT_EQ(g_padCounts.removedLinks, 1);
    // Of the second pads, 9001 at x 6 lies inside the level and 9002 at x 60 outside.
    EXPECT_EQ(g_padCounts.activeSecond, 1);
    EXPECT_TRUE(g_pads.second[1].flags & PAD_FLAG_OUT_OF_LEVEL);
    // The point is nearest to the pad at x 15, yet asking for room 1 must give the pad at x 5, so
    // the room outranks the distance.
    const f32 at[3] = {14, 1, 5};
    EXPECT_EQ(padFindNearestInRoom(at, 1), 0);
    EXPECT_EQ(padFindNearestInRoom(at, 2), 1);

    // a reset reuses the arrays: the same records again
    const PadRecord* before = g_pads.main;
    padLevelReset();
    EXPECT_EQ(g_pads.main, before);
    EXPECT_EQ(padGetCount(), 4);
}

TEST_F(Pads, DynamicPadsAndSpatialQueries) {
    ASSERT_EQ(loadPads(smallGraph()), 1);
    const f32 at1002[3] = {10, 0, -5}, near1001[3] = {1, 0, 0};
    EXPECT_EQ(padFindNearest(at1002, 0.0f), 1) << "minDist 0 accepts the pad at the position";
    // 1005 is just as far from 1002 as 1001 is, both at the root of 125. The tie goes to the lower
    // number.
    EXPECT_EQ(padFindNearest(at1002, 1.0f), 0) << "from 1002 the next nearest beyond 1 is 1001 (11.2)";
    i32 out[8];
    // From (1, 0) pad 1001 is 1 away and 1004 is 10.05, just inside the radius; 1002 at 10.3 is
    // just outside.
    EXPECT_EQ(padFindWithinRadius(near1001, 10.1f, 8, out), 2);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 3);
    const i32 list[3] = {num(1003), num(1005), num(1004)};
    EXPECT_EQ(padFindNearestInList(near1001, list, 3), num(1004));
    i32 zones[4];
    // Two cross links lead from zone 0 to zone 1, but the neighbour zone is listed once.
    EXPECT_EQ(padZoneNeighbourZones(0, zones, 4, 0), 1);
    EXPECT_EQ(zones[0], 1);

    std::vector<i32> dyn;
    // Asks for one pad more than there are slots, so the last call must fail.
    for (i32 i = 0; i <= PAD_MAX_DYNAMIC; ++i) dyn.push_back(padAddDynamic(near1001, -1, 0));
    EXPECT_EQ(dyn[0], PAD_DYNAMIC_BASE);
    EXPECT_EQ(dyn[PAD_MAX_DYNAMIC], -1) << "all slots in use";
    EXPECT_EQ(padGetIdByNumber(PAD_DYNAMIC_BASE), -2);
    EXPECT_EQ(padGetZone(padGetByNumber(PAD_DYNAMIC_BASE)), 0) << "its owner is the nearest pad, 1001";
    padFreeDynamic(PAD_DYNAMIC_BASE + 3);
    // All other slots are taken, so the new pad has to land in the one just freed.
    EXPECT_EQ(padAddDynamic(near1001, 1005, 0), PAD_DYNAMIC_BASE + 3);
    padRestartReset();
    EXPECT_EQ(padGetByNumber(PAD_DYNAMIC_BASE), nullptr);
}

TEST_F(Pads, ZoneGroupsNestingCentresAndFleePads) {
    datakit::PadFileDesc f;
    // Two pads per zone at x = 10 times the zone plus 0 or 1: 0, 1, 10, 11, 20, 21, 30, 31. Number
    // 5, at x 21, thus lies in zone 2.
    for (int z = 0; z < 4; ++z)
        for (int i = 0; i < 2; ++i) f.main.push_back(pad(1001 + z * 2 + i, z, static_cast<float>(z * 10 + i), 0));
    f.main[5].flags |= PAD_FLAG_FLEEPAD;  // zone 2
    ASSERT_EQ(loadPads(f), 1);
    static PadGroup groups[4] = {};
    // An entry of 0 or more is a zone; a negative one nests a group, stored as minus its number
    // minus 1, so -1 is group 0 and -3 is group 2. The number before the entries is their count.
    groups[0] = {0, 0, 2, {0, 1}};
    groups[1] = {0, 0x02, 2, {2, -1}};        // zone 2 and group 0
    groups[2] = {0, 0, 2, {3, -3}};           // zone 3 and itself
    groups[3] = {0, 0, 99, {1}};              // a count beyond the entries: bounded
    padGroupsSet(groups, 4);
    EXPECT_EQ(padGroupContains(1, 1), 1) << "through the nested group";
    EXPECT_EQ(padGroupContains(3, 1), 0);
    EXPECT_EQ(padGroupContains(0, 2), 0) << "a group nesting itself ends at the depth limit";
    // A group number outside the table holds every zone within the zone count, so having no group
    // means no restriction.
    EXPECT_EQ(padGroupContains(0, 9), 1) << "outside the table";
    EXPECT_EQ(padGroupContains(9, 0), 0) << "a zone above the zone count";
    i32 out[32];
    // The group's own zone 2 comes first, then zones 0 and 1 of the nested group.
    ASSERT_EQ(padGroupExpand(1, out, 32), 3);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(padGroupExpand(2, out, 32), PAD_GROUP_DEPTH) << "zone 3 once per level";
    EXPECT_EQ(padFindGroupOf(1), 0);
    EXPECT_EQ(padFindGroupOf(2), 1);
    EXPECT_EQ(padZoneInFlaggedGroup(2, 0x02), 1);
    EXPECT_EQ(padZoneInFlaggedGroup(0, 0x02), 0);
    padGroupSetEnabled(0, 0);
    EXPECT_EQ(padGroupFlags(0), PAD_GROUP_DISABLED);
    EXPECT_EQ(padGroupNextFleePad(1, 1, -1), 5) << "the flee pad of zone 2";
    // group 0 has none: the fallback, else the pad nearest the centre of zones 0 and 1 (x 0, 1, 10, 11)
    EXPECT_EQ(padGroupNextFleePad(0, 0, 7), 7);
    // The centre lies at x 5.5, with the pads at 1 and 10 both 4.5 away; the lower number is
    // given. Group 0 is switched off by now and still answers.
    EXPECT_EQ(padGroupNextFleePad(0, 0, -1), 1);
    i32 found = -1;
    EXPECT_EQ(padGroupFind(1, -1, nullptr, nullptr, &found), 2);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(padGroupCollect(1, nullptr, nullptr, out, 8), 2);

    // Occupancy, every 0.27 s: AI characters on pads of a counted group raise its level by one
    // bit each, up to 0x40; a player does not count, nor a group that asks for no counting.
    const f32 savedTicks = gameTicksF;
    const i32 savedPlayers = g_gameRunningPlayers;
    g_gameRunningPlayers = 1;
    chrSlotsClear();
    struct Case {
        i32 guards;
        u32 level;
    };
    // The first guard sets 0x10, the second adds 0x20 and further ones add 0x40 at most, so four
    // guards give 0x70.
    for (const Case& k : {Case{0, 0u}, Case{1, 0x10u}, Case{2, 0x30u}, Case{4, 0x70u}}) {
        chrSlotsClear();
        const f32 at[3] = {0, 0, 0};
        // Runs to guards inclusive because slot 0 goes to the player. With 0 guards the player
        // stands alone on the pad and the level must stay 0.
        for (i32 c = 0; c <= k.guards; ++c) {
            PropRecord* body = propCreate(1, at, nullptr, 0, 0);
            chrBindSlot(c, body);  // slot 0 is the player
            chrSetCurrentPad(body, 5);  // zone 2
        }
        gameTicksF = 10.0f;
        const u32 before = padGroupFlags(1) & PAD_GROUP_OCCUPANCY;
        // One update of 10 ticks falls short of the interval and leaves the level as it was; the
        // second passes it and counts anew.
        padGroupUpdateOccupancy();
        EXPECT_EQ(padGroupFlags(1) & PAD_GROUP_OCCUPANCY, before) << "not yet 0.27 s";
        padGroupUpdateOccupancy();
        EXPECT_EQ(padGroupFlags(1) & PAD_GROUP_OCCUPANCY, k.level) << k.guards;
        // Group 0 lacks the 0x02 bit that group 1 has, so it is not counted.
        EXPECT_EQ(padGroupFlags(0) & PAD_GROUP_OCCUPANCY, 0u);
    }
    chrSlotsClear();
    padGroupUpdateOccupancy();
    padGroupUpdateOccupancy();
    EXPECT_EQ(padGroupFlags(1) & PAD_GROUP_OCCUPANCY, 0u) << "cleared when they leave";
    gameTicksF = savedTicks;
    g_gameRunningPlayers = savedPlayers;
}

}  // namespace

// The grid of the nearest-pad search answers as the walk over every pad: clustered and spread
// pads, pads on one spot, ties, pads that are not valid or have no finite position, queries far
// outside the pads and with a least distance, and a second array of the same count.
TEST(PadGrid, NearestAnswersAsTheWalkOverEveryPad) {
    // Static because g_pads still points at such an array when the test ends, and no fixture
    // clears it here.
    static PadRecord pads[PAD_MAX_MAIN];
    u32 seed = 12345;
    // A small fixed generator, so the layouts are the same on every run. The top 24 bits of the
    // seed fit a float exactly and give a fraction below 1.
    auto rnd = [&seed](f32 lo, f32 hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<f32>(seed >> 8) / static_cast<f32>(1u << 24);
    };
    struct Case { i32 count; f32 spread; f32 cluster; bool oneSpot; };
    const Case cases[] = {{40, 50.0f, 0.0f, false}, {400, 200.0f, 0.0f, false}, {2400, 3000.0f, 0.0f, false},
                          {300, 100.0f, 2.0f, false}, {64, 0.0f, 0.0f, true}, {15, 20.0f, 0.0f, false}, {20, 30.0f, 0.0f, false}};
    for (const Case& c : cases) {
        for (i32 i = 0; i < c.count; ++i) {
            PadRecord& p = pads[i];
            p = {1001 + i, PAD_FLAG_ACTIVE, 0, 0, 0, 0, 0, 0, 0};
            if (!c.oneSpot) {
                // a cluster puts every fourth pad near one corner
                const bool near = c.cluster > 0.0f && i % 4 == 0;
                p.x = near ? rnd(0, c.cluster) : std::round(rnd(-c.spread, c.spread));
                p.z = near ? rnd(0, c.cluster) : std::round(rnd(-c.spread, c.spread));
                p.y = std::round(rnd(-3, 3));
            }
            // The steps 11, 13, 17 and 19 share no factor, so the four kinds of unusable pad
            // mostly fall on different pads.
            if (i % 11 == 3) p.flags = 0;                        // not active
            if (i % 13 == 5) p.id = 500;                         // outside the main ids
            if (i % 17 == 7) p.x = std::numeric_limits<f32>::quiet_NaN();
            if (i % 19 == 9) p.z = std::numeric_limits<f32>::infinity();
        }
        // Clears everything else in g_pads, so nothing of the previous case is left beside the new
        // array and count.
        g_pads = {};
        g_pads.main = pads;
        g_pads.mainCount = c.count;
        for (i32 q = 0; q < 400; ++q) {
            // Every tenth query reaches up to 20 times the spread of the pads, far outside any
            // grid laid over them.
            const f32 far = q % 10 == 0 ? 20.0f : 1.2f;
            // whole-number queries on whole-number pads make exact ties
            f32 at[3] = {rnd(-c.spread, c.spread) * far, rnd(-4, 4), rnd(-c.spread, c.spread) * far};
            if (q % 3 == 0) at[0] = std::round(at[0]), at[1] = std::round(at[1]), at[2] = std::round(at[2]);
            if (q % 4 == 2) at[0] = rnd(-1, 3), at[1] = rnd(-1, 1), at[2] = rnd(-1, 3);  // among the cluster
            // A query with no finite position must still give the same answer as the plain walk.
            if (q % 50 == 1) at[0] = std::numeric_limits<f32>::quiet_NaN();
            for (f32 minDist : {0.0f, 1.0f, 30.0f}) {
                ASSERT_EQ(padFindNearest(at, minDist), padFindNearestPlain(at, minDist))
                    << c.count << " pads, query " << at[0] << "," << at[1] << "," << at[2] << " min " << minDist;
            }
        }
    }
    // Another array of the same count is indexed afresh.
    static PadRecord other[40];
    for (i32 i = 0; i < 40; ++i) other[i] = {1001 + i, PAD_FLAG_ACTIVE, 0, 0, static_cast<f32>(i) * 3.0f, 0, 0, 0, 0};
    g_pads.main = pads;
    g_pads.mainCount = 40;
    const f32 at[3] = {60.0f, 0.0f, 0.0f};
    // Makes the search index the first array. The pointer then changes while the count stays 40,
    // so an index told apart by count alone would answer from the old pads.
    padFindNearest(at, 0.0f);
    g_pads.main = other;
    // The pads of the second array stand 3 apart along x, so x 60 is exactly number 20.
    EXPECT_EQ(padFindNearest(at, 0.0f), 20);
}
