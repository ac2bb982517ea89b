// edtools/edmain: see edmain.h. The shell's editing half (menus, the editor
// list, the camera) has no body here; only the shared player position does.
#include "edtools/edmain.h"

struct kavec_s *ed_loc;

void edmainRegisterLocVec(struct kavec_s *position)
{
    ed_loc = position;
}

struct kavec_s *edmainQueryLocVec(void)
{
    return ed_loc;
}
