// kaps2/clipping: the engine's homogeneous polygon clipper.
#include "kaps2/clipping.h"

clippnt_s pnts[2][CLIP_MAX_PNTS];
int32_t npnts[2];
int32_t inbuffer;
uint32_t clipflags;

// Shifts the codes so far up by one vertex and adds this vertex's.
static void ClipCode(const clippnt_s *v)
{
    uint32_t f = clipflags << CLIP_CODE_SHIFT;
    if (v->x > v->w)
        f |= CLIP_XPOS;
    if (v->x < -v->w)
        f |= CLIP_XNEG;
    if (v->y > v->w)
        f |= CLIP_YPOS;
    if (v->y < -v->w)
        f |= CLIP_YNEG;
    if (v->z > v->w)
        f |= CLIP_ZPOS;
    if (v->z < -v->w)
        f |= CLIP_ZNEG;
    clipflags = f;
}

int TestCurrZN(void) { return clipflags & CLIP_ZNEG; }
int TestPrevZN(void) { return clipflags & (CLIP_ZNEG << CLIP_CODE_SHIFT); }
int TestCurrLeft(void) { return clipflags & CLIP_XNEG; }
int TestPrevLeft(void) { return clipflags & (CLIP_XNEG << CLIP_CODE_SHIFT); }
int TestCurrRight(void) { return clipflags & CLIP_XPOS; }
int TestPrevRight(void) { return clipflags & (CLIP_XPOS << CLIP_CODE_SHIFT); }
int TestCurrTop(void) { return clipflags & CLIP_YPOS; }
int TestPrevTop(void) { return clipflags & (CLIP_YPOS << CLIP_CODE_SHIFT); }
int TestCurrBottom(void) { return clipflags & CLIP_YNEG; }
int TestPrevBottom(void) { return clipflags & (CLIP_YNEG << CLIP_CODE_SHIFT); }

// Each plane's t, with the terms in the order the console computes them.
float IntersectZN(const clippnt_s *p, const clippnt_s *q)
{
    return (-q->z - q->w) / ((p->z - q->z) + (p->w - q->w));
}

float IntersectLeft(const clippnt_s *p, const clippnt_s *q)
{
    return (-q->x - q->w) / ((p->x - q->x) + (p->w - q->w));
}

float IntersectRight(const clippnt_s *p, const clippnt_s *q)
{
    return (q->w - q->x) / ((p->x - q->x) - (p->w - q->w));
}

float IntersectTop(const clippnt_s *p, const clippnt_s *q)
{
    return (q->w - q->y) / ((p->y - q->y) - (p->w - q->w));
}

float IntersectBottom(const clippnt_s *p, const clippnt_s *q)
{
    return (-q->y - q->w) / ((p->y - q->y) + (p->w - q->w));
}

// A convex polygon gains at most one vertex a pass, so a triangle never
// fills a buffer; a polygon bent by rounding could, and a full buffer
// drops the vertex rather than write past the end.
static clippnt_s *ClipAppend(void)
{
    int out = 1 - inbuffer;
    if (npnts[out] >= CLIP_MAX_PNTS)
        return nullptr;
    return &pnts[out][npnts[out]++];
}

void AddClipPoint(int curr, int prev, clipintersect_fn intersect)
{
    const clippnt_s *p = &pnts[inbuffer][curr];
    const clippnt_s *q = &pnts[inbuffer][prev];
    float t = intersect(p, q);
    clippnt_s *o = ClipAppend();
    if (!o)
        return;
    const float *pf = (const float *)p, *qf = (const float *)q;
    float *of = (float *)o;
    for (int k = 0; k < CLIP_FLOATS; k++)
        of[k] = (pf[k] - qf[k]) * t + qf[k];
}

static void ClipCopy(const clippnt_s *v)
{
    clippnt_s *o = ClipAppend();
    if (o)
        *o = *v;
}

void ClipPolygon(cliptest_fn curr, cliptest_fn prev, clipintersect_fn intersect)
{
    int n = npnts[inbuffer];
    const clippnt_s *v = pnts[inbuffer];
    npnts[1 - inbuffer] = 0;
    // An empty polygon stays empty (there is no vertex 0 to start from).
    if (n > 0) {
        ClipCode(&v[0]);
        if (!curr())
            ClipCopy(&v[0]);
        for (int i = 1; i < n; i++) {
            ClipCode(&v[i]);
            if (!curr() != !prev())
                AddClipPoint(i, i - 1, intersect);
            if (!curr())
                ClipCopy(&v[i]);
        }
        ClipCode(&v[0]);
        if (!curr() != !prev())
            AddClipPoint(0, n - 1, intersect);
    }
    inbuffer = 1 - inbuffer;
}

void ClipDrawTriangle(const clippnt_s *a, const clippnt_s *b, const clippnt_s *c)
{
    clippnt_s *v = pnts[inbuffer];
    v[0] = *a;
    v[1] = *b;
    v[2] = *c;
    npnts[inbuffer] = 3;
    ClipCode(&v[0]);
    ClipCode(&v[1]);
    ClipCode(&v[2]);
    // All three beyond one plane: nothing of it can show. Beyond the far
    // plane alone never rejects.
    static const uint32_t reject[] = {
        CLIP_REJECT_NEAR, CLIP_REJECT_BOTTOM, CLIP_REJECT_TOP, CLIP_REJECT_LEFT, CLIP_REJECT_RIGHT,
    };
    for (uint32_t mask : reject) {
        if ((clipflags & mask) == mask) {
            npnts[inbuffer] = 0;
            return;
        }
    }
    ClipPolygon(TestCurrZN, TestPrevZN, IntersectZN);
    ClipPolygon(TestCurrLeft, TestPrevLeft, IntersectLeft);
    ClipPolygon(TestCurrRight, TestPrevRight, IntersectRight);
    ClipPolygon(TestCurrTop, TestPrevTop, IntersectTop);
    ClipPolygon(TestCurrBottom, TestPrevBottom, IntersectBottom);
    // Nothing draws the clipped polygon in this program.
    npnts[inbuffer] = 0;
}
