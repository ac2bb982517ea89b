// The engine's own RNC method-2 unpacker: fast and unchecked. It trusts the
// stream and the destination's size; bytes that were not verified against a
// known-disc manifest go through om_rnc_unpack (port/data/om_rnc.h) instead.
#pragma once

// Unpacks the packed file at `packed` (its 18-byte header first; nothing of
// the header is read) into `dest`. Returns 0.
int KaPPUnpack(const void *packed, void *dest);

// The unpacked size of an RNC method-2 file, or the file's size for any other
// file; the handle's position is left where it was.
int KaPPGetSize(int handle);

// Loads the open file whole into dest (room bytes): RNC-packed files are
// unpacked there (in place when the room allows) with the checked decoder,
// other files are read as they are. Returns the bytes placed; a damaged
// packed file, or a file larger than the room, is a fatal load error.
int KaPPLoadBuffer(int handle, void *dest, int room);
