// Paced runs: the factor, the speed keys and the pacer of one run.
#include "console/pacing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "board/input.h"
#include "core/chip.h"
#include "core/machine.h"
#include "core/step.h"
#include "platform/hosttime.h"

namespace {
double g_factor = 0;         // 0: max
double g_last_paced = 1;     // where F9 goes back to from max
double g_mhz = 12;
bool g_count_always = false;  // --stats: every run counts all machine cycles
Pacer* g_running = nullptr;  // the pacer of the run in progress
std::string g_run_text;

constexpr double kLadder[] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100};
constexpr double kSame = 1e-9;  // factors this close count as one

std::string mhz_text() {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g MHz", g_mhz);
  return buf;
}

void KeyOfRun(int scan) { RunSpeedKey(scan); }
[[maybe_unused]] const bool kKeysWired = (RunKeyHook = KeyOfRun, true);
}  // namespace

void SetRunSpeed(double factor) {
  g_factor = factor > 0 ? factor : 0;
  if (g_factor > 0) g_last_paced = g_factor;
}
double RunSpeed() { return g_factor; }

void SetCountCyclesAlways(bool on) {
  g_count_always = on;
  SetCountPredecodedCycles(on);
}
void SetRunClockMHz(double mhz) { g_mhz = mhz; }
double RunClockMHz() { return g_mhz; }

double FasterSpeed(double factor) {
  if (factor == 0) return 0;
  for (double f : kLadder)
    if (f > factor * (1 + kSame)) return f;
  return 0;
}

double SlowerSpeed(double factor) {
  if (factor == 0) return kLadder[std::size(kLadder) - 1];
  for (size_t i = std::size(kLadder); i-- > 0;)
    if (kLadder[i] < factor * (1 - kSame)) return kLadder[i];
  return factor;  // the slowest already, or slower than the ladder goes
}

std::string SpeedFactorText(double factor) {
  if (factor == 0) return "max";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3gx", factor);
  return buf;
}

std::string IdleSpeedText() { return "sim51 - " + mhz_text() + ", " + SpeedFactorText(g_factor); }

bool RunSpeedKey(int scan) {
  double f;
  switch (scan) {
    case 0x41: f = SlowerSpeed(g_factor); break;  // F7
    case 0x42: f = FasterSpeed(g_factor); break;  // F8
    case 0x43: f = g_factor == 0 ? g_last_paced : 0; break;  // F9
    default: return false;
  }
  SetRunSpeed(f);
  if (g_running) g_running->Anchor();
  show_run_speed(IdleSpeedText(), true);
  return true;
}

const std::string& LastRunSpeedText() { return g_run_text; }

double Pacer::ElapsedNow() { return ElapsedPeriods(); }

Pacer::Pacer() {
  g_running = this;
  Anchor();
}

Pacer::~Pacer() {
  g_running = nullptr;
  SetCountPredecodedCycles(g_count_always);
  show_run_speed(IdleSpeedText(), false);
}

void Pacer::Anchor() {
  factor_ = g_factor;
  SetCountPredecodedCycles(factor_ > 0 || g_count_always);
  wall0_ = host_time().now_ns();
  sim0_ = ElapsedNow();
  if (factor_ > 0) {
    periods_per_us_ = g_mhz * factor_;
    slice_periods_ = double(kSliceNs) * periods_per_us_ / 1000.0;
    slice_end_ = sim0_ + slice_periods_;
  }
  looked_steps_ = steps_;
  shown_wall_ = wall0_;
  shown_sim_ = sim0_;
  shown_steps_ = steps_;
}

unsigned long Pacer::ClipPaced(unsigned long n) const {
  // An instruction takes at least one machine cycle (12 clock units): half
  // of what is left reaches the slice's end in a few rounds without
  // running far past it.
  const double left = slice_end_ - ElapsedNow();
  const double steps = left / 24;
  return steps < double(n) ? std::max(1ul, (unsigned long)steps) : n;
}

void Pacer::Look() {
  const HostTime& host = host_time();
  uint64_t now = host.now_ns();
  const double sim = ElapsedNow();
  looked_steps_ = steps_;
  if (factor_ > 0) {
    const double ahead_ns = std::round((sim - sim0_) * 1000.0 / periods_per_us_);
    uint64_t target = wall0_ + uint64_t(ahead_ns > 0 ? ahead_ns : 0);
    if (now > target + kMaxLagNs) {
      // Behind by more than a frame (a stall, or a host that cannot keep
      // up): what is beyond the frame is not made up for.
      wall0_ += now - kMaxLagNs - target;
      target = now - kMaxLagNs;
    }
    slice_end_ = sim + slice_periods_;
    if (target > now) {
      host.wait_until_ns(target);
      now = host.now_ns();
    }
  }
  if (now - shown_wall_ >= kShowNs) {
    const double wall_s = double(now - shown_wall_) / 1e9;
    const double reached = (sim - shown_sim_) / (g_mhz * 1e6) / wall_s;
    const double per_s = double(steps_ - shown_steps_) / wall_s;
    char buf[160];
    if (factor_ == 0) {
      // At max a run from the pre-decoded list on a chip whose clock it
      // leaves alone has no simulated time to show.
      if (m.CompileFlag == 1 && !CurrentChip->clock_on_predecoded)
        std::snprintf(buf, sizeof buf, ", %.3g M instructions/s", per_s / 1e6);
      else
        std::snprintf(buf, sizeof buf, ", %.3g M instructions/s (%.3gx)", per_s / 1e6, reached);
    } else {
      std::snprintf(buf, sizeof buf, ", running at %.3gx%s", reached,
                    reached < factor_ * 0.97 ? ", as fast as this computer can" : "");
    }
    g_run_text = IdleSpeedText() + buf;
    show_run_speed(g_run_text, false);
    shown_wall_ = now;
    shown_sim_ = sim;
    shown_steps_ = steps_;
  }
}
