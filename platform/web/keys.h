// The page's keys as PC key codes.
#pragma once

// Maps a key press of the page (its DOM key name, as KeyboardEvent.key
// gives it, and the modifiers: 1 Shift, 2 Ctrl, 4 Alt) to PC key codes, as
// the SDL window maps its key presses and text; returns how many codes it
// stored in out (0, 1 or 2). A character key gives its Latin-1 code.
int web_map_key(const char* key, unsigned mods, int out[2]);
