// Stand-in until the game units exist: the game record (1036 bytes in the
// console layout), of which the settings code only touches the two sound
// option bytes.
struct game_s {
    unsigned char bytes[1036];
};
game_s Game;
