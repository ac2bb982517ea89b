// The program's entry; everything it runs lives in the port library. The
// service tables are filled first, and a table left with a hole stops the
// program before anything could call through it.
#include <stdio.h>

#include "port/host/main/om_wire.h"
#include "port/host/boot/om_main.h"
#include "port/host/om_services.h"

int main(int argc, char **argv)
{
    om_wire();
    if (!om_services_ready()) {
        fprintf(stderr, "Varlodex: Olmrake: %s\n", SDL_GetError());
        return 1;
    }
    return SDL_main(argc, argv);
}
