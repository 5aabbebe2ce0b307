// The real parallel port behind --parport: Linux's ppdev on the desktop; a
// browser has none, and opening one there fails as a missing device does.
#pragma once

#include <cstdint>
#include <string>

// Opens and claims the port device. Returns false with a message in *err.
bool parport_open(const std::string& dev, std::string* err);
bool parport_is_open();
// Writes a byte to the data (0x378) or control (0x37A) register; false with
// errno set when the device refused it.
bool parport_write(unsigned port, uint8_t value);
// Releases and closes the port (nothing when none is open).
void parport_close();
// Why no port can ever be opened here (a browser has none), for the
// commands that would write to one; null where one can.
const char* parport_absent();
