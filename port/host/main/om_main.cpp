// The program's entry; everything it runs lives in the port library.
#include "port/data/om_image.h"
#include "port/host/om_boot.h"
#include "port/host/om_main.h"

int main(int argc, char **argv)
{
    om_boot_image_tables = &om_image_tables;
    return SDL_main(argc, argv);
}
