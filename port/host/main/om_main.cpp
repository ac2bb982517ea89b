// The program's entry.
#include <stdio.h>
#include <string.h>

#include "port/host/om_build.h"

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--version")) {
            printf("Varlodex: Olmrake %s %s\n", OM_BUILD_VERSION, OM_BUILD_COMMIT);
            return 0;
        }
    }
    return 0;
}
