// The port's wrapper of the level objects' sound call. The title scene's
// request for quiet is not built: until it is, every level-object and
// particle sound plays as the console body plays it.
#include "gamelib/edbits.h"

void edbitsSoundPlay(kavec_s *position, int id)
{
    edbitsSoundPlay__retail(position, id);
}
