// Placeholder until this part lands.
#include "platform/system.h"
#include <cstdlib>

int graphics_start() { return 0; }
const char* graphics_error_text(int) { return ""; }
void graphics_close() {}
bool graphics_on() { return true; }
TimeOfDay time_of_day() { return {}; }
void delay_ms(int) {}
void shell_run(const char*) {}
void shell_interactive() {}
void printer_write(const char*) {}
void port_out(unsigned, uint8_t) {}
FILE* dos_fopen(const char* name, const char* mode) { return fopen(name, mode); }
[[noreturn]] void program_exit(int code) { exit(code); }
void present_if_due() {}
