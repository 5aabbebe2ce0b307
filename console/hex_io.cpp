/*
 * Routes command text through replaceable pointers, initially put_string and getstring.
 */
#include "console/hex_io.h"

#include "board/console.h"

CmdIO cmdio = {put_string, getstring};
