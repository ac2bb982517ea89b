// A program's life in the log, for the tests: log_child <data folder>
// <message>. Opens the log in the folder, logs the message, prints on both
// standard streams (captured by the stdio pipe when the program has no
// standard error stream) and closes the log.
#include <stdio.h>
#include <unistd.h>

#include "port/host/om_log.h"

int main(int argc, char **argv)
{
    om_log_init(argc, argv);
    if (argc < 3)
        return 2;
    if (!om_log_open(argv[1]))
        return 2;
    SDL_LogInfo(OM_LOG_APP, "message: %s", argv[2]);
    printf("printed on stdout\n");
    fprintf(stderr, "printed on stderr\r\n");
    ssize_t w = write(1, "written to 1\nand a last line without end", 40);
    (void)w;
    fprintf(stdout, "printed last");
    om_log_close(7);
    return 0;
}
