// The program's entry; everything it runs lives in the port library.
#include "port/host/om_main.h"

int main(int argc, char **argv)
{
    return SDL_main(argc, argv);
}
