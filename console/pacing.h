// The pace of G and P: machine cycles at the rate of the oscillator (12
// periods a machine cycle) times a factor, or as fast as the host can (max).
// Pacing changes only when wall time passes: the same instructions run, the
// keys are polled in the same order and the screen at every observation
// point is the same as at max. The run sleeps between short slices of
// simulated time, measured against the host's monotonic clock (HostTime).
#pragma once

#include <cstdint>
#include <string>

// The factor of real time that runs keep; 0 is max.
void SetRunSpeed(double factor);
// On, every run counts the machine cycles of pre-decoded steps that the
// board chip's clock leaves out (ElapsedPeriods in core/step.h), whatever
// its pace; off (the default), only paced runs count them.
void SetCountCyclesAlways(bool on);
double RunSpeed();
// The oscillator's frequency in MHz (default 12: a million machine cycles a
// second).
void SetRunClockMHz(double mhz);
double RunClockMHz();

// The factors the speed keys step through: 1/100 to 100, then max (0).
double FasterSpeed(double factor);
double SlowerSpeed(double factor);
// A key of the speed control during a run (its scan code): F7 slower, F8
// faster, F9 between max and the factor before it (real time unless
// another was chosen). False for any other key.
bool RunSpeedKey(int scan);

// "1x", "0.5x", "max".
std::string SpeedFactorText(double factor);
// What the window's title shows between runs: "sim51 - 12 MHz, 1x".
std::string IdleSpeedText();

// What the last run showed of its speed ("sim51 - 12 MHz, 1x, running at
// 1x"), measured about twice a second; empty before that.
const std::string& LastRunSpeedText();

// One paced run: made at its start, told after its steps.
class Pacer {
 public:
  Pacer();
  ~Pacer();
  Pacer(const Pacer&) = delete;
  Pacer& operator=(const Pacer&) = delete;

  // How many of n steps may run before the pacer wants to be told again.
  unsigned long Clip(unsigned long n) const {
    return factor_ == 0 ? n : ClipPaced(n);
  }
  // `steps` steps have run: when a slice of simulated time is over, waits
  // until the wall clock has caught up with it.
  void After(unsigned long steps) {
    steps_ += steps;
    if (factor_ == 0 ? steps_ - looked_steps_ >= kMaxLookSteps : ElapsedNow() >= slice_end_) Look();
  }

  // Wall time of one slice of simulated time, and the most a run may fall
  // behind the wall clock (one frame) before the rest is forgotten.
  static constexpr uint64_t kSliceNs = 4000000;
  static constexpr uint64_t kMaxLagNs = 1000000000 / 60;
  // At max, the clock is read (for the speed shown) after this many steps.
  static constexpr unsigned long kMaxLookSteps = 1ul << 20;
  // The speed shown is measured over about this much wall time.
  static constexpr uint64_t kShowNs = 500000000;

 private:
  static double ElapsedNow();
  unsigned long ClipPaced(unsigned long n) const;
  void Look();
  // Takes the factor in force and starts measuring from now.
  void Anchor();
  friend bool RunSpeedKey(int scan);

  double factor_ = 0;
  double periods_per_us_ = 0;  // oscillator periods a microsecond of wall time at the factor
  double slice_periods_ = 0;
  uint64_t wall0_ = 0;        // the wall clock and the simulated time the run is measured from
  double sim0_ = 0;
  double slice_end_ = 0;      // simulated time (clock units) at which the slice is over
  uint64_t steps_ = 0;
  uint64_t looked_steps_ = 0;
  // The speed shown: where its measure started.
  uint64_t shown_wall_ = 0;
  double shown_sim_ = 0;
  uint64_t shown_steps_ = 0;
};
