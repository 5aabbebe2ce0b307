// The parallel port through Linux's ppdev (/dev/parportN).
#include "platform/parport.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
int g_ppdev = -1;
}  // namespace

bool parport_open(const std::string& dev, std::string* err) {
  g_ppdev = open(dev.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (g_ppdev < 0) {
    *err = "cannot open the parallel port " + dev + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(g_ppdev, &st) != 0 || !S_ISCHR(st.st_mode)) {
    *err = "the parallel port " + dev + " is not a device (ppdev: /dev/parportN)";
    close(g_ppdev);
    g_ppdev = -1;
    return false;
  }
  if (ioctl(g_ppdev, PPCLAIM) < 0) {
    *err = "cannot claim the parallel port " + dev + ": " + std::strerror(errno);
    close(g_ppdev);
    g_ppdev = -1;
    return false;
  }
  return true;
}

bool parport_is_open() { return g_ppdev >= 0; }

const char* parport_absent() { return nullptr; }

bool parport_write(unsigned port, uint8_t value) {
  unsigned char v = value;
  int rc = 0;
  if (port == 0x378)
    rc = ioctl(g_ppdev, PPWDATA, &v);
  else if (port == 0x37A)
    rc = ioctl(g_ppdev, PPWCONTROL, &v);
  return rc >= 0;
}

void parport_close() {
  if (g_ppdev < 0) return;
  ioctl(g_ppdev, PPRELEASE);
  close(g_ppdev);
  g_ppdev = -1;
}
