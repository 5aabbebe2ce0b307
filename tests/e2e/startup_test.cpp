// The program as a user starts it: the command-line answers, a headless
// session from start-up to QUIT, and the window under a virtual X display.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "help_text.h"
#include "inner_run.h"
#include "require_tool.h"

namespace {

struct Cmd {
  int code;
  std::string out, err;
};

Cmd RunCli(const std::string& args) {
  std::string dir = ScratchDir("cli");
  std::string cmd = "cd '" + dir + "' && '" SIM51_BIN "' " + args + " </dev/null >out.txt 2>err.txt";
  int st = std::system(cmd.c_str());
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, ReadFile(dir + "/out.txt"), ReadFile(dir + "/err.txt")};
}

TEST(CommandLine, HelpVersionAndMistakes) {
  Cmd help = RunCli("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("Usage: sim51", 0), 0u) << help.out;
  for (const char* opt : {"--headless", "--keys", "--screenshot", "--printer", "--parport ", "--parport-log",
                          "--limit", "--serial-log", "--serial-in", "--stack-check", "--dap", "--dap-port", "FILE.HEX", "{TAB}", "Exit status", "--version"})
    EXPECT_NE(help.out.find(opt), std::string::npos) << opt;
  EXPECT_EQ(help.err, "");

  Cmd version = RunCli("--version");
  EXPECT_EQ(version.code, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("sim51 [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;

  struct Bad {
    const char* args;
    const char* says;
  } bad[] = {
      {"--frobnicate", "unknown option '--frobnicate'"},
      {"--keys", "needs an argument"},
      {"ONE.HEX stray", "unexpected argument 'stray'"},  // one HEX file at most
      {"--limit 1k", "--limit needs a whole number"},
      {"--dap-port 0", "--dap-port needs a port number"},
      {"--dap-port 65536", "--dap-port needs a port number"},
  };
  for (const Bad& b : bad) {
    Cmd r = RunCli(b.args);
    EXPECT_EQ(r.code, 2) << b.args;
    EXPECT_EQ(r.out, "") << b.args;
    EXPECT_NE(r.err.find(b.says), std::string::npos) << b.args << ": " << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << b.args;
  }

  for (const char* missing : {"--keys missing.txt", "--serial-in missing.txt", "--serial-log no/missing.txt"}) {
    Cmd r = RunCli(std::string("--headless ") + missing);
    EXPECT_EQ(r.code, 1) << missing;
    EXPECT_NE(r.err.find("missing.txt"), std::string::npos) << r.err;
  }
}

// The installed desktop entry hands the program the file it is asked to
// open, and its icon is a corner of the board picture, doubled.
TEST(Install, DesktopEntryTakesAFileAndShowsTheBoard) {
  std::vector<std::string> entry = Lines(ReadFile(SIM51_SOURCE_DIR "/sim51.desktop"));
  for (const char* line : {"Exec=sim51 %f", "Icon=sim51"})
    EXPECT_NE(std::find(entry.begin(), entry.end(), line), entry.end()) << line;
  Shot icon, board;
  ASSERT_TRUE(LoadShot(SIM51_SOURCE_DIR "/assets/sim51.png", icon));
  ASSERT_TRUE(LoadShot(SIM51_SOURCE_DIR "/examples/board.png", board));
  ASSERT_EQ(icon.w, 256);
  ASSERT_EQ(icon.h, 256);
  auto rgb = [](const Shot& s, int x, int y) {
    const uint8_t* c = &s.rgb[size_t(s.at(x, y)) * 3];
    return (c[0] << 16) | (c[1] << 8) | c[2];
  };
  int wrong = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) wrong += rgb(icon, x, y) != rgb(board, 2 + x / 2, 274 + y / 2);
  EXPECT_EQ(wrong, 0);
}

// Index of the first line at or after `from` equal to `text`, -1 if none.
int Find(const std::vector<std::string>& lines, const std::string& text, size_t from = 0) {
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i] == text) return int(i);
  return -1;
}

void ExpectHelpAt(const std::vector<std::string>& lines, int at) {
  ASSERT_GE(at, 0);
  ASSERT_LE(size_t(at) + kHelpLines.size(), lines.size());
  for (size_t k = 0; k < kHelpLines.size(); ++k) EXPECT_EQ(lines[at + k], kHelpLines[k]) << "help line " << k;
}

TEST(Startup, HeadlessSessionFromStartUpToQuit) {
  auto t0 = std::chrono::steady_clock::now();
  SimRun r = RunSim(std::string(kStartN) + "HELP\nTIME\nCLS\nSWAP\nSWAP\n\n T100\nSQUITS\nN\n");
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_LT(ms, 1000.0) << "start-up to quit took " << ms << " ms";

  std::vector<std::string> lines = Lines(r.out);
  int q = Find(lines, "Do you want to load TAVEK enviorment? N");
  ASSERT_GE(q, 0) << r.out;
  int help = Find(lines, ">HELP", q);
  ASSERT_GT(help, q) << r.out;
  ExpectHelpAt(lines, help + 1);

  int time = Find(lines, ">TIME", help);
  ASSERT_GT(time, help) << r.out;
  ASSERT_LT(size_t(time) + 2, lines.size());
  EXPECT_EQ(lines[time + 1], "");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[time + 2], m,
                               std::regex("The current time is ([ 1][0-9]):([0-5][0-9]):([0-6][0-9])\\.([0-9][0-9])")))
      << lines[time + 2];
  EXPECT_LT(std::stoi(m[1].str()), 12);  // the hour is shown modulo 12

  int cls = Find(lines, ">CLS", time);
  int swap1 = Find(lines, ">SWAP", cls);
  int swap2 = Find(lines, ">SWAP", swap1 + 1);
  EXPECT_GT(cls, time);
  EXPECT_GT(swap1, cls);
  EXPECT_GT(swap2, swap1);
  int blank = Find(lines, ">", swap2);  // the empty line: only a new prompt
  ASSERT_GT(blank, swap2) << r.out;
  EXPECT_EQ(lines[blank + 1], "");
  EXPECT_EQ(lines[blank + 2], "> T100");
  ExpectHelpAt(lines, blank + 3);
  int quit = Find(lines, ">SQUITS", blank);
  ASSERT_GT(quit, blank) << r.out;
  ASSERT_LT(size_t(quit) + 2, lines.size());
  EXPECT_EQ(lines[quit + 1], "");
  EXPECT_EQ(lines[quit + 2], "Do you want to save TAVEK enviorment? N");
  EXPECT_EQ(ReadFile(r.dir + "/TAVEK.INI"), "");  // nothing saved

  Shot s;
  ASSERT_TRUE(LoadShot(r.dir + "/screen.png", s));
  ASSERT_EQ(s.w, 640);
  ASSERT_EQ(s.h, 480);
  // The board frame, colour value 57 shown as index 9.
  for (int x = 0; x < 640; ++x) {
    ASSERT_EQ(s.at(x, 270), 9) << x;
    ASSERT_EQ(s.at(x, 479), 9) << x;
  }
  for (int y = 270; y < 480; ++y) {
    ASSERT_EQ(s.at(0, y), 9) << y;
    ASSERT_EQ(s.at(639, y), 9) << y;
  }
  // The console rows hold glyphs in 15 on 0, and nothing else.
  int lit = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 640; ++x) {
      int c = s.at(x, y);
      ASSERT_TRUE(c == 0 || c == 15) << x << "," << y << " = " << c;
      lit += c == 15;
    }
  EXPECT_GT(lit, 1000);
}

TEST(Startup, DirListsTheCurrentDirectoryNatively) {
  std::string dir = ScratchDir("dir");
  WriteFile(dir + "/count.hex", "12345");
  WriteFile(dir + "/Blink.HEX", "12");
  WriteFile(dir + "/notes.txt", "x");
  // The key after the listing is the one DIR waits for; the shot is taken
  // while the listing is on the screen.
  SimRun r = RunSim(std::string(kStartN) + "DIR *.HEX\n{SHOT dir.png}\nL DIRTY.HEX\n\nQUIT\nN\n", {}, dir);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines = Lines(r.out);
  int at = Find(lines, ">DIR *.HEX");
  ASSERT_GE(at, 0) << r.out;
  std::string listing;
  for (size_t i = at + 1; i < lines.size() && lines[i].rfind(">", 0) != 0; ++i) listing += lines[i] + "\n";
  EXPECT_NE(listing.find("Directory of " + dir), std::string::npos) << listing;
  EXPECT_TRUE(std::regex_search(listing, std::regex("\nBlink\\.HEX +2 +[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}\n")))
      << listing;
  EXPECT_TRUE(std::regex_search(listing, std::regex("\ncount\\.hex +5 "))) << listing;
  EXPECT_EQ(listing.find("notes.txt"), std::string::npos) << listing;
  EXPECT_TRUE(std::regex_search(listing, std::regex("2 file\\(s\\) +7 bytes"))) << listing;
  // Any other line holding DIR goes to the shell.
  EXPECT_GE(Find(lines, ">L DIRTY.HEX"), 0);
  EXPECT_NE(r.out.find("L: not found"), std::string::npos) << r.out;

  Shot s;
  ASSERT_TRUE(LoadShot(dir + "/dir.png", s));
  int lit = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x) lit += s.at(x, y) == 15;
  EXPECT_GT(lit, 500);  // the listing is drawn in white
}

TEST(Startup, NoDisplayIsAGraphicsErrorThatPointsToHeadless) {
  std::string dir = ScratchDir("nodisplay");
  // SDL would fall back to an invisible offscreen screen: that is no window.
  std::string cmd = "cd '" + dir + "' && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen '" SIM51_BIN
                    "' </dev/null >out.txt 2>err.txt";
  int st = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 1);
  std::string out = ReadFile(dir + "/out.txt");
  EXPECT_NE(out.find("Graphics error: "), std::string::npos) << out;
  EXPECT_NE(out.find("Press any key to halt:"), std::string::npos) << out;
  EXPECT_NE(out.find("--headless"), std::string::npos) << out;
}

// The same keys typed into the window (with xdotool, under Xvfb) and fed to
// the headless program leave the same screen.
TEST(Window, TypedLinesAndHistoryUnderXvfb) {
  REQUIRE_TOOL("xvfb-run", "Xvfb", "xauth", "xdotool");
  // Start-up key, the environment question, two lines, then Up Up Down
  // (recalling the older line "help" twice) and Enter, then quit.
  SimRun headless = RunSim(" \\\nn\nhelp\nswap\n{UP}{UP}{DOWN}\nquit\nn\n");
  ASSERT_EQ(headless.exit_code, 0) << headless.err;

  std::string dir = ScratchDir("window");
  WriteFile(dir + "/type.sh",
            "'" SIM51_BIN "' --screenshot screen.png >out.txt 2>err.txt &\n"
            "pid=$!\n"
            "w=$(xdotool search --sync --onlyvisible --name '^sim51 - 12 MHz, 1x$' | head -n 1)\n"
            "xdotool windowfocus --sync \"$w\"\n"
            "xdotool key --delay 30 space\n"
            "xdotool type --delay 30 n\n"
            "xdotool key --delay 30 Return\n"
            "xdotool type --delay 30 help\n"
            "xdotool key --delay 30 Return\n"
            "xdotool type --delay 30 swap\n"
            "xdotool key --delay 30 Return Up Up Down Return\n"
            "xdotool type --delay 30 quit\n"
            "xdotool key --delay 30 Return n Return\n"
            "wait $pid\n");
  std::string cmd = "cd '" + dir +
                    "' && timeout 120 xvfb-run -a -s '-screen 0 1600x1200x24' sh type.sh "
                    "</dev/null >xvfb.txt 2>&1";
  int st = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(st)) << ReadFile(dir + "/xvfb.txt");
  ASSERT_EQ(WEXITSTATUS(st), 0) << ReadFile(dir + "/xvfb.txt") << ReadFile(dir + "/err.txt");

  Shot want, got;
  ASSERT_TRUE(LoadShot(headless.dir + "/screen.png", want));
  ASSERT_TRUE(LoadShot(dir + "/screen.png", got));
  ASSERT_EQ(got.w, want.w);
  ASSERT_EQ(got.h, want.h);
  int differ = 0;
  for (size_t i = 0; i < want.index.size(); ++i) differ += want.index[i] != got.index[i];
  EXPECT_EQ(differ, 0) << "pixels that differ between the window and the headless run";
  // The second help text came from the history.
  std::vector<std::string> lines = Lines(headless.out);
  int first = Find(lines, ">help");
  ASSERT_GE(first, 0) << headless.out;
  EXPECT_GE(Find(lines, ">help", first + 1), 0) << headless.out;
}

}  // namespace

namespace {

// DOS runs the shell in the terminal that started the program, with the
// window hidden, and shows the window again when the shell ends. This runs
// itself again under Xvfb, with a terminal of its own for the program.
TEST(Window, DosRunsTheShellInTheStartingTerminal) {
  if (!std::getenv("SIM51_DOS_UNDER_XVFB")) {
    REQUIRE_TOOL("xvfb-run", "Xvfb", "xauth", "xdotool");
    ExpectInnerRunPasses("SIM51_DOS_UNDER_XVFB=1", "timeout 120 xvfb-run -a -s '-screen 0 1600x1200x24'",
                         "Window.DosRunsTheShellInTheStartingTerminal", 1, ScratchDir("dos"));
    return;
  }
  int fd = -1;
  pid_t pid = forkpty(&fd, nullptr, nullptr, nullptr);
  if (pid < 0) GTEST_SKIP() << "no pseudo-terminal here";
  if (pid == 0) {
    setenv("SHELL", "/bin/sh", 1);
    execl(SIM51_BIN, SIM51_BIN, "--screenshot", "screen.png", static_cast<char*>(nullptr));
    _exit(127);
  }
  auto xdo = [](const std::string& args) { return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()); };
  const std::string find = "search --sync --onlyvisible --name '^sim51 - 12 MHz, 1x$' windowfocus --sync";
  std::string seen;
  ASSERT_EQ(xdo(find), 0);
  xdo("key --delay 30 space");
  xdo("type --delay 30 n");
  xdo("key --delay 30 Return");
  xdo("type --delay 30 dos");
  xdo("key --delay 30 Return");
  ASSERT_TRUE(ReadUntil(fd, &seen, "TYPE 'EXIT' and you will return to program.", 20000)) << seen;
  EXPECT_NE(xdo("search --onlyvisible --name '^sim51 - 12 MHz, 1x$'"), 0) << "the window stays shown while the shell runs";
  const char* line = "echo from-shell-$((6*7)); exit\n";
  ASSERT_EQ(write(fd, line, std::strlen(line)), ssize_t(std::strlen(line)));
  ASSERT_TRUE(ReadUntil(fd, &seen, "from-shell-42", 20000)) << seen;
  ASSERT_EQ(xdo(find), 0) << "the window came back";
  xdo("type --delay 30 quit");
  xdo("key --delay 30 Return n Return");
  ReadUntil(fd, &seen, "never printed", 5000);
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  close(fd);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0) << seen;
  Shot s;
  ASSERT_TRUE(LoadShot("screen.png", s));
  EXPECT_EQ(s.at(0, 270), 9);  // the board came back with the window
}

}  // namespace

namespace {

// Headless with the keys typed on a terminal: each prompt shows before the
// program waits for the line, and the typed line is not printed twice.
TEST(Startup, HeadlessOnATerminalShowsThePromptBeforeWaiting) {
  std::string dir = ScratchDir("tty");
  int fd = -1;
  pid_t pid = forkpty(&fd, nullptr, nullptr, nullptr);
  if (pid < 0) GTEST_SKIP() << "no pseudo-terminal here";
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl(SIM51_BIN, SIM51_BIN, "--headless", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  auto type = [&](const char* line) { ASSERT_EQ(write(fd, line, std::strlen(line)), ssize_t(std::strlen(line))); };
  type("\n");  // the key that ends the start-up picture
  ASSERT_TRUE(ReadUntil(fd, &seen, "Do you want to load TAVEK enviorment? ", 10000)) << seen;
  type("n\n");
  ASSERT_TRUE(ReadUntil(fd, &seen, "\n>", 10000)) << seen;
  type("help\n");
  ASSERT_TRUE(ReadUntil(fd, &seen, "H[0..3]:breakpoint", 10000)) << seen;
  type("quit\n");
  ASSERT_TRUE(ReadUntil(fd, &seen, "Do you want to save TAVEK enviorment? ", 10000)) << seen;
  type("n\n");
  ReadUntil(fd, &seen, "never printed", 10000);
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  close(fd);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
  // "help" shows after the prompt as it is typed; the console line is not
  // printed again.
  size_t first = seen.find(">help");
  ASSERT_NE(first, std::string::npos) << seen;
  EXPECT_EQ(seen.find(">help", first + 1), std::string::npos) << seen;
}

TEST(Startup, KeysFromStandardInput) {
  std::string dir = ScratchDir("stdin");
  WriteFile(dir + "/keys.txt", std::string(kStartN) + "TIME\nQUIT\nN\n");
  std::string cmd = "cd '" + dir + "' && '" SIM51_BIN "' --headless <keys.txt >out.txt 2>err.txt";
  int st = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0) << ReadFile(dir + "/err.txt");
  std::string out = ReadFile(dir + "/out.txt");
  EXPECT_NE(out.find("\nThe current time is "), std::string::npos) << out;
  EXPECT_NE(out.find("\nDo you want to save TAVEK enviorment? N\n"), std::string::npos) << out;
}

}  // namespace
