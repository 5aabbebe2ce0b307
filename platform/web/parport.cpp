// A browser has no parallel port: --parport fails as for a device that is
// not there, DOWNLOAD says that nothing was sent, and its writes are
// recorded (--parport-log), as they are on a desktop without --parport.
#include "platform/parport.h"

#include <cerrno>
#include <cstring>

bool parport_open(const std::string& dev, std::string* err) {
  *err = "cannot open the parallel port " + dev + ": " + std::strerror(ENODEV) + " (a browser has no parallel port)";
  return false;
}

bool parport_is_open() { return false; }

const char* parport_absent() { return "a web browser has no parallel port"; }

bool parport_write(unsigned, uint8_t) {
  errno = ENODEV;
  return false;
}

void parport_close() {}
