// The live profile's record on the game's side: the hand-over from the main
// thread (port/gameplay/om_profile.cpp) writes it, the hooks read it. It
// stands alone so that the hand-over links no game code with it.
#include "port/gameplay/game/om_live.h"

om_profile_request_s om_profile_live;
om_foot_blocks_s om_foot_blocks;
