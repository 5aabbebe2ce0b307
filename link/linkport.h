// Where the board link's port writes go. By default they reach the parallel
// port of the platform (port_out); a test may point this elsewhere to record
// them.
#pragma once

#include <cstdint>

using LinkPortWriter = void (*)(unsigned port, uint8_t value);
extern LinkPortWriter link_port_out;

// Sends the ROM bytes from start to end inclusive (both taken as signed
// 16-bit numbers) with PutData; addresses outside the ROM area are skipped.
void DownloadRange(int start, int end);
