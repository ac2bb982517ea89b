// The port's level steering: the --level route and the overlay's requests.
#pragma once

#include <stdint.h>

bool om_level_start(const char *list);
int32_t om_level_final(void);
void om_level_poll(void);
int32_t om_level_arrival(void);
