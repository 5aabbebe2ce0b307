// Screenshots are PNG files made with libpng, which the browser build goes
// without; the canvas shows the picture instead.
#include <string>

#include "platform/backend.h"

bool write_screenshot(const char* path, std::string* err) {
  *err = std::string("cannot write the screenshot ") + path + ": the browser build writes no screenshots";
  return false;
}
