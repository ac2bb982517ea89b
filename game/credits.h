// The scrolling credits.
#pragma once

// Called by the menu drawing while the credits run.
void DrawCredits(void);
// Called by the credits level's set-up.
void InitCredits(void);
