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
#include "platform/system.h"

namespace {

constexpr size_t kFlushAt = 1 << 16;

// Bit positions of the packed state.
constexpr int kPortShift = 0;   // P0..P3: bits 0-31
constexpr int kRiShift = 32;    // SCON.0
constexpr int kTiShift = 33;    // SCON.1
constexpr int kTf0Shift = 34;   // TCON.5
constexpr int kTf1Shift = 35;   // TCON.7
constexpr int kLevelShift = 40; // interrupt level, 8 bits

struct Vcd {
  FILE* f = nullptr;
  std::string path;
  std::string buf;
  double ps_per_cycle = 1e6;
  unsigned long long written_time = 0;
  bool any_time = false;
  uint64_t last = 0;
  int tx = -1;          // a byte sent since the last look, or -1
  uint8_t tx_last = 0;
  void (*serial_next)(int) = nullptr;
  bool failed = false;
} vcd;

// Identifier codes: ports first (bus, then bits 0-7), then the rest.
std::string port_id(int port, int bit) {  // bit -1: the bus
  return std::string(1, char('!' + port * 9 + bit + 1));
}
const char* const kTx = "^";
const char* const kTxSent = "_";
const char* const kRi = "`";
const char* const kTi = "a";
const char* const kTf0 = "b";
const char* const kTf1 = "c";
const char* const kLevel = "d";

uint64_t state() {
  const uint8_t* r = m.RAM[AREA_IRAM];
  return uint64_t(r[SFR_P0]) | uint64_t(r[SFR_P1]) << 8 | uint64_t(r[SFR_P2]) << 16 |
         uint64_t(r[SFR_P3]) << 24 | uint64_t(r[SFR_SCON] & 1) << kRiShift |
         uint64_t((r[SFR_SCON] >> 1) & 1) << kTiShift | uint64_t((r[SFR_TCON] >> 5) & 1) << kTf0Shift |
         uint64_t((r[SFR_TCON] >> 7) & 1) << kTf1Shift | uint64_t(unsigned(m.IntLevel) & 0xFF) << kLevelShift;
}

void flush() {
  if (vcd.failed || vcd.buf.empty()) return;
  if (std::fwrite(vcd.buf.data(), 1, vcd.buf.size(), vcd.f) != vcd.buf.size()) {
    vcd.failed = true;
    std::fprintf(stderr, "sim51: cannot write the waveform %s: %s\n", vcd.path.c_str(), std::strerror(errno));
    set_exit_status(1);
  }
  vcd.buf.clear();
}

void put_bits(uint64_t v, int width, const char* id) {
  std::string& b = vcd.buf;
  if (width == 1) {
    b += char('0' + int(v & 1));
  } else {
    b += 'b';
    for (int i = width - 1; i >= 0; --i) b += char('0' + int((v >> i) & 1));
    b += ' ';
  }
  b += id;
  b += '\n';
}

void put_time() {
  const auto t = (unsigned long long)std::llround(double(AfterStepWatch.cycles) * vcd.ps_per_cycle);
  if (vcd.any_time && t == vcd.written_time) return;
  char text[32];
  std::snprintf(text, sizeof text, "#%llu\n", t);
  vcd.buf += text;
  vcd.written_time = t;
  vcd.any_time = true;
}

// Writes the values of `now` that differ from `was` (all with `all`).
void put_changes(uint64_t was, uint64_t now, bool all) {
  for (int p = 0; p < 4; ++p) {
    const unsigned a = unsigned(was >> (kPortShift + 8 * p)) & 0xFF;
    const unsigned b = unsigned(now >> (kPortShift + 8 * p)) & 0xFF;
    if (!all && a == b) continue;
    put_bits(b, 8, port_id(p, -1).c_str());
    for (int bit = 0; bit < 8; ++bit)
      if (all || ((a ^ b) >> bit & 1)) put_bits(b >> bit, 1, port_id(p, bit).c_str());
  }
  const struct {
    int shift, width;
    const char* id;
  } rest[] = {{kRiShift, 1, kRi}, {kTiShift, 1, kTi}, {kTf0Shift, 1, kTf0}, {kTf1Shift, 1, kTf1},
              {kLevelShift, 8, kLevel}};
  for (const auto& r : rest) {
    const uint64_t mask = (uint64_t(1) << r.width) - 1;
    const uint64_t b = (now >> r.shift) & mask;
    if (all || ((was >> r.shift) & mask) != b) put_bits(b, r.width, r.id);
  }
}

// Keeps the watch's values as they are now.
void rewatch() {
  StepWatch& w = AfterStepWatch;
  for (int i = 0; i < w.n; ++i) w.was[i] = *w.at[i];
  w.level = m.IntLevel;
  w.force = false;
}

void after_step() {
  rewatch();
  const uint64_t now = state();
  if (now == vcd.last && vcd.tx < 0) return;
  put_time();
  put_changes(vcd.last, now, false);
  vcd.last = now;
  if (vcd.tx >= 0) {
    if (uint8_t(vcd.tx) != vcd.tx_last) put_bits(unsigned(vcd.tx), 8, kTx);
    vcd.tx_last = uint8_t(vcd.tx);
    vcd.buf += '1';
    vcd.buf += kTxSent;
    vcd.buf += '\n';
    vcd.tx = -1;
  }
  if (vcd.buf.size() >= kFlushAt) flush();
}

// The byte is written with the time of the instruction that sent it, at
// that instruction's look.
void serial_sent(int byte) {
  vcd.tx = byte & 0xFF;
  AfterStepWatch.force = true;
  if (vcd.serial_next) vcd.serial_next(byte);
}

void finish_at_exit() {
  if (!VcdFinish()) {
    std::fflush(stdout);
    _exit(1);
  }
}

void header(double mhz) {
  std::string& b = vcd.buf;
  char text[96];
  b += "$date sim51 $end\n$version sim51 waveform $end\n";
  std::snprintf(text, sizeof text, "$comment oscillator %g MHz, 12 periods a machine cycle $end\n", mhz);
  b += text;
  b += "$timescale 1ps $end\n$scope module sim51 $end\n";
  for (int p = 0; p < 4; ++p) {
    std::snprintf(text, sizeof text, "$scope module P%d $end\n", p);
    b += text;
    std::snprintf(text, sizeof text, "$var wire 8 %s P%d [7:0] $end\n", port_id(p, -1).c_str(), p);
    b += text;
    for (int bit = 0; bit < 8; ++bit) {
      std::snprintf(text, sizeof text, "$var wire 1 %s P%d_%d $end\n", port_id(p, bit).c_str(), p, bit);
      b += text;
    }
    b += "$upscope $end\n";
  }
  b += "$scope module serial $end\n";
  b += std::string("$var wire 8 ") + kTx + " tx [7:0] $end\n";
  b += std::string("$var event 1 ") + kTxSent + " tx_sent $end\n";
  b += std::string("$var wire 1 ") + kTi + " TI $end\n";
  b += std::string("$var wire 1 ") + kRi + " RI $end\n";
  b += "$upscope $end\n$scope module cpu $end\n";
  b += std::string("$var wire 8 ") + kLevel + " int_level [7:0] $end\n";
  b += std::string("$var wire 1 ") + kTf0 + " TF0 $end\n";
  b += std::string("$var wire 1 ") + kTf1 + " TF1 $end\n";
  b += "$upscope $end\n$upscope $end\n$enddefinitions $end\n";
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
  vcd.buf.reserve(kFlushAt + 4096);
  vcd.ps_per_cycle = 12e6 / mhz;
  header(mhz);
  vcd.last = state();
  put_time();
  vcd.buf += "$dumpvars\n";
  put_changes(0, vcd.last, true);
  put_bits(0, 8, kTx);
  vcd.buf += "$end\n";
  vcd.serial_next = SerialSentHook;
  SerialSentHook = serial_sent;
  StepWatch& w = AfterStepWatch;
  w = StepWatch{};
  for (unsigned sfr : {SFR_P0, SFR_P1, SFR_P2, SFR_P3, SFR_SCON, SFR_TCON}) w.at[w.n++] = &IRAM(sfr);
  rewatch();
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
  if (!closed && !vcd.failed) {
    std::fprintf(stderr, "sim51: cannot write the waveform %s: %s\n", vcd.path.c_str(), std::strerror(errno));
    vcd.failed = true;
  }
  return !vcd.failed;
}
