// gamelib/edgra: see edgra.h.
//
// A file may name more clumps, or a clump more units, than the tables hold:
// the rest are dropped with a warning rather than written past the tables.
#include "gamelib/edgra.h"

#include <string.h>

#include "edtools/edmain.h"
#include "gamelib/edbits.h"
#include "gamelib/edfile.h"
#include "gamelib/kawind.h"
#include "ka3d/kagscn.h"
#include "kamath/katrig.h"
#include "port/host/om_log.h"
#include "port/host/sdl3/om_sdl3.h"

// Loads clump records into a fixed table and scatters each one into random points that are handed
// to the wind code as one group. edgraFileLoad reads the records through the shared EdFile reader,
// closes the file, then calls edgraInitAllClumps, which needs nothing but the table and
// edbits_base_scene. A units value of 0 marks an empty slot for both the scatter and the
// nearest-clump search. A load overwrites just the slots it reads, so edgraClumpsReset has to come
// first or clumps of the last level past the new count are scattered again.
grassclump_s GrassClumps[EDGRA_CLUMPS];
int32_t edgra_next_clump;
int32_t edgra_units_used;
int32_t edgra_clumps_used;
int32_t edgra_nearest = -1;
kavec_s edgra_cam_pos;

static char edgra_desc_name[] = "Grass Editor";
struct edmainreg_s edgradesc = {nullptr,    nullptr, edgra_desc_name, edgraInit, edgraClose,
                                edgraEnter, nullptr, nullptr,         nullptr,   nullptr,
                                EDMAIN_ID('g', 'r', 'a', 's'), edgraProc, edgraRender};

void edgraClumpsReset(void)
{
    for (grassclump_s &c : GrassClumps)
        c.units = 0;
    edgra_next_clump = 0;
}

namespace {

void read_clump(grassclump_s *c, int version, const char *path, int index)
{
    char name[EDGRA_NAME + 1] = {};
    EdFileRead(name, EDGRA_NAME);
    c->special = edbitsLookupInstance(name);
    int32_t units = EdFileReadInt();
    // The points are not stored in the file, so changing the count does not move the read
    // position: -3 becomes 0 and 300 becomes 256.
    if (units < 0 || units > EDGRA_UNITS) {
        int kept = units < 0 ? 0 : EDGRA_UNITS;
        SDL_LogWarn(OM_LOG_GAME, "%s: clump %d has %d units, a clump holds %d; it keeps %d", path, index, units,
                    EDGRA_UNITS, kept);
        units = kept;
    }
    // An unknown special empties the slot, yet the fields below are still read so that the next
    // record starts at the right byte.
    c->units = c->special < 0 ? 0 : units;
    c->pos.x = EdFileReadFloat();
    c->pos.y = EdFileReadFloat();
    c->pos.z = EdFileReadFloat();
    c->radius = EdFileReadFloat();
    c->wind = EdFileReadFloat();
    c->reactive = version >= 2 ? EdFileReadInt() : 1;
    c->height = version >= 3 ? EdFileReadFloat() : 1.0f;
}

int nearest_clump(void)
{
    int best = -1;
    // Squared distance, so a clump one unit or more from the camera is not picked and the result
    // stays -1.
    float best2 = 1.0f;
    for (int i = 0; i < EDGRA_CLUMPS; i++) {
        const grassclump_s &c = GrassClumps[i];
        if (c.units == 0)
            continue;
        float dx = c.pos.x - edgra_cam_pos.x, dy = c.pos.y - edgra_cam_pos.y, dz = c.pos.z - edgra_cam_pos.z;
        float d2 = dx * dx + dy * dy + dz * dz;
        if (d2 < best2) {
            best2 = d2;
            best = i;
        }
    }
    return best;
}

} // namespace

int edgraFileLoad(const char *path)
{
    EdFileSetMedia(EDFILE_MEDIA_ENGINE);
    if (EdFileOpen(path, EDFILE_READ) != 1)
        return 0;
    int version = EdFileReadInt();
    if (version >= EDGRA_VERSIONS) {
        EdFileClose();
        return 0;
    }
    int n = EdFileReadInt();
    if (n < 0)
        n = 0;
    if (n > EDGRA_CLUMPS) {
        SDL_LogWarn(OM_LOG_GAME, "%s: %d clumps, the table holds %d; the rest are not read", path, n, EDGRA_CLUMPS);
        n = EDGRA_CLUMPS;
    }
    for (int i = 0; i < n; i++)
        read_clump(&GrassClumps[i], version, path, i);
    EdFileClose();
    edgraInitAllClumps();
    edgra_next_clump = n;
    edgra_nearest = nearest_clump();
    return 1;
}

void edgraInitAllClumps(void)
{
    KaWindInit();
    edgra_units_used = 0;
    edgra_clumps_used = 0;
    // One buffer serves the clumps in turn; its points last until the next clump is scattered.
    static kavec4_s points[EDGRA_UNITS];
    const kagscn_s *scene = edbits_base_scene;
    for (const grassclump_s &c : GrassClumps) {
        if (c.units == 0)
            continue;
        if (!scene || c.special < 0 || c.special >= scene->numspecials)
            continue;
        int n = c.units < EDGRA_UNITS ? c.units : EDGRA_UNITS;
        for (int u = 0; u < n; u++) {
            int a = edqrand();
            float r = c.radius * (float)edqrand() / 65536.0f;
            float x = KaSin(a) * r, z = KaCos(a) * r;
            float d = KaFsqrt(x * x + z * z);
            // d equals r here, so the final distance is r * (r + 1.5): an r of 1 lands 2.5 from
            // the centre.
            x *= d + 1.5f;
            z *= d + 1.5f;
            float s = (float)(edqrand() - 16384) / 65536.0f;
            // Units shrink outwards: with s at 0, d = 0.4 gives 0.7, and from d = 0.8 on the floor
            // of 0.2 holds.
            float scale = s * s + 1.2f - 1.25f * d;
            if (scale < 0.2f)
                scale = 0.2f;
            points[u] = {c.pos.x + x, c.pos.y, c.pos.z + z, scale};
        }
        KaWindCreate(scene->specials[c.special].instance, points, n, c.wind, c.height, c.reactive);
        edgra_units_used += n;
        edgra_clumps_used++;
    }
}
