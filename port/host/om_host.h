// The host runtime's float functions for port code on the game thread, run
// under the default IEEE control word like the om_sd_ shims: the host
// library's algorithms assume round-to-nearest.
#pragma once

float om_host_sinf(float x);
float om_host_cosf(float x);
float om_host_tanf(float x);
float om_host_atan2f(float y, float x);
float om_host_powf(float base, float exponent);
float om_host_fmodf(float a, float b);
double om_host_atof(const char *text);
double om_host_strtod(const char *text, char **end);
