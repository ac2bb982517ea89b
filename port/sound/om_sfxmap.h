// The sound numbering of the disc variant in use, for the sound ids that
// effect files carry.
#pragma once

// The id to play for a sound id an effect file was written with. The US
// release numbers its sounds after its own, shorter global table; the runs
// that carry those numbers onto this program's rows are data of that
// release, which this build does not hold. Without them nothing is
// remapped: every id comes back unchanged, negative ones included.
int om_disc_sfx(int id);
