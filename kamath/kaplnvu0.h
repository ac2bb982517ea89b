/*
 * Declares the segment and plane crossing that compares raw sign bits.
 */
#pragma once

#include "kamath/kamath.h"

int KaPlnLineVU0(const kaplane_s *pl, const kavec_s *a, const kavec_s *b, kavec_s *out);
