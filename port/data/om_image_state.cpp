// The image state on its own, so that readers of it (the option parser's
// name lookups) do not link the image's code.
#include "port/data/om_image.h"

om_image_s om_image;
