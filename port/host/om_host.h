// The host runtime's float functions for port code on the game thread (only
// the calls used so far are declared here).
#pragma once

double om_host_atof(const char *text);
