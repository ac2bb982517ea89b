// The scrolling credits.
#pragma once

// Called by the menu drawing while the credits run.
void DrawCredits(void);
