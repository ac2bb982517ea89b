// Lights: the level's light file, the nearest-light blend that lights each
// character and model, the fixed sets that the game hands to the renderer's
// three directional lights and its ambient light, and the material passes
// that the scene reader adds.
#include "game/lights.h"

#include <stdio.h>
#include <string.h>

#include "game/creature.h"
#include "game/cut.h"
#include "game/game.h"
#include "game/main.h"
#include "ka3d/kamtl.h"
#include "ka3d/kastream.h"
#include "ka3d/katex.h"
#include "kacore/kafile.h"
#include "kacore/kamem.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "port/host/om_hz.h"
#include "port/host/om_sd.h"

// Passed with the line number to KaMemFreeFn by the two frees in read_overlay.
#define LIGHTS_SRC "lights"

// The default set: SetLevelLights falls back on it when no special scene applies, and
// SetCreatureLights fades it for a dying creature when creature lighting is switched off.
kavec_s ldir[3] = {{0.7f, -0.7f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
kavec_s lcol[3] = {{0.7f, 0.7f, 0.7f}, {0.7f, 0.7f, 0.7f}, {0.7f, 0.7f, 0.7f}};
kavec_s acol = {0.7f, 0.7f, 0.7f};
// The way a light points before it is turned.
kavec_s ZVec = {0.0f, 0.0f, 1.0f};

// These starting directions are not seen: SetLevelLights turns all three afresh from ZVec before
// it installs them. The same holds for creditsdir and lcutdir.
kavec_s titledir[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
kavec_s titlergb = {0.5f, 0.5f, 0.5f};
kavec_s titlergb2 = {1.0f, 1.0f, 1.0f};
kavec_s creditsdir[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
kavec_s creditsdircol[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
kavec_s creditsrgb = {0.25f, 0.25f, 0.25f};
uint16_t creditsang[3];
kavec_s lcutdir[3];
kavec_s lcutdircol[3] = {{1.0f, 0.0f, 2.0f}, {0.5f, 0.0f, 1.5f}, {0.5f, 0.0f, 0.75f}};
kavec_s lcutambcol = {0.45f, 0.25f, 0.45f};
float intensity;
float size = 0.0375f;
float size2 = 0.075f;

// A colour byte times sf lands in 0..1 and times sf2 in 0..2, so 255 becomes 1.0 or 2.0.
const float sf = 1.0f / 255.0f;
const float sf2 = 2.0f / 255.0f;

// LoadLights fills rows from 0 up to at most LIGHTS_LOADED, and the searches here look only at
// rows below LIGHTCOUNT.
lights_s Lights[LIGHTS_MAX];
int32_t LIGHTCOUNT, AMBIENTCOUNT, DIRECTCOUNT, POINTCOUNT, NEGATIVECOUNT;
// Set by UpdateGlobals: 1 when the level has a global light of that kind, -1 when it has none.
// They describe the last call, whichever record it was made for.
int32_t glb_amb_error_flag, glb_dir_error_flag;

int32_t spectid;
int32_t envtid;

// The light file is read here rather than into memory that another table
// owns: a longer file than the largest useful one only loses its tail.
static uint8_t light_file[LIGHT_FILE_ROOM];

// The distance given to an empty place. The searches take a light only when it is strictly nearer
// than what is held, so a light 8000 or more away never fills an empty place.
static const float NO_LIGHT_DIST = 8000.0f;

// ------------------------------------------------------------------ the file

static int32_t rd_i32(const uint8_t *p)
{
    // Built byte by byte, lowest first, because the records are 55 or 67 bytes long and their
    // fields fall on unaligned addresses. The casts to unsigned keep the shift by 24 from
    // overflowing a signed int.
    uint32_t v = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    return (int32_t)v;
}

static float rd_f32(const uint8_t *p)
{
    // The bits are copied rather than converted, which keeps the stored value exactly.
    int32_t v = rd_i32(p);
    float f;
    memcpy(&f, &v, sizeof f);
    return f;
}

static void rd_vec(kavec_s *v, const uint8_t *p)
{
    v->x = rd_f32(p);
    v->y = rd_f32(p + 4);
    v->z = rd_f32(p + 8);
}

// Decides whether a record carries a direction. LoadLights and SaveLights both use it, so the
// sizes read and written agree.
static bool aimed(int32_t type) { return type == LIGHT_DIRECTIONAL || type == LIGHT_POINT; }

// A file longer than the buffer is cut to its head, which holds every light
// the table can take. A packed one cannot be cut: the whole-file load stops
// on it with its own message.
static int read_light_file(const char *name)
{
    static const uint8_t packed[4] = {'R', 'N', 'C', 2};
    int size = KaFileSize(name);
    if (size <= 0)
        return 0;
    // A file that fits goes through the whole-file load; only a longer one is opened and read by
    // hand below.
    if (size <= (int)sizeof light_file)
        return KaFileLoadBuffer(name, light_file, (int)sizeof light_file);
    int h = KaFileOpen(name, 0);
    if (!h)
        return 0;
    int got = KaFileRead(h, light_file, (int)sizeof light_file);
    KaFileClose(h);
    if (got >= (int)sizeof packed && memcmp(light_file, packed, sizeof packed) == 0)
        return KaFileLoadBuffer(name, light_file, (int)sizeof light_file);
    // A failed read counts as no bytes, which LoadLights rejects as shorter than the header.
    return got < 0 ? 0 : got;
}

// Reads a header of four counts and then records of two lengths, so each record's place depends on
// the types before it. Nearest_Light_s records keep row numbers, so they need ResetLights after a
// load, or they go on pointing at rows of the earlier table.
void LoadLights(void)
{
    LIGHTCOUNT = AMBIENTCOUNT = DIRECTCOUNT = POINTCOUNT = 0;
    // Done before the file is opened, so a missing or short file leaves these rows free and the
    // count at 0.
    for (int i = 0; i < LIGHTS_LOADED; i++)
        Lights[i].type = LIGHT_FREE;
    snprintf(tbuf, sizeof tbuf, "%s.lgt", LevelFileName);
    int length = read_light_file(tbuf);
    if (length < LIGHT_FILE_HEADER)
        return;
    const uint8_t *p = light_file;
    LIGHTCOUNT = rd_i32(p);
    AMBIENTCOUNT = rd_i32(p + 4);
    DIRECTCOUNT = rd_i32(p + 8);
    POINTCOUNT = rd_i32(p + 12);
    // A negative count is left as it stands: the loops over the table then run zero times, and
    // FindNearestLights treats it as nothing to search.
    if (LIGHTCOUNT <= 0)
        return;
    if (LIGHTCOUNT > LIGHTS_LOADED)
        LIGHTCOUNT = LIGHTS_LOADED;
    int at = LIGHT_FILE_HEADER;
    int loaded = 0;
    for (; loaded < LIGHTCOUNT; loaded++) {
        // The type must be readable before the record's length can be known.
        if (length - at < 4)
            break;
        int32_t type = rd_i32(light_file + at);
        // 55 bytes are the type (4), two vectors (24), radius (4), colour (3), a third vector
        // (12), scope (4) and brightness (4). A direction adds 12, which makes 67.
        int record = aimed(type) ? LIGHT_RECORD_AIMED : LIGHT_RECORD_PLAIN;
        if (length - at < record)
            break;
        const uint8_t *r = light_file + at + 4;
        lights_s *l = &Lights[loaded];
        l->type = type;
        rd_vec(&l->pos, r);
        rd_vec(&l->spare1, r + 12);
        l->radius = rd_f32(r + 24);
        memcpy(l->rgb, r + 28, 3);
        rd_vec(&l->spare2, r + 31);
        // Past the 43 bytes that both record kinds share; the direction, if present, sits between
        // these and the scope.
        r += 43;
        if (aimed(type)) {
            rd_vec(&l->dir, r);
            r += 12;
        }
        // Scope and brightness are four bytes each in the file but one byte in the table, so only
        // the low byte is kept.
        l->scope = (uint8_t)rd_i32(r);
        l->brightness = (uint8_t)rd_i32(r + 4);
        at += record;
    }
    // A file cut inside a record keeps the lights before it.
    LIGHTCOUNT = loaded;
}

static void wr_i32(int h, int32_t v)
{
    // Lowest byte first, the mirror of rd_i32, so the file does not depend on the host's byte
    // order.
    uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    KaFileWrite(h, b, 4);
}

static void wr_f32(int h, float f)
{
    int32_t v;
    memcpy(&v, &f, sizeof v);
    wr_i32(h, v);
}

static void wr_vec(int h, const kavec_s *v)
{
    wr_f32(h, v->x);
    wr_f32(h, v->y);
    wr_f32(h, v->z);
}

// Writes the layout LoadLights reads, field for field; a change to one needs the same change in
// the other. The counts by type are taken afresh from the table, and negative lights show up only
// in the total.
void SaveLights(void)
{
    AMBIENTCOUNT = DIRECTCOUNT = POINTCOUNT = 0;
    for (int i = 0; i < LIGHTCOUNT; i++) {
        if (Lights[i].type == LIGHT_AMBIENT)
            AMBIENTCOUNT++;
        else if (Lights[i].type == LIGHT_DIRECTIONAL)
            DIRECTCOUNT++;
        else if (Lights[i].type == LIGHT_POINT)
            POINTCOUNT++;
    }
    snprintf(tbuf, sizeof tbuf, "%s.lgt", LevelFileName);
    int h = KaFileOpen(tbuf, 1);
    if (!h)
        return;
    wr_i32(h, LIGHTCOUNT);
    wr_i32(h, AMBIENTCOUNT);
    wr_i32(h, DIRECTCOUNT);
    wr_i32(h, POINTCOUNT);
    for (int i = 0; i < LIGHTCOUNT; i++) {
        const lights_s *l = &Lights[i];
        wr_i32(h, l->type);
        wr_vec(h, &l->pos);
        wr_vec(h, &l->spare1);
        wr_f32(h, l->radius);
        KaFileWrite(h, l->rgb, 3);
        wr_vec(h, &l->spare2);
        if (aimed(l->type))
            wr_vec(h, &l->dir);
        wr_i32(h, l->scope);
        wr_i32(h, l->brightness);
    }
    KaFileClose(h);
}

// ------------------------------------------------------------ the search

static float bright_scale(int brightness)
{
    // Any other brightness gives a factor of 1, which leaves the colour bytes in their 0..255
    // range; callers that must not have that test the brightness first.
    if (brightness == LIGHT_BRIGHT_SINGLE)
        return sf;
    if (brightness == LIGHT_BRIGHT_DOUBLE)
        return sf2;
    return 1.0f;
}

static void bytes_scaled(kavec_s *out, const lights_s *l, float scale)
{
    out->x = (float)l->rgb[0] * scale;
    out->y = (float)l->rgb[1] * scale;
    out->z = (float)l->rgb[2] * scale;
}

// The bytes times a, then times b: two roundings, in that order.
static void bytes_scaled_twice(kavec_s *out, const lights_s *l, float a, float b)
{
    out->x = (float)l->rgb[0] * a * b;
    out->y = (float)l->rgb[1] * a * b;
    out->z = (float)l->rgb[2] * a * b;
}

// Leaves out untouched when the brightness is neither of the two known values, so the caller's
// earlier colour stays.
void ScaleColour(kavec_s *out, int r, int g, int b, int brightness)
{
    if (brightness != LIGHT_BRIGHT_DOUBLE && brightness != LIGHT_BRIGHT_SINGLE)
        return;
    float s = bright_scale(brightness);
    out->x = (float)r * s;
    out->y = (float)g * s;
    out->z = (float)b * s;
}

// The first global light of each kind in table order wins, and the scan stops once both are found.
// A point light can serve as the global directional one, in which case the direction stored with
// it is used.
void UpdateGlobals(Nearest_Light_s *nl)
{
    nl->glb_amb_index = nl->glb_dir_index = -1;
    glb_amb_error_flag = glb_dir_error_flag = -1;
    for (int i = 0; i < LIGHTCOUNT; i++) {
        if (nl->glb_amb_index >= 0 && nl->glb_dir_index >= 0)
            break;
        const lights_s *l = &Lights[i];
        if (l->scope != LIGHT_GLOBAL_SCOPE)
            continue;
        if (l->type == LIGHT_AMBIENT && nl->glb_amb_index < 0) {
            nl->glb_amb_index = i;
            glb_amb_error_flag = 1;
        } else if (aimed(l->type) && nl->glb_dir_index < 0) {
            nl->glb_dir_index = i;
            glb_dir_error_flag = 1;
        }
    }
}

// Empties the record and looks up the level's global lights, so the light table has to be loaded
// first. The cursor and the slots' colours are not touched here; a new record should be zeroed
// beforehand, as InitObjectLights does.
void ResetLights(Nearest_Light_s *nl)
{
    nl->amb_index = -1;
    nl->amb_col = {0.0f, 0.0f, 0.0f};
    nl->amb_dist = NO_LIGHT_DIST;
    for (pdir_s &s : nl->slot) {
        s.index = -1;
        s.dir = {0.0f, 0.0f, 0.0f};
        s.dist = NO_LIGHT_DIST;
    }
    nl->pDir1st = &nl->slot[0];
    nl->pDir2nd = &nl->slot[1];
    nl->pDir3rd = &nl->slot[2];
    nl->neg_index = -1;
    nl->neg_dist = NO_LIGHT_DIST;
    UpdateGlobals(nl);
}

// A record that was cleared but never reset has no slot pointers: it is
// reset before its first use rather than followed through null pointers.
static void ready(Nearest_Light_s *nl)
{
    if (!nl->pDir1st || !nl->pDir2nd || !nl->pDir3rd)
        ResetLights(nl);
}

static float dist_to(const kavec_s *pos, int index) { return KaVecDist(pos, &Lights[index].pos, nullptr); }

static void swap_slots(pdir_s **a, pdir_s **b)
{
    pdir_s *t = *a;
    *a = *b;
    *b = t;
}

// Reorders the three pointers and leaves the slots where they are. Distances 30, 20, 10 become 20,
// 30, 10, then 20, 10, 30, then 10, 20, 30. Equal distances keep their order.
void SortLights(Nearest_Light_s *nl)
{
    if (nl->pDir1st->dist > nl->pDir2nd->dist)
        swap_slots(&nl->pDir1st, &nl->pDir2nd);
    if (nl->pDir2nd->dist > nl->pDir3rd->dist)
        swap_slots(&nl->pDir2nd, &nl->pDir3rd);
    if (nl->pDir1st->dist > nl->pDir2nd->dist)
        swap_slots(&nl->pDir1st, &nl->pDir2nd);
}

// Keeps one light from filling two slots when the rolling search comes round to it again.
static bool in_slots(const Nearest_Light_s *nl, int index)
{
    for (const pdir_s &s : nl->slot)
        if (s.index == index)
            return true;
    return false;
}

// Needs the pointers already sorted. The farthest slot is reused for the new light and the
// pointers shift around it: with 10, 20, 30 held and d = 15, the slot at 30 is overwritten and
// becomes second, giving 10, 15, 20.
static void take_aimed(Nearest_Light_s *nl, int index, float d)
{
    pdir_s *dropped = nl->pDir3rd;
    if (d < nl->pDir1st->dist) {
        nl->pDir3rd = nl->pDir2nd;
        nl->pDir2nd = nl->pDir1st;
        nl->pDir1st = dropped;
    } else if (d < nl->pDir2nd->dist) {
        nl->pDir3rd = nl->pDir2nd;
        nl->pDir2nd = dropped;
    } else if (!(d < nl->pDir3rd->dist)) {
        // Not nearer than the farthest one held, so nothing changes.
        return;
    }
    dropped->index = index;
    dropped->dist = d;
}

// The global lights are passed over as candidates because FindLightProportion blends them in as
// the background; taking them here as well would count them twice.
static void examine(kavec_s *pos, Nearest_Light_s *nl, int index)
{
    const lights_s *l = &Lights[index];
    switch (l->type) {
    case LIGHT_DIRECTIONAL:
    case LIGHT_POINT:
        if (!in_slots(nl, index) && index != nl->glb_dir_index)
            take_aimed(nl, index, dist_to(pos, index));
        break;
    case LIGHT_AMBIENT:
        if (index != nl->glb_amb_index) {
            float d = dist_to(pos, index);
            if (d < nl->amb_dist) {
                nl->amb_index = index;
                nl->amb_dist = d;
            }
        }
        break;
    case LIGHT_NEGATIVE: {
        float d = dist_to(pos, index);
        if (d < nl->neg_dist) {
            nl->neg_index = index;
            nl->neg_dist = d;
        }
        break;
    }
    default:
        break;
    }
}

// Picks the nearest lights and writes their unweighted colours; FindLightProportion then weights
// those by distance. Returns 0 and leaves the record as it was when the level has no lights.
int FindNearestLights(kavec_s *pos, Nearest_Light_s *nl, int limited)
{
    if (LIGHTCOUNT == 0)
        return 0;
    ready(nl);
    // The object may have moved since the last call, so the lights already held are measured again
    // before new ones are compared with them. take_aimed would otherwise judge against stale
    // distances.
    for (pdir_s &s : nl->slot)
        if (s.index >= 0)
            s.dist = dist_to(pos, s.index);
    if (nl->neg_index >= 0)
        nl->neg_dist = dist_to(pos, nl->neg_index);
    if (nl->amb_index >= 0)
        nl->amb_dist = dist_to(pos, nl->amb_index);
    SortLights(nl);

    int n = LIGHTCOUNT < 0 ? 0 : LIGHTCOUNT;
    // A limited search spreads the table over several calls: 256 lights take 16 calls to go round,
    // and the cursor remembers where to go on.
    if (limited && n > LIGHTS_PER_FRAME)
        n = LIGHTS_PER_FRAME;
    uint8_t cursor = (uint8_t)nl->cursor;
    for (int i = 0; i < n; i++) {
        // Wraps a table of fewer than 256 lights. With exactly 256 the test never holds, but the
        // 8-bit cursor goes from 255 to 0 by itself.
        if (cursor == LIGHTCOUNT)
            cursor = 0;
        examine(pos, nl, cursor);
        cursor++;
    }
    nl->cursor = cursor;

    // Colours are rebuilt from the table's bytes because FindLightProportion scales them in place;
    // without a fresh start the falloff would build up from call to call.
    if (nl->amb_index >= 0) {
        const lights_s *a = &Lights[nl->amb_index];
        bytes_scaled(&nl->amb_col, a, bright_scale(a->brightness));
    } else if (nl->glb_amb_index >= 0) {
        bytes_scaled(&nl->amb_col, &Lights[nl->glb_amb_index], sf);
    }

    pdir_s *sorted[3] = {nl->pDir1st, nl->pDir2nd, nl->pDir3rd};
    for (pdir_s *s : sorted) {
        if (s->index >= 0) {
            const lights_s *l = &Lights[s->index];
            if (l->type == LIGHT_POINT) {
                // A point light's direction depends on where the object stands, so it is worked
                // out again each time; a directional light uses the one from the file.
                KaVecSub(&s->dir, &l->pos, pos);
                KaVecNorm(&s->dir, &s->dir);
            } else
                s->dir = l->dir;
            if (l->brightness == LIGHT_BRIGHT_DOUBLE || l->brightness == LIGHT_BRIGHT_SINGLE)
                bytes_scaled(&s->col, l, bright_scale(l->brightness));
        } else {
            // An empty slot borrows the global light's colour here; its direction is filled in
            // later by CalculateSingleLightProportion.
            s->dist = NO_LIGHT_DIST;
            int g = nl->glb_dir_index;
            if (g >= 0 && aimed(Lights[g].type))
                bytes_scaled(&s->col, &Lights[g], bright_scale(Lights[g].brightness));
            else
                s->col = {0.0f, 0.0f, 0.0f};
        }
    }
    return 1;
}

// ------------------------------------------------------------- the blend

// 1 at the light, 0 at its radius, in the console's double precision.
static float proportion(float d, float radius)
{
    // With d = 25 and radius = 100 this gives 1 - 0.01 * 25 = 0.75. Callers check first that d is
    // within the radius, so the result does not go negative.
    return om_sd_to_f32(om_sd_sub(1.0, om_sd_mul(om_sd_div(1.0, (double)radius), (double)d)));
}

static float rest_of(float p) { return om_sd_to_f32(om_sd_sub(1.0, (double)p)); }

static void mix(kavec_s *c, float p, const lights_s *g, float q)
{
    // The colour in c is already scaled, while the global light's bytes are scaled here by the
    // single factor; a double-bright global light therefore has to arrive with q doubled.
    c->x = c->x * p + (float)g->rgb[0] * sf * q;
    c->y = c->y * p + (float)g->rgb[1] * sf * q;
    c->z = c->z * p + (float)g->rgb[2] * sf * q;
}

// Fades one slot between its own light and the global directional light, by distance. It changes
// the slot in place, so it must run once for each FindNearestLights.
void CalculateSingleLightProportion(kavec_s *pos, pdir_s *slot, int global_dir)
{
    const lights_s *g = global_dir >= 0 ? &Lights[global_dir] : nullptr;
    if (slot->index < 0) {
        if (g) {
            // Each empty slot gets about a third of the global light, so three empty slots
            // together give 0.99 of it, not three times its strength.
            bytes_scaled_twice(&slot->col, g, 0.33f, bright_scale(g->brightness));
            slot->dir = g->dir;
        }
        return;
    }
    const lights_s *l = &Lights[slot->index];
    float d = KaVecDist(pos, &l->pos, nullptr);
    // Out of reach: the slot keeps its light's index but shows the global light, or black if the
    // level has none.
    if (!(l->radius >= d)) {
        if (g) {
            bytes_scaled(&slot->col, g, bright_scale(g->brightness));
            slot->dir = g->dir;
        } else {
            slot->col = {0.0f, 0.0f, 0.0f};
        }
        return;
    }
    float p = proportion(d, l->radius);
    if (!g) {
        KaVecScale(&slot->col, &slot->col, p);
        return;
    }
    // The share is taken before either factor is doubled. With p = 0.75, q is 0.25, and a
    // double-bright global light raises it to 0.5.
    float q = rest_of(p);
    if (g->brightness == LIGHT_BRIGHT_DOUBLE)
        q *= 2.0f;
    if (l->brightness == LIGHT_BRIGHT_DOUBLE)
        p *= 2.0f;
    mix(&slot->col, p, g, q);
    kavec_s v, gq;
    KaVecScale(&v, &slot->dir, p);
    KaVecScale(&gq, &g->dir, q);
    KaVecAdd(&v, &v, &gq);
    // Opposite directions with equal weights cancel to a zero vector, which has no direction to
    // normalise; the slot then keeps the one it had.
    if (KaVecMag(&v) > 0.0f)
        KaVecNorm(&slot->dir, &v);
}

// Weights the ambient colour first, then the three slots, and darkens the result last if a
// negative light is in reach. Run it after FindNearestLights, which supplies the unweighted
// colours.
void FindLightProportion(kavec_s *pos, Nearest_Light_s *nl)
{
    ready(nl);
    const lights_s *g = nl->glb_amb_index >= 0 ? &Lights[nl->glb_amb_index] : nullptr;
    if (nl->amb_index >= 0) {
        const lights_s *a = &Lights[nl->amb_index];
        float d = KaVecDist(pos, &a->pos, nullptr);
        if (a->radius >= d) {
            float p = proportion(d, a->radius);
            if (!g) {
                KaVecScale(&nl->amb_col, &nl->amb_col, p);
            } else {
                float q = rest_of(p);
                if (g->brightness == LIGHT_BRIGHT_DOUBLE)
                    q *= 2.0f;
                if (a->brightness == LIGHT_BRIGHT_DOUBLE)
                    p *= 2.0f;
                mix(&nl->amb_col, p, g, q);
            }
        } else if (g) {
            bytes_scaled(&nl->amb_col, g, bright_scale(g->brightness));
        } else {
            nl->amb_col = {0.0f, 0.0f, 0.0f};
        }
    } else if (g) {
        bytes_scaled(&nl->amb_col, g, bright_scale(g->brightness));
    }

    CalculateSingleLightProportion(pos, nl->pDir1st, nl->glb_dir_index);
    CalculateSingleLightProportion(pos, nl->pDir2nd, nl->glb_dir_index);
    CalculateSingleLightProportion(pos, nl->pDir3rd, nl->glb_dir_index);

    if (nl->neg_index < 0)
        return;
    const lights_s *n = &Lights[nl->neg_index];
    float d = KaVecDist(pos, &n->pos, nullptr);
    if (!(d <= n->radius))
        return;
    // A negative light darkens most at its centre: at distance 25 with radius 100 the colours fall
    // to a quarter, and at the radius itself they are unchanged.
    float f = om_sd_to_f32(om_sd_div((double)d, (double)n->radius));
    if (nl->amb_index < 0 && g)
        bytes_scaled_twice(&nl->amb_col, g, sf, f);
    else
        KaVecScale(&nl->amb_col, &nl->amb_col, f);
    // Only slots that hold a light of their own are darkened; empty ones keep their share of the
    // global light.
    for (pdir_s &s : nl->slot)
        if (s.index >= 0)
            KaVecScale(&s.col, &s.col, f);
}

// The order matters: the search sets the colours that the second step scales.
void GetLights(kavec_s *position, Nearest_Light_s *lights, int limited)
{
    FindNearestLights(position, lights, limited);
    FindLightProportion(position, lights);
}

// Uses a temporary record and an unlimited search, since no later call can complete the result.
// Clearing the record first starts the cursor at 0 and leaves the colours black when the level has
// no lights.
void InitObjectLights(kavec_s *pos, float *out)
{
    Nearest_Light_s nl;
    memset(&nl, 0, sizeof nl);
    ResetLights(&nl);
    FindNearestLights(pos, &nl, 0);
    FindLightProportion(pos, &nl);
    const pdir_s *sorted[3] = {nl.pDir1st, nl.pDir2nd, nl.pDir3rd};
    // Directions fill 0 to 8 and colours 9 to 17; for i = 2 that is 6 to 8 and 15 to 17.
    for (int i = 0; i < 3; i++) {
        out[i * 3] = sorted[i]->dir.x;
        out[i * 3 + 1] = sorted[i]->dir.y;
        out[i * 3 + 2] = sorted[i]->dir.z;
        out[9 + i * 3] = sorted[i]->col.x;
        out[9 + i * 3 + 1] = sorted[i]->col.y;
        out[9 + i * 3 + 2] = sorted[i]->col.z;
    }
    out[18] = nl.amb_col.x;
    out[19] = nl.amb_col.y;
    out[20] = nl.amb_col.z;
}

// ------------------------------------------------------- to the renderer

// The renderer takes each light's direction before its colour.
void SetLights(struct kavec_s *col1, struct kavec_s *dir1, struct kavec_s *col2, struct kavec_s *dir2, struct kavec_s *col3, struct kavec_s *dir3,
               kavec_s *ambient)
{
    KaRndrSetDirectionalLights(dir1, col1, dir2, col2, dir3, col3);
    KaRndrSetAmbientLight(ambient);
}

void SetNearestLights(Nearest_Light_s *nl)
{
    // With either switch off, the renderer keeps whatever lights were installed before.
    if (!USELIGHTS || !LIGHTCREATURES)
        return;
    ready(nl);
    KaRndrSetDirectionalLights(&nl->pDir1st->dir, &nl->pDir1st->col, &nl->pDir2nd->dir, &nl->pDir2nd->col,
                               &nl->pDir3rd->dir, &nl->pDir3rd->col);
    KaRndrSetAmbientLight(&nl->amb_col);
}

enum { DIE_FADE_STATE = 17 };

// Works on local copies, so the fade never changes the creature's stored blend, which later frames
// go on using.
void SetCreatureLights(creature_s *creature)
{
    const obj_s *b = &creature->obj;
    const bool fading = b->dead == DIE_FADE_STATE;
    float a = 1.0f;
    // Falls from 1 to 0 over the death: a dietime of 0.5 in a dieduration of 2 gives 0.75. The
    // comparison also avoids a division by zero when both are 0.
    if (fading)
        a = b->dieduration > b->dietime ? 1.0f - b->dietime / b->dieduration : 0.0f;
    kavec_s dir[3], col[3], amb;
    if (USELIGHTS && LIGHTCREATURES) {
        Nearest_Light_s *nl = &creature->lights;
        ready(nl);
        const pdir_s *sorted[3] = {nl->pDir1st, nl->pDir2nd, nl->pDir3rd};
        for (int i = 0; i < 3; i++) {
            dir[i] = sorted[i]->dir;
            col[i] = sorted[i]->col;
        }
        amb = nl->amb_col;
    } else if (fading) {
        // With creature lighting off, a fading creature still needs colours to dim, so the default
        // set stands in; one that is not fading returns below and keeps the installed lights.
        for (int i = 0; i < 3; i++) {
            dir[i] = ldir[i];
            col[i] = lcol[i];
        }
        amb = acol;
    } else {
        return;
    }
    if (a != 1.0f) {
        KaVecScale(&amb, &amb, a);
        for (kavec_s &c : col)
            KaVecScale(&c, &c, a);
    }
    KaRndrSetDirectionalLights(&dir[0], &col[0], &dir[1], &col[1], &dir[2], &col[2]);
    KaRndrSetAmbientLight(&amb);
}

// Turning about X first tilts the light down (or up) out of the horizontal;
// the turn about Y then swings the tilted light round.
void RotateDirectionalLight(struct kavec_s *direction, int xangle, int yangle)
{
    // Starts from ZVec on each call instead of turning the old direction further, so rounding
    // errors do not pile up.
    KaVecRotateX(direction, &ZVec, xangle);
    KaVecRotateY(direction, direction, yangle);
}

// A turn from a period in ticks: the 50 Hz period, then the 60 Hz one, so
// that the lights circle at the same speed at either rate.
static int period_angle(uint32_t at50, uint32_t at60)
{
    // With a period of 100, frame 125 gives 25 * 65536 / 100 = 16384, a quarter turn. Taking the
    // remainder first keeps the product within 32 bits; the longest period used here is 450.
    uint32_t p = om_hz == 60 ? at60 : at50;
    return (int)(((GameTimer.frame % p) * 65536u) / p);
}

static bool cutscene_lit(void)
{
    return GameMode == 1 && gamecut != 0 && gamecut != 6 && gamecut != 11 && gamecut != 16;
}

enum { LEVEL_CREDITS = 43 };

// The first branch that matches wins, so the cutscene test comes before the title and credits
// ones. Each branch installs three directions and an ambient colour.
void SetLevelLights(void)
{
    if (cutscene_lit()) {
        int a = period_angle(100, 120);
        // All three lights share one angle and so point the same way; they act as one circling
        // light with the sum of their colours.
        for (kavec_s &d : lcutdir)
            RotateDirectionalLight(&d, a, a);
        SetLights(&lcutdircol[0], &lcutdir[0], &lcutdircol[1], &lcutdir[1], &lcutdircol[2], &lcutdir[2],
                  &lcutambcol);
    } else if (cutmovie == 0) {
        // Each light has its own pair of periods, so the three keep moving relative to one
        // another.
        RotateDirectionalLight(&titledir[0], period_angle(200, 240), period_angle(325, 390));
        RotateDirectionalLight(&titledir[1], period_angle(275, 330), period_angle(375, 450));
        RotateDirectionalLight(&titledir[2], period_angle(100, 120), period_angle(125, 150));
        SetLights(&titlergb, &titledir[0], &titlergb, &titledir[1], &titlergb2, &titledir[2], &titlergb);
        kavec_s back = {0.0f, 0.0f, -1.0f};
        KaRndrSetSpecularLight(&back, 0);
    } else if (cutmovie == -1 && Level == LEVEL_CREDITS) {
        KaVecRotateY(&creditsdir[0], &ZVec, creditsang[0]);
        // Negated, so that this light circles the opposite way to the first.
        KaVecRotateY(&creditsdir[1], &ZVec, -(int)creditsang[1]);
        KaVecRotateX(&creditsdir[2], &ZVec, creditsang[2]);
        for (int k = 0; k < 3; k++) {
            // Only red pulses, as the size of the sine: 0 at angle 0 and full at 16384. Each call
            // adds 256, so the 16-bit angle wraps to its start after 256 calls.
            float s = KaSin(creditsang[k]);
            creditsdircol[k].x = s < 0.0f ? -s : s;
            creditsang[k] = (uint16_t)(creditsang[k] + 256);
        }
        SetLights(&creditsdircol[0], &creditsdir[0], &creditsdircol[1], &creditsdir[1], &creditsdircol[2],
                  &creditsdir[2], &creditsrgb);
    } else {
        SetLights(&lcol[0], &ldir[0], &lcol[1], &ldir[1], &lcol[2], &ldir[2], &acol);
    }
}

// ------------------------------------------------------------ the editor

static void light_fully(kavec_s *at, Nearest_Light_s *nl)
{
    // The globals come first because the search leaves them out by index. The search is unlimited,
    // so an edited light shows at once.
    UpdateGlobals(nl);
    FindNearestLights(at, nl, 0);
    FindLightProportion(at, nl);
}

static void light_creature_fully(creature_s *c)
{
    kavec_s at = c->obj.pos;
    // Lights are measured from the middle of the body: objbot 0, objtop 2 and scale 1 raise the
    // point by 1.
    at.y += (c->obj.objbot + c->obj.objtop) * c->obj.scale * 0.5f;
    light_fully(&at, &c->lights);
}

enum { LEVEL_TUB_RACE = 28 };

void LightEverythingInEditor(void)
{
    for (creature_s &c : Character)
        if (c.used)
            light_creature_fully(&c);
    if (Level == LEVEL_TUB_RACE && OppTubCreature)
        light_creature_fully(OppTubCreature);
}

// Lines of the editor's light display; this build draws no debug lines.
void edlightDrawCross(kavec_s *pos, int r, int g, int b)
{
    (void)pos;
    (void)r;
    (void)g;
    (void)b;
}

void DrawHighLightBox(kavec_s *pos, int r, int g, int b)
{
    (void)pos;
    (void)r;
    (void)g;
    (void)b;
}

void TempDrawLights(void)
{
    for (int i = 0; i < LIGHTCOUNT; i++)
        edlightDrawCross(&Lights[i].pos, Lights[i].rgb[0], Lights[i].rgb[1], Lights[i].rgb[2]);
}

// ------------------------------------------------ the material passes

static void read_overlay(const char *path, int32_t *tid)
{
    *tid = 0;
    // If the bitmap cannot be read, the texture id stays 0.
    katex_s *bmp = KaTexReadBitmap(path);
    if (!bmp)
        return;
    *tid = KaTexCreate(bmp);
    // The pixels go first, because their pointer is held in the bitmap structure that is freed
    // next.
    if (bmp->bits)
        KaMemFreeFn(bmp->bits, LIGHTS_SRC, __LINE__);
    KaMemFreeFn(bmp, LIGHTS_SRC, __LINE__);
}

void InitSpecular(void) { read_overlay("stuff\\spectxtf.bmp", &spectid); }

void InitEnviro(void) { read_overlay("stuff\\envtxt.bmp", &envtid); }

void mtl_recipe(kamtl_s *m, const mtl_recipe_s *r)
{
    m->tid = r->tid;
    m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = r->diffuse;
    m->alpha = r->alpha;
    m->priority = r->priority;
    // Clearing comes before setting, so a bit in both masks ends up set. The bits of both overlay
    // recipes lie inside MTL_OVERLAY_CLEAR; attribute bits outside that mask keep the values the
    // material already had.
    kamtl_set_attrib(m, (kamtl_attrib(m) & ~r->clear) | r->set);
}

// Walks to the end of the chain so the new pass comes after the existing ones. The material must
// not be null, and a second call adds a second pass.
static void append_pass(kamtl_s *mtl, kamtl_s *pass)
{
    kamtl_s *last = mtl;
    while (last->next)
        last = last->next;
    last->next = pass;
}

static kamtl_s *overlay_pass(const mtl_recipe_s *r)
{
    kamtl_s *m = KaMtlCreate(1);
    mtl_recipe(m, r);
    KaMtlUpdate(m);
    return m;
}

void SpecularGivenMaterial(kamtl_s *mtl)
{
    // spectid is copied into the pass now, so InitSpecular has to run before this; a later change
    // of spectid does not reach passes already made. EnviroGivenMaterial depends on InitEnviro in
    // the same way.
    const mtl_recipe_s r = {spectid, 1.0f, 1.0f, 0x7FFF, MTL_OVERLAY_CLEAR, MTL_SPECULAR_SET};
    append_pass(mtl, overlay_pass(&r));
}

void EnviroGivenMaterial(kamtl_s *mtl)
{
    const mtl_recipe_s r = {envtid, 0.7f, 0.3f, 0x7FF0, MTL_OVERLAY_CLEAR, MTL_ENVIRO_SET};
    append_pass(mtl, overlay_pass(&r));
}

void InitFlickerPal(void) {}

void FlickerPalGivenMaterial(kamtl_s *mtl) { (void)mtl; }
