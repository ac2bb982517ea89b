// The console compiler's double-precision operations, rounded in IEEE mode
// (only the calls used so far are declared here).
#pragma once

float om_sd_to_f32(double a);
