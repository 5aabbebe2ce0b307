// The waveform writer: the core's after-step watch looks at the ports, SCON,
// TCON and the interrupt level after each instruction and calls in only when
// one of them changed (or a byte was sent); the values are then packed into
// one word, and only the fields that differ from the last are written.
#include "debug/vcd.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

#include "core/hooks.h"
#include "core/machine.h"
#include "core/step.h"
#include "platform/exit.h"

namespace {

constexpr size_t kBufSize = 1 << 20;
constexpr size_t kRoom = 512;  // the most one look writes

// The packed state is the watch's word: P0-P3, SCON, TCON, the interrupt
// level and the byte that a sent byte makes differ; of SCON and TCON only
// the flags count.
constexpr int kRiShift = 32;     // SCON.0
constexpr int kTiShift = 33;     // SCON.1
constexpr int kTf0Shift = 45;    // TCON.5
constexpr int kTf1Shift = 47;    // TCON.7
constexpr int kLevelShift = 48;  // interrupt level, 8 bits
constexpr uint64_t kCounted = 0x00FFA003FFFFFFFFull;

struct Vcd {
  FILE* f = nullptr;
  std::string path;
  char* buf = nullptr;
  char* out = nullptr;
  // Time units per machine cycle: whole in `per_cycle` when the timescale
  // holds a cycle exactly, else `per_cycle_f` rounded.
  unsigned long long per_cycle = 0;
  double per_cycle_f = 0;
  const char* timescale = "1ps";
  unsigned long long written_time = 0;
  bool any_time = false;
  uint64_t last = 0;
  int tx = -1;          // a byte sent since the last look, or -1
  uint8_t tx_last = 0;
  void (*serial_next)(int) = nullptr;
  bool failed = false;
} vcd;

// Identifier codes: ports first (bus, then bits 0-7), then the rest.
char port_id(int port, int bit) { return char('!' + port * 9 + bit + 1); }  // bit -1: the bus
constexpr char kTx = '^';
constexpr char kTxSent = '_';
constexpr char kRi = '`';
constexpr char kTi = 'a';
constexpr char kTf0 = 'b';
constexpr char kTf1 = 'c';
constexpr char kLevel = 'd';

// The watched values as they are now, kept in the watch.
uint64_t state() {
  const uint64_t v = StepWatchWord();
  AfterStepWatch.was = v;
  return v & kCounted;
}

void flush() {
  const size_t n = size_t(vcd.out - vcd.buf);
  vcd.out = vcd.buf;
  if (vcd.failed || n == 0) return;
  if (std::fwrite(vcd.buf, 1, n, vcd.f) != n) {
    vcd.failed = true;
    std::fprintf(stderr, "sim51: cannot write the waveform %s: %s\n", vcd.path.c_str(), std::strerror(errno));
    set_exit_status(1);
  }
}

void put_text(const char* s) {
  const size_t n = std::strlen(s);
  if (size_t(vcd.buf + kBufSize - vcd.out) < n + kRoom) flush();
  std::memcpy(vcd.out, s, n);
  vcd.out += n;
}

inline void put_bit(unsigned v, char id) {
  char* o = vcd.out;
  o[0] = char('0' + (v & 1));
  o[1] = id;
  o[2] = '\n';
  vcd.out = o + 3;
}

// Each port's bus line for each value ("b101 *\n"), made once.
struct BusLine {
  char text[16];
  uint8_t len;
};
BusLine bus_lines[4][256];

void make_bus_lines();

// A vector value without its leading zeros (a viewer extends it with 0).
inline void put_byte(unsigned v, char id) {
  char* o = vcd.out;
  *o++ = 'b';
  for (int i = v ? 31 - __builtin_clz(v) : 0; i >= 0; --i) *o++ = char('0' + ((v >> i) & 1));
  o[0] = ' ';
  o[1] = id;
  o[2] = '\n';
  vcd.out = o + 3;
}

// Writes the decimal digits of v at o, two at a time from a table, straight
// into place (the count is known first); returns the end.
constexpr struct DigitPairs {
  char text[200];
  constexpr DigitPairs() : text() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = char('0' + i / 10);
      text[2 * i + 1] = char('0' + i % 10);
    }
  }
} kPairs;

inline char* put_decimal(char* o, unsigned long long v) {
  int n = 1;
  for (unsigned long long p = 10; n < 20 && v >= p; p *= 10) ++n;
  char* end = o + n;
  char* d = end;
  while (v >= 100) {
    const unsigned r = unsigned(v % 100);
    v /= 100;
    d -= 2;
    d[0] = kPairs.text[2 * r];
    d[1] = kPairs.text[2 * r + 1];
  }
  if (v >= 10) {
    d[-2] = kPairs.text[2 * v];
    d[-1] = kPairs.text[2 * v + 1];
  } else {
    d[-1] = char('0' + v);
  }
  return end;
}

void put_time() {
  const unsigned long long c = AfterStepWatch.cycles;
  const unsigned long long t =
      vcd.per_cycle ? c * vcd.per_cycle : (unsigned long long)std::llround(double(c) * vcd.per_cycle_f);
  if (vcd.any_time && t == vcd.written_time) return;
  char* o = vcd.out;
  *o++ = '#';
  o = put_decimal(o, t);
  *o++ = '\n';
  vcd.out = o;
  vcd.written_time = t;
  vcd.any_time = true;
}

void make_bus_lines() {
  for (int p = 0; p < 4; ++p)
    for (unsigned v = 0; v < 256; ++v) {
      char* keep = vcd.out;
      char tmp[kRoom];
      vcd.out = tmp;
      put_byte(v, port_id(p, -1));
      BusLine& line = bus_lines[p][v];
      line.len = uint8_t(vcd.out - tmp);
      std::memcpy(line.text, tmp, line.len);
      vcd.out = keep;
    }
}

// Writes the values of `now` that differ from `was` (all with `all`).
void put_changes(uint64_t was, uint64_t now, bool all) {
  const uint64_t diff = all ? ~uint64_t(0) : was ^ now;
  for (uint32_t ports = uint32_t(diff); ports != 0;) {
    const int p = __builtin_ctz(ports) / 8;
    const unsigned b = unsigned(now >> (8 * p)) & 0xFF;
    const BusLine& line = bus_lines[p][b];
    std::memcpy(vcd.out, line.text, sizeof line.text);
    vcd.out += line.len;
    for (unsigned bits = unsigned(diff >> (8 * p)) & 0xFF; bits != 0; bits &= bits - 1) {
      const int bit = __builtin_ctz(bits);
      put_bit(b >> bit, port_id(p, bit));
    }
    ports &= ~(uint32_t(0xFF) << (8 * p));
  }
  if ((diff & kCounted) >> 32 == 0) return;
  if (diff >> kRiShift & 1) put_bit(unsigned(now >> kRiShift), kRi);
  if (diff >> kTiShift & 1) put_bit(unsigned(now >> kTiShift), kTi);
  if (diff >> kTf0Shift & 1) put_bit(unsigned(now >> kTf0Shift), kTf0);
  if (diff >> kTf1Shift & 1) put_bit(unsigned(now >> kTf1Shift), kTf1);
  if (diff >> kLevelShift & 0xFF) put_byte(unsigned(now >> kLevelShift) & 0xFF, kLevel);
}

void after_step() {
  const uint64_t now = state();
  if (now == vcd.last && vcd.tx < 0) return;
  put_time();
  put_changes(vcd.last, now, false);
  vcd.last = now;
  if (vcd.tx >= 0) {
    if (uint8_t(vcd.tx) != vcd.tx_last) put_byte(unsigned(vcd.tx), kTx);
    vcd.tx_last = uint8_t(vcd.tx);
    put_bit(1, kTxSent);
    vcd.tx = -1;
  }
  if (size_t(vcd.buf + kBufSize - vcd.out) < kRoom) flush();
}

// The byte is written with the time of the instruction that sent it, at
// that instruction's look.
void serial_sent(int byte) {
  vcd.tx = byte & 0xFF;
  AfterStepWatch.was |= uint64_t(1) << 56;  // differs from the watched 0: a look follows
  if (vcd.serial_next) vcd.serial_next(byte);
}

void finish_at_exit() {
  if (!VcdFinish()) {
    std::fflush(stdout);
    _exit(1);
  }
}

void header(double mhz) {
  std::string b;
  char text[96];
  b += "$date sim51 $end\n$version sim51 waveform $end\n";
  std::snprintf(text, sizeof text, "$comment oscillator %g MHz, 12 periods a machine cycle $end\n", mhz);
  b += text;
  b += "$timescale ";
  b += vcd.timescale;
  b += " $end\n$scope module sim51 $end\n";
  auto var = [&](const char* type, int width, char id, const std::string& name) {
    std::snprintf(text, sizeof text, "$var %s %d %c %s $end\n", type, width, id, name.c_str());
    b += text;
  };
  for (int p = 0; p < 4; ++p) {
    char port[8];
    std::snprintf(port, sizeof port, "P%d", p);
    std::snprintf(text, sizeof text, "$scope module %s $end\n", port);
    b += text;
    std::snprintf(text, sizeof text, "%s [7:0]", port);
    var("wire", 8, port_id(p, -1), text);
    for (int bit = 0; bit < 8; ++bit) {
      std::snprintf(text, sizeof text, "%s_%d", port, bit);
      var("wire", 1, port_id(p, bit), text);
    }
    b += "$upscope $end\n";
  }
  b += "$scope module serial $end\n";
  var("wire", 8, kTx, "tx [7:0]");
  var("event", 1, kTxSent, "tx_sent");
  var("wire", 1, kTi, "TI");
  var("wire", 1, kRi, "RI");
  b += "$upscope $end\n$scope module cpu $end\n";
  var("wire", 8, kLevel, "int_level [7:0]");
  var("wire", 1, kTf0, "TF0");
  var("wire", 1, kTf1, "TF1");
  b += "$upscope $end\n$upscope $end\n$enddefinitions $end\n";
  put_text(b.c_str());
}

// The coarsest timescale that holds a machine cycle exactly (1us at 12 MHz,
// 1ns at 24 MHz), else picoseconds, rounded.
void choose_timescale(double mhz) {
  const struct {
    const char* name;
    double per_us;
  } scales[] = {{"1us", 1}, {"1ns", 1e3}, {"1ps", 1e6}};
  for (const auto& sc : scales) {
    const double units = 12.0 / mhz * sc.per_us;
    const double whole = std::round(units);
    if (whole >= 1 && std::fabs(units - whole) < 1e-9 * units) {
      vcd.timescale = sc.name;
      vcd.per_cycle = (unsigned long long)whole;
      return;
    }
  }
  vcd.timescale = "1ps";
  vcd.per_cycle = 0;
  vcd.per_cycle_f = 12e6 / mhz;
}

}  // namespace

bool VcdStart(const std::string& path, double mhz, std::string* err) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *err = "cannot write the waveform " + path + ": " + std::strerror(errno);
    return false;
  }
  vcd.f = f;
  vcd.path = path;
  vcd.buf = new char[kBufSize];
  vcd.out = vcd.buf;
  choose_timescale(mhz);
  make_bus_lines();
  header(mhz);
  AfterStepWatch = StepWatch{};
  vcd.last = state();
  put_time();
  put_text("$dumpvars\n");
  put_changes(0, vcd.last, true);
  put_byte(0, kTx);
  put_text("$end\n");
  vcd.serial_next = SerialSentHook;
  SerialSentHook = serial_sent;
  SetAfterStepHook(after_step);
  std::atexit(finish_at_exit);
  return true;
}

bool VcdFinish() {
  if (!vcd.f) return true;
  SetAfterStepHook(nullptr);
  put_time();
  flush();
  const bool closed = std::fclose(vcd.f) == 0;
  vcd.f = nullptr;
  delete[] vcd.buf;
  vcd.buf = vcd.out = nullptr;
  if (!closed && !vcd.failed) {
    std::fprintf(stderr, "sim51: cannot write the waveform %s: %s\n", vcd.path.c_str(), std::strerror(errno));
    vcd.failed = true;
  }
  return !vcd.failed;
}
