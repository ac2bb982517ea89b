// What loading a terrain builds, pinned bit for bit: the group boxes and
// radii, the lowest height, the grid cells and their group lists, the
// platform slots, the polygons' fixed-up surface bytes and the wall chunk
// boxes, folded into a digest recorded once. The set-up is tuned for
// speed; a change to any bit it writes shows here as a new digest.
#include <gtest/gtest.h>

#include <string.h>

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

} // namespace
