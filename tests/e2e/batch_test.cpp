// Sessions run from scripts as a batch check runs them: bounded runs and
// their exit statuses, a HEX file named on the command line.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_util.h"

namespace {

// Program lines typed with A at `address`, ended by the empty line.
std::string Assemble(const char* address, const std::string& lines) {
  return std::string("A ") + address + "\n" + lines + "\n";
}

// Each run command carried out by a session with --limit, with the status
// and the report on standard error that it must end with.
TEST(Batch, LimitStopsARunAndSetsTheExitStatus) {
  const std::string spin = Assemble("0C", "SJMP 0C\n");  // the end address jumps to itself
  const std::string call = Assemble("0", "LCALL 100\n") + Assemble("100", "SJMP 100\n");
  const std::string loop = Assemble("0C", "INC A\nSJMP 0C\n");  // PC 0C and 0D in turn
  const struct {
    const char* name;
    std::string program, run;
    const char* limit;
    int status;
    const char* report;  // on standard error; "" for none
  } cases[] = {
      // G0+4 over the NOPs of an empty ROM runs PC 0 to 4: five instructions.
      {"g_ends_within", "", "G0+4", "5", 0, ""},
      {"g_one_short", "", "G0+4", "4", 3, "sim51: G stopped at the limit of 4 instructions (PC 0004)\n"},
      {"g_never_ends", spin, "G0+0C", "1000", 3, "sim51: G stopped at the limit of 1000 instructions (PC 000C)\n"},
      // A long run stops at its very instruction: twelve NOPs, then
      // 50000 times round the loop, then one INC A (or not).
      {"g_long_exact", loop, "G0+0E", "100013", 3, "sim51: G stopped at the limit of 100013 instructions (PC 000D)\n"},
      {"g_long_exact_one_less", loop, "G0+0E", "100012", 3,
       "sim51: G stopped at the limit of 100012 instructions (PC 000C)\n"},
      {"t_count", "", "T0+10", "5", 3, "sim51: T stopped at the limit of 5 instructions (PC 0005)\n"},
      {"t_within", "", "T0+10", "16", 0, ""},
      {"p_call_never_returns", call, "P0", "50", 3, "sim51: P stopped at the limit of 50 instructions (PC 0100)\n"},
      {"no_limit", "", "G0+4", nullptr, 0, ""},
      // A limit past 2^32 is a limit of its own, not one that wraps to 1.
      {"g_limit_past_2_32", "", "G0+4", "4294967297", 0, ""},
      {"t_limit_past_2_32", "", "T0+10", "4294967297", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> extra;
    if (c.limit) extra = {"--limit", c.limit};
    // The session goes on after the stop: the last command still answers.
    SimRun r = RunSim(std::string(kStartN) + c.program + c.run + "\nREPORT CLOCK\n", extra, "", false);
    EXPECT_EQ(r.exit_code, c.status) << r.err;
    EXPECT_EQ(r.err, c.report);
    EXPECT_NE(r.out.find("\nClock : "), std::string::npos) << r.out;
  }
}

// A failure of sim51 itself outranks a run that reached the limit.
TEST(Batch, AFailedScreenshotOutranksTheLimit) {
  SimRun r = RunSim(std::string(kStartN) + "G0+4\nREPORT CLOCK\n", {"--limit", "2", "--screenshot", "no_such_dir/s.png"}, "",
                    false);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("G stopped at the limit of 2 instructions"), std::string::npos) << r.err;
}

TEST(Batch, LimitMustBeACountFromOne) {
  for (const char* bad : {"0", "-5", "1e6", "", "ten", "99999999999999999999999"}) {
    SCOPED_TRACE(bad);
    SimRun r = RunSim(std::string(kStartN), {"--limit=" + std::string(bad)}, "", false);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("Try 'sim51 --help'"), std::string::npos) << r.err;
  }
}

// A session killed in the middle of an endless run has written every line
// it printed before, into a file as into a pipe.
TEST(Batch, AKilledSessionKeepsItsLines) {
  std::string dir = ScratchDir("batch_killed");
  WriteFile(dir + "/keys.txt", std::string(kStartN) + "A 0C\nSJMP 0C\n\nG0+0C\nREPORT CLOCK\n");
  for (const char* into : {"> out.txt", "| cat > out.txt"}) {
    SCOPED_TRACE(into);
    std::string cmd = "cd '" + dir + "' && timeout -s KILL 2 '" SIM51_BIN "' --headless --keys keys.txt </dev/null " +
                      into + " 2>/dev/null";
    std::system(cmd.c_str());
    std::string out = ReadFile(dir + "/out.txt");
    EXPECT_NE(out.find("\n>G0+0C\n\nType 'ESC' to stop program...\n"), std::string::npos) << out;
  }
}

// The line editor ends a line at Esc as at Enter: "G 14", Esc, "0" starts a
// run of AJMP 0 with the "0" and the Enter typed ahead into it, and the end
// of the script (or the {RUN} line after it) still stops the run. The command
// loop fuzzer found the session held for ever by such a line.
TEST(Batch, AnEscInsideALineStillLetsTheRunEnd) {
  const std::string spin = std::string(kStartN) + Assemble("0", "AJMP 0\n");
  for (const char* rest : {"", "{RUN}{WAIT 3000}{ESC}\nDR\n"}) {
    SCOPED_TRACE(rest);
    SimRun r = RunSimLimited(spin + "G 14\0330\n" + rest, {}, ScratchDir("batch_esc_in_line"), RLIM_INFINITY);
    EXPECT_EQ(r.exit_code, 0) << r.err;  // 128 + SIGALRM when it hangs
    EXPECT_NE(r.out.find("\n>G 14\n\nType 'ESC' to stop program...\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0000 :  01 00      AJMP 0000"), std::string::npos) << r.out;  // stopped at PC 0
  }
}

// The serial log holds the bytes as sent; one that cannot be written is
// reported once and fails the session.
TEST(Batch, SerialLogWrittenOrReported) {
  const std::string send = std::string(kStartN) +
                           Assemble("0", "MOV SCON,#50\nMOV SBUF,#41\nMOV SBUF,#0A\nMOV SBUF,#0FF\n") +
                           "G0+9\nREPORT CLOCK\n";
  SimRun r = RunSim(send, {"--serial-log", "sent.bin"}, "", false);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(r.dir + "/sent.bin"), "A\n\xff");

  r = RunSim(send, {"--serial-log", "/dev/full"}, "", false);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "sim51: cannot write the serial log /dev/full: No space left on device\n");
}

// One record of a HEX file: `byte` at address 0.
std::string OneByteHex(int byte) {
  char s[64];
  std::snprintf(s, sizeof s, ":01000000%02X%02X\r\n:00000001FF\r\n", byte, (0x100 - (1 + byte)) & 0xFF);
  return s;
}

// The HEX file of the command line is loaded after the environment, whose
// own HEX file it replaces; a missing one is reported as L reports it.
TEST(Batch, HexFileOnTheCommandLineLoadsAfterTheEnvironment) {
  std::string dir = ScratchDir("batch_hexarg");
  WriteFile(dir + "/ENV.HEX", OneByteHex(0x11));
  WriteFile(dir + "/Prog.hex", OneByteHex(0x22));
  std::string ini = ReadFile(SIM51_SOURCE_DIR "/examples/TAVEK.INI");
  ini = "ENV.HEX" + ini.substr(ini.find("\r\n"));
  WriteFile(dir + "/TAVEK.INI", ini);

  SimRun r = RunSim("\nY\nDP 0 1\n", {"Prog.hex"}, dir, false);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The environment's HEX file, then the one of the command line.
  EXPECT_NE(r.out.find("enviorment? Y\n\nLoad Complete\nLoad Complete\n>DP 0 1\n"), std::string::npos)
      << r.out;
  std::vector<std::string> dump = Block(r.out, "DP 0 1");
  ASSERT_GE(dump.size(), 2u);
  EXPECT_EQ(dump[1].substr(0, 10), "0000:   22") << r.out;

  // A missing one: the session goes on, and ends with status 1.
  r = RunSim(std::string(kStartN) + "DP 0 0\n", {"MISSING.HEX"}, dir, false);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.out.find("? N\n\nCan't find MISSING.HEX in this directory\n>DP 0 0\n"), std::string::npos) << r.out;
}

// A HEX file of the command line that cannot be loaded whole makes the exit
// status 1 at the end of the session, which goes on as after L; one that
// loads (a wrong checksum is loaded and counted) leaves it 0. The HEX file
// of the environment does not count.
TEST(Batch, HexFileOnTheCommandLineThatFailsSetsTheExitStatus) {
  std::string dir = ScratchDir("batch_hexfail");
  WriteFile(dir + "/TEXT.HEX", "not a HEX file\n");
  WriteFile(dir + "/EMPTY.HEX", "");
  WriteFile(dir + "/CUT.HEX", ":02000000FFFF\n");
  WriteFile(dir + "/PART.HEX", OneByteHex(0x33) + ":02001000ZZ\n");
  WriteFile(dir + "/SUM.HEX", ":0100000033CB\r\n:00000001FF\r\n");
  WriteFile(dir + "/GOOD.HEX", OneByteHex(0x44));
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "/DIR.HEX'").c_str()), 0);
  const struct {
    const char* file;
    int status;
    const char* said;
  } cases[] = {
      {"NOPE.HEX", 1, "\nCan't find NOPE.HEX in this directory\n"},
      {"TEXT.HEX", 1, "\nNo Intel HEX record in TEXT.HEX\n"},
      {"EMPTY.HEX", 1, "\nNo Intel HEX record in EMPTY.HEX\n"},
      {"CUT.HEX", 1, "\nLine 1: cut short, record not loaded\nNothing loaded from CUT.HEX\n"},
      {"PART.HEX", 1, "\nLoad Complete\nLine 3: 'Z' is not a hex digit, record not loaded\n"},
      {"DIR.HEX", 1, "\nCan't load DIR.HEX: it is a directory\n"},
      {"SUM.HEX", 0, "\nLoad Complete\n1 record(s) with a wrong checksum\n"},
      {"GOOD.HEX", 0, "\nLoad Complete\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    SimRun r = RunSim(std::string(kStartN) + "REPORT CLOCK\n", {c.file}, dir, false);
    EXPECT_EQ(r.exit_code, c.status) << r.err;
    EXPECT_NE(r.out.find(std::string("? N\n") + c.said + ">REPORT CLOCK\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nClock : "), std::string::npos) << r.out;  // the session went on
    // The same file loaded with L in the session leaves the status alone.
    r = RunSim(std::string(kStartN) + "L " + c.file + "\n", {}, dir, false);
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }

  // A failed load outranks a run that reached the limit.
  SimRun r = RunSim(std::string(kStartN) + "G0+4\nREPORT CLOCK\n", {"--limit", "2", "NOPE.HEX"}, dir, false);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("G stopped at the limit of 2 instructions"), std::string::npos) << r.err;

  // A --symbols file that cannot be read ends sim51 at once, with status 1.
  r = RunSim(std::string(kStartN) + "REPORT CLOCK\n", {"--symbols", "NOPE.MAP", "GOOD.HEX"}, dir, false);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("sim51: cannot read NOPE.MAP"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Clock : "), std::string::npos) << r.out;

  // The environment names a file that is missing: only L's message.
  std::string ini = ReadFile(SIM51_SOURCE_DIR "/examples/TAVEK.INI");
  WriteFile(dir + "/TAVEK.INI", "GONE.HEX" + ini.substr(ini.find("\r\n")));
  r = RunSim("\nY\nREPORT CLOCK\n", {}, dir, false);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Can't find GONE.HEX in this directory"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// The bytes of --serial-in reach a program that clears RI before it reads
// SBUF as well as one that reads first: the next byte waits for the read.
// One that only clears RI still gets every byte, a while apart.
TEST(Batch, SerialInputWaitsForTheProgramToTakeEachByte) {
  // Mode 1 with the receiver on, timer 1 in mode 2; the loop at 0009 waits
  // for RI and keeps what it takes from 0100 on.
  const std::string setup = "MOV SCON,#50\nMOV TMOD,#20\nMOV DPTR,#100\nJNB RI,9\n";
  const struct {
    const char* name;
    std::string loop;  // from 000C, after the wait
    const char* kept;
  } cases[] = {
      {"clear_then_read", "CLR RI\nMOV A,SBUF\nMOVX @DPTR,A\nINC DPTR\nSJMP 9\n", "0100:   61 00 63 0A"},
      {"read_then_clear", "MOV A,SBUF\nCLR RI\nMOVX @DPTR,A\nINC DPTR\nSJMP 9\n", "0100:   61 00 63 0A"},
      {"clear_only", "CLR RI\nMOV A,#1\nMOVX @DPTR,A\nINC DPTR\nSJMP 9\n", "0100:   01 01 01 01 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = ScratchDir(std::string("batch_serial_in_") + c.name);
    WriteFile(dir + "/in.bin", std::string("a\0c\n", 4));
    SimRun r = RunSim(std::string(kStartN) + Assemble("0", setup + c.loop) + "G0\n{RUN}{WAIT 8000}{ESC}\nD 100 10F\n",
                      {"--serial-in", "in.bin"}, dir, false);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> dump = Block(r.out, "D 100 10F");
    ASSERT_GE(dump.size(), 2u) << r.out;
    EXPECT_EQ(dump[1].substr(0, std::string(c.kept).size()), c.kept) << r.out;
  }
}

}  // namespace
