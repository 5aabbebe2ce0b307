// The waveform of --vcd, read back by a reader of its own: the file is a
// well-formed Value Change Dump, and the times at which the example
// programs change their port are those that the clock and the programs'
// loops give.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "require_tool.h"

namespace {

const std::string kExamples = SIM51_SOURCE_DIR "/examples/";

struct Change {
  unsigned long long t;
  unsigned long long v;
};

// The parts of a VCD file that a viewer needs: the timescale, each
// variable's full name (scope.name) and width, and the changes per variable.
struct Vcd {
  std::string timescale;
  std::map<std::string, std::string> id_of;  // full name -> identifier code
  std::map<std::string, int> width;          // identifier code -> bits
  std::map<std::string, std::string> type;   // identifier code -> wire, event
  std::map<std::string, std::vector<Change>> changes;
  std::string error;  // empty when the file read well

  const std::vector<Change>& of(const std::string& name) {
    static const std::vector<Change> none;
    auto it = id_of.find(name);
    return it == id_of.end() ? none : changes[it->second];
  }
};

Vcd ReadVcd(const std::string& text) {
  Vcd v;
  std::istringstream in(text);
  std::vector<std::string> scope;
  std::string tok;
  bool defs = true, have_time = false;
  unsigned long long t = 0;
  auto fail = [&](const std::string& e) {
    if (v.error.empty()) v.error = e;
  };
  auto value = [&](const std::string& id, unsigned long long x) {
    if (!v.width.count(id)) return fail("change of undeclared " + id);
    if (!have_time) return fail("change before any time");
    v.changes[id].push_back(Change{t, x});
  };
  while (in >> tok) {
    if (defs) {
      std::vector<std::string> words;
      for (std::string w; tok != "$end" && in; in >> tok) words.push_back(tok);
      if (words.empty()) continue;
      const std::string& k = words[0];
      if (k == "$timescale" && words.size() == 2) v.timescale = words[1];
      else if (k == "$scope" && words.size() == 3) scope.push_back(words[2]);
      else if (k == "$upscope") {
        if (scope.empty()) fail("$upscope outside a scope");
        else scope.pop_back();
      } else if (k == "$var") {
        if (words.size() < 5) { fail("short $var"); continue; }
        std::string full;
        for (const std::string& s : scope) full += s + ".";
        full += words[4];
        v.id_of[full] = words[3];
        v.width[words[3]] = std::stoi(words[2]);
        v.type[words[3]] = words[1];
      } else if (k == "$enddefinitions") {
        if (!scope.empty()) fail("scopes left open");
        defs = false;
      }
      continue;
    }
    if (tok == "$dumpvars" || tok == "$end") continue;
    if (tok[0] == '#') {
      const unsigned long long now = std::stoull(tok.substr(1));
      if (have_time && now <= t) fail("time " + tok + " does not grow");
      t = now;
      have_time = true;
    } else if (tok[0] == 'b') {
      std::string id;
      in >> id;
      const std::string bits = tok.substr(1);
      if (bits.empty() || bits.find_first_not_of("01") != std::string::npos) fail("bad vector " + tok);
      else if (int(bits.size()) > v.width[id]) fail("vector wider than " + id);
      else value(id, std::stoull(bits, nullptr, 2));
    } else if (tok[0] == '0' || tok[0] == '1') {
      const std::string id = tok.substr(1);
      if (v.width.count(id) && v.width[id] != 1) fail("scalar change of a vector");
      value(id, unsigned(tok[0] - '0'));
    } else {
      fail("unknown token " + tok);
    }
  }
  if (defs) fail("no $enddefinitions");
  return v;
}

// Times at which a bit went to `value` (its start value is no edge).
std::vector<unsigned long long> EdgesTo(const std::vector<Change>& c, unsigned long long value) {
  std::vector<unsigned long long> out;
  for (size_t i = 1; i < c.size(); ++i)
    if (c[i].v == value && c[i - 1].v != value) out.push_back(c[i].t);
  return out;
}

// The chaser with its pace byte set to 1: one LED step is one pace unit of
// the delay loop, MOV R6,#28 1, 28 x (MOV R5,#177 1, 177 x DJNZ 2, DJNZ 2),
// NOP 1, DJNZ 2: 10000 cycles, with reading the pace (6) and the RET (2)
// around it, and the step loop around that. In CHASER.HEX the step loop is
// MOV A,R2, MOV P1,A, RL A, MOV R2,A (1 each), ACALL 2 and AJMP 2, which
// take as long in the board's instruction table as on the data sheet's
// 8052: 10016 cycles either way. CHASERC.HEX's step loop is SDCC's
// MOV P1,R7, PUSH 2, LCALL 2, POP 2, MOV A,R7, RL A, MOV R7,A (1 each) and
// SJMP: MOV P1,R7 and SJMP take 1 cycle each in the board's table and 2
// each on the 8052, so 10019 cycles on the board chip and 10021 with
// --standard.
struct ClockCase {
  const char* label;
  const char* hex;
  std::vector<std::string> args;
  double mhz;
  unsigned long long step_cycles;
  const char* timescale;  // the coarsest that holds a machine cycle exactly
};

void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.label; }

class ChaserWave : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ChaserWave, LedStepsAndBitPeriodsFollowTheClock) {
  const ClockCase& c = GetParam();
  const std::string dir = ScratchDir(std::string("vcd_chaser_") + c.label);
  WriteFile(dir + "/" + c.hex, ReadFile(kExamples + c.hex));
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"--vcd", "chaser.vcd"});
  SimRun r = RunSim(std::string(kStartN) + "L " + c.hex + "\nEP 7F0\n1\n\nG0\n{RUN}{WAIT 3000000}{ESC}\n", args,
                    dir, false);
  ASSERT_EQ(r.exit_code, 0) << r.err;

  Vcd v = ReadVcd(ReadFile(dir + "/chaser.vcd"));
  ASSERT_EQ(v.error, "");
  EXPECT_EQ(v.timescale, c.timescale);
  for (const char* name : {"sim51.P0.P0", "sim51.P3.P3_7", "sim51.serial.tx", "sim51.serial.TI",
                           "sim51.serial.RI", "sim51.cpu.int_level", "sim51.cpu.TF0", "sim51.cpu.TF1"})
    EXPECT_TRUE(v.id_of.count(name)) << name;

  // Time units of the dump per machine cycle.
  const double ps_per_cycle = 12e6 / c.mhz / (c.timescale == std::string("1us") ? 1e6 : c.timescale == std::string("1ns") ? 1e3 : 1);
  // The bus: one LED after the other, a step apart.
  const std::vector<Change>& bus = v.of("sim51.P1.P1");
  ASSERT_GE(bus.size(), 20u);
  for (size_t i = 2; i < bus.size(); ++i) {
    EXPECT_EQ(bus[i].v, ((bus[i - 1].v << 1) | (bus[i - 1].v >> 7)) & 0xFF) << i;
    const double want = double(c.step_cycles) * ps_per_cycle;
    EXPECT_NEAR(double(bus[i].t - bus[i - 1].t), want, 1.0) << i;
  }
  // A bit: on for one step in eight.
  const std::vector<unsigned long long> rise = EdgesTo(v.of("sim51.P1.P1_0"), 1);
  std::vector<unsigned long long> fall = EdgesTo(v.of("sim51.P1.P1_0"), 0);
  ASSERT_GE(rise.size(), 2u);
  EXPECT_NEAR(double(rise[1] - rise[0]), 8.0 * double(c.step_cycles) * ps_per_cycle, 1.0);
  while (!fall.empty() && fall.front() < rise[0]) fall.erase(fall.begin());
  ASSERT_FALSE(fall.empty());
  EXPECT_NEAR(double(fall[0] - rise[0]), double(c.step_cycles) * ps_per_cycle, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Clocks, ChaserWave,
                         ::testing::Values(ClockCase{"board_12", "CHASER.HEX", {}, 12, 10016, "1us"},
                                           ClockCase{"standard_12", "CHASER.HEX", {"--standard"}, 12, 10016, "1us"},
                                           ClockCase{"board_11_0592", "CHASERC.HEX", {"--clock", "11.0592"}, 11.0592,
                                                     10019, "1ps"},
                                           ClockCase{"standard_24", "CHASERC.HEX", {"--standard", "--clock=24"}, 24,
                                                     10021, "1ns"}),
                         [](const auto& info) { return std::string(info.param.label); });

// Runs the example `hex` from 0 for `polls` polls with --vcd (and `args`) in
// a scratch directory of its own, and reads the dump back; its time is in
// microseconds, a machine cycle at 12 MHz.
Vcd ExampleWave(const std::string& label, const std::string& hex, std::vector<std::string> args,
                unsigned long polls) {
  const std::string dir = ScratchDir("vcd_" + label);
  WriteFile(dir + "/" + hex, ReadFile(kExamples + hex));
  args.insert(args.end(), {"--vcd", "run.vcd"});
  SimRun r = RunSim(std::string(kStartN) + "L " + hex + "\nG0\n{RUN}{WAIT " + std::to_string(polls) + "}{ESC}\n",
                    args, dir, false);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  Vcd v = ReadVcd(ReadFile(dir + "/run.vcd"));
  EXPECT_EQ(v.timescale, "1us");
  return v;
}

// The chaser's and the counter's committed pace bytes, in units of 10000
// cycles (10 ms at 12 MHz): 25 and 10. A step or a count is the pace times
// the delay loop's unit (see ChaserWave) and the loop around it: the
// chaser's 16 cycles (CHASER.HEX) and 21 (CHASERC.HEX on the 8052) as
// there; the counter's MOV A,R2 1, MOV B,#10 2, DIV AB 4, MOV DPTR and
// MOVC twice 8, MOV P1,A, MOV A,B and MOV P3,A 3, MOV DPTR 2, MOV A,R2 1,
// MOVX 2, ACALL 2, reading the pace and RET 8, INC R2 1 and CJNE 2: 34
// (COUNTER.HEX); counter.c's MOV B,#10, MOV A,R7 and DIV AB twice 14,
// MOV A,B 1, MOV DPTR and MOVC twice 8, the ports 2, MOV DPTR, MOV A,R7
// and MOVX 5, PUSH, LCALL and POP 6, reading the pace and RET 8, INC R7 and
// CJNE 3: 47 (COUNTERC.HEX on the 8052). The counter's units digit (P3)
// changes with every count.
struct PaceCase {
  const char* label;
  const char* hex;
  std::vector<std::string> args;
  const char* bus;
  unsigned long long period;  // machine cycles, microseconds at 12 MHz
};

void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.label; }

class PaceWave : public ::testing::TestWithParam<PaceCase> {};

TEST_P(PaceWave, CommittedPaceGivesThePeriodAt12MHz) {
  const PaceCase& c = GetParam();
  // About 1.2 s at 12 MHz: the delay loop runs 5015 instructions a unit.
  Vcd v = ExampleWave(std::string("pace_") + c.label, c.hex, c.args, 600000);
  ASSERT_EQ(v.error, "");
  const std::vector<Change>& bus = v.of(c.bus);
  // From the second change on: the first is the program's first write.
  ASSERT_GE(bus.size(), 5u);
  for (size_t i = 2; i < bus.size(); ++i) EXPECT_EQ(bus[i].t - bus[i - 1].t, c.period) << i;
}

INSTANTIATE_TEST_SUITE_P(Examples, PaceWave,
                         ::testing::Values(PaceCase{"chaser", "CHASER.HEX", {}, "sim51.P1.P1", 250016},
                                           PaceCase{"chaser_c", "CHASERC.HEX", {"--standard"}, "sim51.P1.P1", 250021},
                                           PaceCase{"counter", "COUNTER.HEX", {}, "sim51.P3.P3", 100034},
                                           PaceCase{"counter_c", "COUNTERC.HEX", {"--standard"}, "sim51.P3.P3", 100047}),
                         [](const auto& info) { return std::string(info.param.label); });

// The digit bank at its committed pace, 10 scans a count. DIGITS.HEX holds
// each place for one pass of its place loop: MOVX 2, ORL A,R3 1, MOV P1,A 1,
// INC DPTR 2, MOV A,#10 1, ADD A,R3 1, MOV R3,A 1, the hold (MOV R6,#4 1,
// 4 x (MOV R5,#153 1, 153 x DJNZ 2, DJNZ 2), NOP 1) and CJNE 2: 1249
// cycles. A scan adds MOV DPTR 2, MOV R3,#0 1, three NOPs and DJNZ 2:
// 10000. The count after every tenth scan adds reading the pace 6, ACALL 2,
// the count with no carry (MOV DPTR 2, MOV R3 1, MOVX 2, INC A 1, CJNE 2,
// MOVX 2, RET 2) and AJMP 2: 22. All of these take as long in the board's
// instruction table as on the 8052. DIGITSC.HEX (digits.c): a place loop
// of 20 cycles and a hold of 1229, five NOPs, MOV R6,#0 and DJNZ around
// the places, and 27 for the count, on the 8052; in the board's table
// MOV direct,Rn takes 1 cycle, not 2, which makes the place loop's two of
// them 1247, the scan 9984 and the count's five 22.
struct BankCase {
  const char* label;
  const char* hex;
  std::vector<std::string> args;
  unsigned long long place, scan, count;
};

void PrintTo(const BankCase& c, std::ostream* os) { *os << c.label; }

class DigitsWave : public ::testing::TestWithParam<BankCase> {};

TEST_P(DigitsWave, PlacesAreHeldAndTheBankScannedAtItsPace) {
  const BankCase& c = GetParam();
  // About 80 scans (630 instructions a place): some counts, no carry yet.
  Vcd v = ExampleWave(std::string("digits_") + c.label, c.hex, c.args, 400000);
  ASSERT_EQ(v.error, "");
  const std::vector<Change>& bus = v.of("sim51.P1.P1");
  // since: scans since the last count, -1 before the first; last: the
  // value place 0 showed in the scan before, -1 before the first.
  int scans = 0, counts = 0, since = -1, last = -1;
  // From the second change on: P1's start value 00 may also be the first write.
  for (size_t i = 2; i < bus.size(); ++i) {
    const unsigned place = unsigned(bus[i].v >> 4), before = unsigned(bus[i - 1].v >> 4);
    const unsigned long long gap = bus[i].t - bus[i - 1].t;
    if (place != 0) {
      EXPECT_EQ(place, before + 1) << i;
      EXPECT_EQ(gap, c.place) << i;
      continue;
    }
    ASSERT_EQ(before, 7u) << i;
    const int value = int(bus[i].v & 0xF);
    ASSERT_LE(value, 9) << "a carry: the run is too long for this check";
    ++scans;
    if (since >= 0) ++since;
    if (last >= 0 && value == last) {
      EXPECT_EQ(gap, c.scan - 7 * c.place) << i;
    } else if (last >= 0) {
      EXPECT_EQ(value, last + 1) << i;
      EXPECT_EQ(gap, c.scan - 7 * c.place + c.count) << i;
      if (since >= 0) {
        EXPECT_EQ(since, 10) << "scans between counts, at " << i;
      }
      since = 0;
      ++counts;
    }
    last = value;
  }
  EXPECT_GE(scans, 60);
  EXPECT_GE(counts, 5);
  // P1.4, the lowest place bit, goes up with every other write.
  const std::vector<unsigned long long> rise = EdgesTo(v.of("sim51.P1.P1_4"), 1);
  ASSERT_GE(rise.size(), 2u);
  EXPECT_EQ(rise[1] - rise[0], 2 * c.place);
}

INSTANTIATE_TEST_SUITE_P(
    Builds, DigitsWave,
    ::testing::Values(BankCase{"asm", "DIGITS.HEX", {}, 1249, 10000, 22},
                      BankCase{"asm_standard", "DIGITS.HEX", {"--standard"}, 1249, 10000, 22},
                      BankCase{"c_standard", "DIGITSC.HEX", {"--standard"}, 1249, 10000, 27},
                      BankCase{"c", "DIGITSC.HEX", {}, 1247, 9984, 22}),
    [](const auto& info) { return std::string(info.param.label); });

// GTKWave's own reader takes the dump: converted to its FST form and back,
// it holds the same changes of every variable as the dump read here.
// The hardware call of an interrupt takes its two machine cycles in the
// waveform's time as in the clock: the clock example's timer 2 reloads every
// 50000 cycles, so its interrupts begin 50000 cycles apart, give or take the
// one cycle by which the instruction under way delays them, and twenty of
// them take a second at 12 MHz.
TEST(Waveform, InterruptCallsTakeTheirTime) {
  Vcd v = ExampleWave("interrupts", "CLOCKC.HEX", {"--standard"}, 1000000);
  ASSERT_EQ(v.error, "");
  std::vector<unsigned long long> calls;  // the times the level rose from 0
  unsigned long long level = 0;
  for (const Change& c : v.of("sim51.cpu.int_level")) {
    if (level == 0 && c.v != 0) calls.push_back(c.t);
    level = c.v;
  }
  ASSERT_GE(calls.size(), 22u);
  for (size_t i = 1; i < calls.size(); ++i) {
    EXPECT_GE(calls[i] - calls[i - 1], 49999u) << i;
    EXPECT_LE(calls[i] - calls[i - 1], 50001u) << i;
  }
  for (size_t i = 20; i < calls.size(); ++i) {
    EXPECT_GE(calls[i] - calls[i - 20], 999999u) << i;
    EXPECT_LE(calls[i] - calls[i - 20], 1000001u) << i;
  }
}

TEST(Waveform, GtkwaveReadsTheSameChanges) {
  REQUIRE_TOOL("vcd2fst", "fst2vcd");
  const std::string dir = ScratchDir("vcd_gtkwave");
  WriteFile(dir + "/CHASER.HEX", ReadFile(kExamples + "CHASER.HEX"));
  SimRun r = RunSim(std::string(kStartN) + "L CHASER.HEX\nEP 7F0\n1\n\nG0\n{RUN}{WAIT 1000000}{ESC}\n",
                    {"--vcd", "chaser.vcd", "--clock", "11.0592"}, dir, false);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string cmd = "cd '" + dir + "' && vcd2fst chaser.vcd chaser.fst >/dev/null 2>&1 && fst2vcd chaser.fst > back.vcd 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  Vcd ours = ReadVcd(ReadFile(dir + "/chaser.vcd"));
  Vcd back = ReadVcd(ReadFile(dir + "/back.vcd"));
  ASSERT_EQ(ours.error, "");
  ASSERT_EQ(back.error, "");
  EXPECT_EQ(back.timescale, ours.timescale);
  ASSERT_EQ(back.id_of.size(), ours.id_of.size());
  for (const auto& [name, id] : ours.id_of) {
    ASSERT_TRUE(back.id_of.count(name)) << name;
    if (ours.type[id] == "event") continue;  // events keep no value to compare
    const std::vector<Change>& a = ours.of(name);
    const std::vector<Change>& b = back.of(name);
    ASSERT_EQ(a.size(), b.size()) << name;
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].t, b[i].t) << name << " " << i;
      EXPECT_EQ(a[i].v, b[i].v) << name << " " << i;
    }
  }
  EXPECT_GE(ours.of("sim51.P1.P1").size(), 5u);
}

// The serial line: each byte the echo example sends (its greeting, then the
// bytes of the input file) is an event with the byte on `tx`, in the order
// of the serial log.
TEST(Waveform, SerialBytesAreEventsWithTheirValue) {
  const std::string dir = ScratchDir("vcd_echo");
  WriteFile(dir + "/ECHO.HEX", ReadFile(kExamples + "ECHO.HEX"));
  WriteFile(dir + "/in.bin", "hello\r\n");
  SimRun r = RunSim(std::string(kStartN) + "L ECHO.HEX\nG\n{RUN}{WAIT 30000}{ESC}\n",
                    {"--serial-in", "in.bin", "--serial-log", "out.bin", "--vcd", "echo.vcd"}, dir, false);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string sent = ReadFile(dir + "/out.bin");
  ASSERT_GT(sent.size(), 7u);
  Vcd v = ReadVcd(ReadFile(dir + "/echo.vcd"));
  ASSERT_EQ(v.error, "");
  const std::vector<Change>& tx = v.of("sim51.serial.tx");
  const std::vector<Change>& events = v.of("sim51.serial.tx_sent");
  ASSERT_EQ(events.size(), sent.size());
  size_t k = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    while (k + 1 < tx.size() && tx[k + 1].t <= events[i].t) ++k;
    EXPECT_EQ(tx[k].v, (unsigned char)sent[i]) << i;
  }
  EXPECT_GE(EdgesTo(v.of("sim51.serial.TI"), 1).size(), 1u);
}

TEST(Waveform, BadClockAndUnwritableFileAreRefused) {
  SimRun a = RunSim(kStartN, {"--vcd", "x.vcd", "--clock", "0"}, "", false);
  EXPECT_EQ(a.exit_code, 2);
  EXPECT_NE(a.err.find("--clock"), std::string::npos) << a.err;
  SimRun b = RunSim(kStartN, {"--vcd", "no/such/dir/x.vcd"}, "", false);
  EXPECT_EQ(b.exit_code, 1);
  EXPECT_NE(b.err.find("cannot write the waveform"), std::string::npos) << b.err;
}


// Time stamps as the dump writes them ("#1000"), in order.
std::vector<std::string> TimeStamps(const std::string& text) {
  std::vector<std::string> out;
  const size_t defs = text.find("$enddefinitions");
  std::istringstream in(defs == std::string::npos ? "" : text.substr(defs));
  for (std::string tok; in >> tok;)
    if (tok[0] == '#') out.push_back(tok);
  return out;
}

// Intel HEX of `bytes` from address 0, 16 a record.
std::string HexFrom0(const std::vector<int>& bytes) {
  std::string hex;
  char rec[64];
  for (size_t a = 0; a < bytes.size(); a += 16) {
    const size_t n = std::min<size_t>(16, bytes.size() - a);
    unsigned sum = unsigned(n + (a >> 8) + (a & 0xFF));
    std::snprintf(rec, sizeof rec, ":%02X%04X00", unsigned(n), unsigned(a));
    hex += rec;
    for (size_t i = 0; i < n; ++i) {
      std::snprintf(rec, sizeof rec, "%02X", unsigned(bytes[a + i]));
      hex += rec;
      sum += unsigned(bytes[a + i]);
    }
    std::snprintf(rec, sizeof rec, "%02X\r\n", (0x100 - sum % 0x100) % 0x100);
    hex += rec;
  }
  return hex + ":00000001FF\r\n";
}

// The time stamps are exact decimal numbers where their digit count grows
// (9, 10, 11, 99, 100, 101, ...). At 12 MHz a machine cycle is the dump's
// time unit (1us). A chain of CPL P1.0 (one cycle each, on the board's chip
// as on the data sheet) changes P1.0 at every cycle: stamps #1 to #1001 in a
// row. Beyond that the run's end time: with --standard (the data sheet's
// times) NOP is one cycle and SJMP two, so NOP, SJMP 1 run 2n-1 cycles in
// n instructions and SJMP 0 runs 2n, and --limit stops the run there.
TEST(Waveform, TimeStampsAreExactAcrossPowersOfTen) {
  {
    const std::string dir = ScratchDir("vcd_stamps_chain");
    std::vector<int> chain;
    for (int i = 0; i < 1001; ++i) chain.insert(chain.end(), {0xB2, 0x90});  // CPL P1.0
    chain.insert(chain.end(), {0x80, 0xFE});                                 // SJMP $
    WriteFile(dir + "/CHAIN.HEX", HexFrom0(chain));
    SimRun r = RunSim(std::string(kStartN) + "L CHAIN.HEX\nG0+0FFF\n{RUN}{WAIT 100000}{ESC}\n",
                      {"--limit", "1001", "--vcd", "chain.vcd"}, dir, false);
    ASSERT_EQ(r.exit_code, 3) << r.err;  // stopped by the limit
    const std::string text = ReadFile(dir + "/chain.vcd");
    Vcd v = ReadVcd(text);
    ASSERT_EQ(v.error, "");
    EXPECT_EQ(v.timescale, "1us");
    std::vector<std::string> want;
    for (int t = 0; t <= 1001; ++t) want.push_back(std::string("#").append(std::to_string(t)));
    EXPECT_EQ(TimeStamps(text), want);
    const std::vector<Change>& bit = v.of("sim51.P1.P1_0");
    ASSERT_EQ(bit.size(), 1002u);
    for (unsigned long long t : {9ull, 10ull, 11ull, 99ull, 100ull, 101ull, 999ull, 1000ull, 1001ull}) {
      EXPECT_EQ(bit[t].t, t);
      EXPECT_EQ(bit[t].v, bit[0].v ^ (t & 1)) << t;
    }
  }
  for (unsigned long long end : {9999ull, 10000ull, 10001ull, 99999ull, 100000ull, 100001ull, 999999ull,
                                 1000000ull, 1000001ull}) {
    SCOPED_TRACE(end);
    const std::string dir = ScratchDir("vcd_stamps_end_" + std::to_string(end));
    const std::string program = (end & 1) ? "A 0\nNOP\nSJMP 1\n\n" : "A 0\nSJMP 0\n\n";
    const std::string limit = std::to_string((end + 1) / 2);
    SimRun r = RunSim(std::string(kStartN) + program + "G0+0FF\n{RUN}{WAIT 100000000}{ESC}\n",
                      {"--standard", "--limit", limit, "--vcd", "end.vcd"}, dir, false);
    ASSERT_EQ(r.exit_code, 3) << r.err;
    const std::string text = ReadFile(dir + "/end.vcd");
    ASSERT_EQ(ReadVcd(text).error, "");
    const std::vector<std::string> stamps = TimeStamps(text);
    ASSERT_FALSE(stamps.empty());
    EXPECT_EQ(stamps.back(), std::string("#").append(std::to_string(end)));
  }
}

}  // namespace
