// The program's composition root: fills every service table (om_services.h).
#pragma once

void om_wire(void);
