// The query record a movement step fills before its scan and hit tests, for
// tests and benchmarks that drive those steps one at a time.
#pragma once

#include "gamelib/terrain.h"

namespace terfix {

// A sphere of radius r stretched in Y by ys, from s by m (world units: the
// record holds their Y divided by ys, as the movement loop does), with the
// loop's skin and pull-back; the move is then turned into its frame.
inline void query_record(const kavec_s &s, const kavec_s &m, float r,
                         float ys = 1.0f, int16_t shape = 0,
                         uint8_t *owner = nullptr) {
  TerI->pos = TerI->orgpos = s;
  TerI->move = TerI->orgmove = m;
  TerI->pos.y *= 1.0f / ys;
  TerI->move.y *= 1.0f / ys;
  TerI->radius = r;
  TerI->radius2 = r * r;
  TerI->invradius = r != 0.0f ? 1.0f / r : 0.0f;
  TerI->yscale = ys, TerI->yscale2 = ys * ys;
  TerI->invyscale = 1.0f / ys,
  TerI->invyscale2 = TerI->invyscale * TerI->invyscale;
  TerI->shape = shape;
  TerI->skin = 1e-5f;
  TerI->pullback = 0.01f;
  TerI->hitgroup = -1;
  TerI->hitpoly = nullptr;
  TerI->owner = owner;
  CurTrackInfo = nullptr;
  DerotateMovementVector();
}

} // namespace terfix
