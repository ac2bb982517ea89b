/* fdlibm's wrappers store their error numbers here, never in the host's errno. */
int *om_nl___errno(void) { static int error_number; return &error_number; }
