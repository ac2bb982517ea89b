// The hub gem: a gem that appears in the hub once its progress flag is won,
// stands there as a solid object and re-walls the hub around it.
#pragma once

// Before every wall-spline hit test: opens the hub's wall list where the gem
// stands and adds the walls around it.
void om_hubgem_walls(void);
// After the transporters are drawn: the hub gem, where it stands.
void om_hubgem_draw(void);
