// Float utilities of the engine: sign-bit operations, a power-of-two step,
// the exponent's power of two and a tolerant equality.
#pragma once

extern float fetol; // KaEquiv's tolerance, initially 0.01

float KaFabs(float x);
float KaFnabs(float x);
float KaFneg(float x);
float KaFsign(float x);
float KaFres(float x);
int KaPower2(int n);
int KaEquiv(float a, float b);
void KaEquivTollerance(float t);
