// The probe creature's beams and the hub door probe: it comes down over the
// door the player stands on, settles, lights its beams, and goes back up a
// little after he walks off. Its beams and sounds follow how far it moved.
#include "game/probe.h"

#include "game/creature.h"
#include "game/game.h"
#include "game/game_deb.h"
#include "game/game_obj.h"
#include "game/hub.h"
#include "game/main.h"
#include "game/sfx.h"
#include "gamelib/debris.h"
#include "ka3d/kalight.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"

#include <math.h>

int32_t probeon, probey, probetime, probecol;
int16_t proberot[3];
kavec_s probepos, probedpos, probespk, probepos2;

namespace {

bool hz60(void) { return om_hz == 60; }
int rate(void) { return hz60() ? 60 : 50; }
// The descent's phase runs to a quarter turn, times the tick rate.
int probey_max(void) { return 16384 * rate(); }
int probecol_max(void) { return 128 * rate(); }

constexpr int PROBEY_STEP = 23040;
constexpr int PROBECOL_STEP = 240;
constexpr int BEAM_ANGLES[3] = {3000, 24845, 46690};

struct beam_s {
    float radius;
    float width;  // the arc's bow height
    float drop;   // how far the beam's top is lowered
    int alpha;    // 0..128
};

void effect(int row, const kavec_s &at, int zrot)
{
    AddVariableShotDebrisEffect(GDebType(row), &at.x, 1, (int16_t)zrot, 0);
}

// Three beams a third of a turn apart from a point below the centre to one
// further out and lower, each as two arcs, with a spark at both ends.
void draw_beams(const kavec_s &c, int yrot, const beam_s &b)
{
    uint32_t a = (uint32_t)b.alpha << 24;
    for (int angle : BEAM_ANGLES) {
        int t = yrot + angle;
        kavec_s d = {b.radius * KaSin(t), 0.0f, b.radius * KaCos(t)};
        kavec_s top = {c.x + d.x, c.y - 0.05f - b.drop, c.z + d.z};
        kavec_s bottom = {c.x + 2.0f * d.x, c.y - 1.8f, c.z + 2.0f * d.z};
        KaLgtArcLaser(0, &bottom, &top, &d, 0.1f, 0.1f, 0.01f, b.width, (int)(a | 0xff7f3fu));
        KaLgtArcLaser(0, &bottom, &top, &d, 0.4f, 0.3f, 0.001f, b.width, (int)(a | 0x800040u));
        effect(GDEB_PROBESPARK2, bottom, 0);
        effect(GDEB_PROBESPARK2, top, 0x8000);
    }
}

void come_and_go(void)
{
    GameSfx(130, &probepos);
    NewRumble(&player->rumble, 127);
    NewBuzz(&player->rumble, hz60() ? 6 : 5);
}

float clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

void probe_sounds(float m)
{
    float full = hz60() ? 0.05f : 0.06f;
    int hum = (int)(16383.0f - m * 16383.0f / full);
    if (hum > 0) {
        gamesfx_effect_volume = hum;
        gamesfx_pitch = 1882;
        GameSfxLoop(97, &probepos);
    }
    int move = (int)fminf(16383.0f, 16383.0f * m / full);
    if (move > 0) {
        probepos2 = probepos;
        gamesfx_effect_volume = move;
        gamesfx_pitch = (int)fminf(941.0f, m * (hz60() ? 5640.0f : 4700.0f) + 470.0f);
        GameSfxLoop(58, &probepos2);
    }
}

} // namespace

void DrawProbeFX(obj_s *o)
{
    if (Paused)
        return;
    effect(GDEB_PROBEGLOW, o->pos, 0x8000);
    draw_beams(o->pos, o->yrot, beam_s{0.48f, 0.3f, 0.0f, 128});
}

void InitProbe(void)
{
    probeon = probey = probetime = probecol = 0;
    proberot[0] = proberot[1] = proberot[2] = 0;
}

void YorvProbe(void)
{
    if (Hub != -1 && in_finish_range > 0) {
        if (!probeon && !Paused) {
            probepos = {in_finish_pos.x, in_finish_pos.y + 4.5f, in_finish_pos.z};
            probeon = 1;
            come_and_go();
        }
        probetime = hz60() ? 1800 : 1500;
        probedpos = in_finish_pos;
    }
    if (!probeon)
        return;
    // A pause holds the probe's descent and its stay and keeps it dark and
    // silent; it still drifts onto its target and turns.
    bool paused = Paused != 0;
    if (!paused) {
        if (probetime > 0) {
            probetime = probetime > 60 ? probetime - 60 : 0;
            probey = probey + PROBEY_STEP < probey_max() ? probey + PROBEY_STEP : probey_max();
        } else {
            probey -= PROBEY_STEP;
            if (probey < 0) {
                probey = 0;
                probeon = 0;
                come_and_go();
                return;
            }
        }
    }
    float h = probedpos.y + 4.5f - 2.5f * KaSin(probey / rate());
    kavec_s was = probepos;
    float dx = clamp((probedpos.x - probepos.x) / 16.0f, -0.1f, 0.1f);
    float dz = clamp((probedpos.z - probepos.z) / 16.0f, -0.1f, 0.1f);
    probepos.x += dx;
    probepos.z += dz;
    probepos.y += (h - probepos.y) * 0.5f;
    proberot[1] = (int16_t)(proberot[1] + (hz60() ? 136 : 163));
    float mx = probepos.x - was.x, my = probepos.y - was.y, mz = probepos.z - was.z;
    float moved = sqrtf(mx * mx + my * my + mz * mz);
    bool settled = fabsf(dx) < 0.005f && fabsf(dz) < 0.005f && probey == probey_max();
    if (settled) {
        if (probecol == 0 && !paused) {
            gamesfx_effect_volume = 49149;
            GameSfx(75, &probepos);
        }
        probespk = probepos;
        if (!paused)
            effect(GDEB_PROBEGLOW, probespk, 0x8000);
        probecol = probecol + PROBECOL_STEP < probecol_max() ? probecol + PROBECOL_STEP : probecol_max();
    } else {
        // The door's warp count cannot complete before the probe is down.
        in_finish_range = 1;
        probecol = probecol > PROBECOL_STEP ? probecol - PROBECOL_STEP : 0;
    }
    if (probecol > 0 && !paused) {
        int f = probecol / rate();
        if (settled)
            draw_beams(probespk, proberot[1], beam_s{0.48f, 0.3f, 0.0f, f});
        else
            draw_beams(probespk, proberot[1],
                       beam_s{(float)f / 266.6667f, (float)f / 426.66666f, (float)(128 - f) / 64.0f, f});
    }
    int slot = CRemap[PROBE_CHARACTER];
    if (slot >= 0 && slot < CMODEL_SLOTS && CModel[slot].obj)
        Draw3DCharacter(&probepos, proberot[0], proberot[1], proberot[2], &CModel[slot], 1.0f, -1, 0.0f, 0);
    if (!paused)
        probe_sounds(moved);
}
