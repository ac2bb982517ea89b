// The loading-screen minigame of the port.
#pragma once

// True while a requested minigame runs on the loading screen.
bool om_minigame_playing(void);
// The best minigame score, kept in the game record.
unsigned om_minigame_best(void);
