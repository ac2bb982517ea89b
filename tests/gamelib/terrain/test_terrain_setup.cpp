// What loading a terrain builds, pinned bit for bit: the group boxes and
// radii, the lowest height, the grid cells and their group lists, the
// platform slots, the polygons' fixed-up surface bytes and the wall chunk
// boxes, folded into a digest recorded once; and what the scans meet
// through the run index the load builds. The set-up is tuned for speed; a
// change to any bit it writes shows here as a new digest.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "kaps2/ps2dma.h"
#include "tests/gamelib/terrain/terrain_fixture.h"
#include "tests/support/om_console_float.h"

using terfix::Digest;
using terfix::TerrainTest;

namespace {

struct Setup : TerrainTest {
    terfix::Scene sc{8};

    int64_t at(const void *p)
    {
        return p ? (const uint8_t *)p - base() : -1;
    }

    uint64_t digest(const TerrainSetType *set, const void *end)
    {
        Digest d;
        d.i(situtotal), d.i(terraincnt), d.i(terlistptr), d.i(set->lowy), d.i(set->cellcount);
        for (int gi = 0; gi < TER_GROUPS; gi++) {
            const TerrainSituType *g = &set->terr[gi];
            d.v(g->pos), d.i(at(g->model));
            d.f(g->minx), d.f(g->miny), d.f(g->minz), d.f(g->maxx), d.f(g->maxy), d.f(g->maxz);
            d.i(g->flags), d.i(g->type), d.i(g->platid), d.i(g->pickid), d.f(g->radius2);
        }
        // The cells in use, the one after them (its list start is written),
        // and the platform list.
        for (int c = 0; c <= set->cellcount && c < TER_PLATLIST; c++) {
            const TerrainGroupType *cell = &set->cells[c];
            d.i(cell->first), d.i(cell->count);
            if (c < set->cellcount)
                d.f(cell->minx), d.f(cell->minz), d.f(cell->maxx), d.f(cell->maxz);
        }
        d.i(set->cells[TER_PLATLIST].first), d.i(set->cells[TER_PLATLIST].count);
        d.bytes(set->terlist, sizeof set->terlist[0] * (size_t)terlistptr);
        for (int s = 0; s < TER_PLATS; s++) {
            const TerrainPlatformType *p = &set->platdata[s];
            int64_t m = -1;
            for (size_t k = 0; k < sc.inst.size(); k++)
                if (p->curmtx == &sc.inst[k].mtx)
                    m = (int64_t)k;
            d.i(p->curmtx ? m : -2), d.i(p->group), d.i(p->instance), d.i(p->flags & TER_PLAT_ROTATING);
            d.f(p->push), d.f(p->offset), d.f(p->speed), d.f(p->spring), d.f(p->damping);
        }
        for (int k = 0; k < TER_POLLS; k++)
            d.i(set->pollist[k].age), d.i(at(set->pollist[k].hitdata[0]));
        // The file as the set-up left it in the load buffer, after the set.
        const uint8_t *file = (const uint8_t *)set->terr[0].model - 4;
        d.i((const uint8_t *)end - file);
        d.bytes(file, (size_t)((const uint8_t *)end - file));
        for (const uint8_t *w = (const uint8_t *)set->wallinfo; w;) {
            const WallSplineType *s = (const WallSplineType *)w;
            d.i(s->segs);
            d.bytes(s->pnts, sizeof(kavec_s) * ((size_t)s->segs + 1));
            memcpy(&w, w - 8, sizeof w);
        }
        d.i(at(TarkoDataPtr()));
        return d.h;
    }
};

TEST_F(Setup, LoadingBuildsTheRecordedSet)
{
    static const struct {
        const char *level;
        bool console; // in the game thread's float mode, else the host's default
        uint64_t want;
    } cases[] = {
        {"scatter", true, 0xaab525e02bca23b9ull},
        {"scatter", false, 0xf7184cce0ce5e8c6ull},
        {"extremes", true, 0x42418c6888d17a59ull},
        {"extremes", false, 0xdb7500190cb91669ull},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.level) + (c.console ? " in the console's float mode" : " in the host's"));
        const std::string bytes = terfix::run(std::string("fixture ") + c.level, tmp + c.level + ".ter");
        ASSERT_FALSE(bytes.empty());
        noterraininit();
        uint64_t got = 0;
        auto body = [&] {
            TerrainSetType *set = load(c.level, bytes, &sc.scene);
            ASSERT_TRUE(set);
            got = digest(set, cursor);
        };
        if (c.console)
            om_test::on_console_thread(body);
        else
            body();
        EXPECT_EQ(got, c.want) << std::hex << "digest 0x" << got;
        noterraininit();
    }
}

TEST_F(Setup, ScansThroughTheRunIndexMeetWhatAWalkOfTheFileMeets)
{
    // The index is built for the set loaded last: a second load of the same
    // file elsewhere leaves the first set's scans walking the file's runs.
    static const struct {
        const char *level;
        uint64_t want;
    } cases[] = {
        {"scatter", 0x13c2a3761fe0b358ull},
        {"extremes", 0x43cbdccdc1f2fa6eull},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        const std::string bytes = terfix::run(std::string("fixture ") + c.level, tmp + c.level + ".ter");
        ASSERT_FALSE(bytes.empty());
        noterraininit();
        TerrainSetType *walked = load(c.level, bytes, &sc.scene);
        ASSERT_TRUE(walked);
        const uint8_t *walked_end = (const uint8_t *)cursor;
        std::vector<uint8_t> buf2(bytes.size() + (1u << 20));
        uint8_t *base2 = (uint8_t *)(((uintptr_t)buf2.data() + 15) & ~(uintptr_t)15);
        void *c2 = base2;
        TerrainSetType *indexed = terraininit(0, &c2, base2 + buf2.size() - 16, 0, c.level, &sc.scene, 0);
        ASSERT_TRUE(indexed);
        // Every scan entry as group and count, then each polygon by its place
        // in its load, or by its bytes where the scan met a copy.
        const auto stack = [](const uint8_t *lo, const uint8_t *hi) {
            std::vector<int64_t> out;
            for (const TerScanEntry *e = TerI->scan; e->h.count != 0;) {
                const int n = abs(e->h.count);
                out.push_back(e->h.group * 100000 + e->h.count);
                for (int k = 1; k <= n; k++) {
                    const uint8_t *q = (const uint8_t *)e[k].poly;
                    if (q >= lo && q < hi) {
                        out.push_back(q - lo);
                    } else {
                        Digest d;
                        d.bytes(q, sizeof(tertype));
                        out.push_back((int64_t)(d.h >> 1) | INT64_MIN);
                    }
                }
                e += 1 + n;
            }
            return out;
        };
        std::vector<int> groups;
        for (int gi = 0; gi < TER_GROUPS_FILE; gi++)
            if (walked->terr[gi].model && walked->terr[gi].type >= 0)
                groups.push_back(gi);
        ASSERT_FALSE(groups.empty());
        Digest d;
        size_t met = 0;
        om_test::on_console_thread([&] {
            om_test::Sweep sweep(97);
            for (int n = 0; n < 600; n++) {
                // Around a group's box, so that most scans meet something.
                const TerrainSituType *g = &walked->terr[groups[sweep.next() % groups.size()]];
                const float u = (float)(sweep.next() % 1001) / 1000.0f, v = (float)(sweep.next() % 1001) / 1000.0f,
                            w = (float)(sweep.next() % 1001) / 1000.0f;
                const float dx = g->maxx - g->minx, dy = g->maxy - g->miny, dz = g->maxz - g->minz;
                const bool own = g->type == 0; // a platform's box is its own
                const kavec_s s = {(own ? 0.0f : g->pos.x) + g->minx + u * (isfinite(dx) ? dx : 0.0f),
                                   (own ? 0.0f : g->pos.y) + g->miny + v * (isfinite(dy) ? dy : 0.0f),
                                   (own ? 0.0f : g->pos.z) + g->minz + w * (isfinite(dz) ? dz : 0.0f)};
                float mv[3];
                for (float &x : mv)
                    x = (float)(sweep.next() % 200) * 0.01f - 1.0f;
                const kavec_s m = {mv[0], mv[1], mv[2]};
                const float r = (float)(sweep.next() % 100) * 0.01f;
                std::vector<int64_t> got[2];
                TerrainSetType *sets[2] = {walked, indexed};
                const uint8_t *range[2][2] = {{base(), walked_end}, {base2, (const uint8_t *)c2}};
                for (int i = 0; i < 2; i++) {
                    TerrainSetCur(sets[i]);
                    TerI = (TerTempInfoType *)KaScratchAlloc32(sizeof(TerTempInfoType));
                    memset(TerI, 0, sizeof *TerI);
                    TerI->pos = TerI->orgpos = s;
                    TerI->move = TerI->orgmove = m;
                    TerI->radius = r;
                    TerI->radius2 = r * r;
                    TerI->yscale = TerI->yscale2 = TerI->invyscale = TerI->invyscale2 = 1.0f;
                    TerI->hitgroup = -1;
                    ScanTerrain(1, 0);
                    got[i] = stack(range[i][0], range[i][1]);
                    KaScratchRelease();
                }
                ASSERT_EQ(got[1], got[0]) << "scan " << n;
                for (int64_t x : got[1])
                    d.i(x);
                met += got[1].size();
            }
        });
        EXPECT_GT(met, 600u) << "the scans met polygons";
        EXPECT_EQ(d.h, c.want) << std::hex << "digest 0x" << d.h;
        TerrainSetCur(walked);
        noterraininit();
    }
}

TEST_F(Setup, TheLowestHeightIsFoundWhereverInARunItsPointLies)
{
    // Quads at height 0 in one group at height 0.25, a run of 20 polygons:
    // the set-up takes them eight at a time (8, 8, 4), so the low point is
    // put at the edges of those and in a point of a quad past the third,
    // with or without a shallower low before or after it in its eight.
    static const struct {
        int poly, vertex;  // where the low point lies
        float y;
        int shallow;       // a polygon whose point 1 lies at -1.5, or -1
        int want;
    } cases[] = {
        {0, 0, -2.5f, -1, -2},  {7, 3, -3.5f, -1, -3}, {8, 0, -4.5f, -1, -4},
        {19, 3, -5.5f, -1, -5}, {13, 2, -6.5f, 9, -6}, {9, 3, -7.5f, 14, -7},
        {8, 1, -9.5f, 15, -9},  {16, 3, -8.75f, 16, -8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("low point " + std::to_string(c.vertex) + " of polygon " + std::to_string(c.poly));
        std::string polys;
        for (int i = 0; i < 20; i++) {
            float y[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            if (i == c.shallow)
                y[1] = -1.5f;
            if (i == c.poly)
                y[c.vertex] = c.y;
            char q[200];
            snprintf(q, sizeof q, R"(%s{"v": [[0, %g, 0], [1, %g, 0], [0, %g, 1], [1, %g, 1]]})", i ? ", " : "",
                     (double)y[0], (double)y[1], (double)y[2], (double)y[3]);
            polys += q;
        }
        const std::string json =
            R"({"blocks": [{"kind": "group", "type": 0, "pos": [0, 0.25, 0], "runs": [[)" + polys + "]]}]}";
        TerrainSetType *set = load("low", terfix::spec(json, tmp));
        ASSERT_TRUE(set);
        EXPECT_EQ(set->lowy, c.want) << "the lowest point plus the group's height, truncated toward zero";
        noterraininit();
    }
}

TEST_F(Setup, OfEqualBoundsAGroupsBoxKeepsTheFirst)
{
    // Zeros of either sign compare equal: the box keeps the sign of the first
    // polygon with the bound, whether the next one is in its eight or past
    // them. Group 0 begins with +0 and group 1 with -0; both lie at -0, so
    // adding the position keeps the bound's sign.
    const char *const pos = R"(0.0, 0.0, 0.0], [-0.0, -1, 0], [1, -0.0, 0], [-0.0, -0.0, 1]]})";
    const char *const neg = R"(-0.0, -0.0, -0.0], [0.0, -1, 0], [1, 0.0, 0], [0.0, 0.0, 1]]})";
    const auto group = [&](const char *a, const char *b) {
        std::string polys = std::string(R"({"v": [[)") + a;
        polys += std::string(R"(, {"v": [[)") + b;
        for (int i = 2; i < 9; i++)
            polys += R"(, {"v": [[0.5, -1, 0], [1, -0.5, 0], [0.5, -0.5, 1]]})";
        polys += std::string(R"(, {"v": [[)") + b;
        return R"({"kind": "group", "type": 0, "pos": [-0.0, -0.0, 0], "runs": [[)" + polys + "]]}";
    };
    const std::string json = R"({"blocks": [)" + group(pos, neg) + ", " + group(neg, pos) + "]}";
    TerrainSetType *set = load("zeros", terfix::spec(json, tmp));
    ASSERT_TRUE(set);
    for (int gi = 0; gi < 2; gi++) {
        SCOPED_TRACE("group " + std::to_string(gi));
        const TerrainSituType *g = &set->terr[gi];
        EXPECT_EQ(g->minx, 0.0f);
        EXPECT_EQ(g->maxy, 0.0f);
        EXPECT_EQ(signbit(g->minx), gi == 1) << "the lowest X";
        EXPECT_EQ(signbit(g->maxy), gi == 1) << "the highest Y";
    }
}

} // namespace
