// Text cursor and standard streams, DOS-style names and DIR, the port log
// and screenshots.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/exit.h"
#include "platform/fonts.h"
#include "platform/surface.h"
#include "platform/system.h"
#include "platform/textio.h"

namespace {

// Checks the text, file, port, printer and exit behaviour of the platform layer by what can be
// seen from outside: pixels of a text cell, captured stdout, files on disk and exit codes. Slurp,
// Spit and TempDir handle the files, and CellShows compares a cell with the font. The cursor, the
// port log, the key script and the graphics state belong to the whole process, so tests set or
// clear what they depend on before using it. Tests that end the program or break its printer pipe
// do so in the child process of a death test.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  // A file that cannot be opened gives an empty string, the same as an empty file.
  ss << f.rdbuf();
  return ss.str();
}

// Replaces any existing content. The stream is closed on return, so the data can be read back at
// once.
void Spit(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary);
  f << data;
}

// A fresh directory for one test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the X's in place, so this has to be a writable array and not a pointer to
    // a literal.
    char tmpl[] = "/tmp/sim51_platform_XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::string cmd = "rm -rf '" + path_ + "'";
    // A failed removal is ignored; the directory then stays behind in /tmp.
    if (std::system(cmd.c_str()) != 0) {
    }
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Column and row count from 0 here but from 1 in tc_gotoxy, so text written at cursor 3,2 is
// looked up in cell 2,1. All 128 pixels must match, colour 15 on 0, so remains of an older
// character also fail.
bool CellShows(int col, int row, unsigned char c) {
  gfx_sync();
  for (int r = 0; r < 16; ++r)
    for (int b = 0; b < 8; ++b) {
      int want = (kFont8x16[c][r] & (0x80 >> b)) ? 15 : 0;
      if (surface.pix[16 * row + r][8 * col + b] != want) return false;
    }
  return true;
}

class StreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_use_script("");
    ASSERT_EQ(graphics_start(), 0);
    // Empties the stdio buffer so that earlier output does not end up in what a test captures.
    fflush(stdout);
  }
  void TearDown() override { graphics_close(); }
};

TEST_F(StreamsTest, CursorMovesOutsideTheWindowAreIgnored) {
  struct Case {
    int col, row;
    bool moves;
  } cases[] = {{1, 1, true},  {80, 25, true}, {0, 5, false},  {81, 5, false},
               {5, 0, false}, {5, 26, false}, {-1, -1, false}, {40, 13, true}};
  for (const Case& c : cases) {
    // Each case starts from a known position. One bad coordinate must reject the whole move: 0,5
    // leaves the cursor at 10,10, not at 10,5.
    tc_gotoxy(10, 10);
    tc_gotoxy(c.col, c.row);
    EXPECT_EQ(tc_wherex(), c.moves ? c.col : 10) << c.col << "," << c.row;
    EXPECT_EQ(tc_wherey(), c.moves ? c.row : 10) << c.col << "," << c.row;
  }
}

TEST_F(StreamsTest, TextIsDrawnAtTheCursorAndCopiedToStdout) {
  tc_gotoxy(3, 2);
  testing::internal::CaptureStdout();
  // The cursor starts at 3,2, so A and 7 land in cells 2 and 3 of row 1. B then takes column 1 of
  // the next row and leaves the cursor at 2,3.
  std_printf("A%d\nB", 7);
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "A7\nB");
  EXPECT_TRUE(CellShows(2, 1, 'A'));
  EXPECT_TRUE(CellShows(3, 1, '7'));
  EXPECT_TRUE(CellShows(0, 2, 'B'));  // a newline goes to column 1 of the next row
  EXPECT_EQ(tc_wherex(), 2);
  EXPECT_EQ(tc_wherey(), 3);
}

TEST_F(StreamsTest, LongTextWrapsAndTheBottomRowScrollsUp) {
  // The last column of the row above the bottom one: X fills it and Y wraps to the bottom row
  // without scrolling yet.
  tc_gotoxy(80, 24);
  testing::internal::CaptureStdout();
  std_write("XY");
  EXPECT_TRUE(CellShows(79, 23, 'X'));
  EXPECT_TRUE(CellShows(0, 24, 'Y'));
  // A newline on row 25 has nowhere to go, so the text moves up: X from cell row 23 to 22, Y from
  // 24 to 23.
  std_write("\nZ");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(tc_wherey(), 25);
  EXPECT_TRUE(CellShows(79, 22, 'X'));  // moved up one row
  EXPECT_TRUE(CellShows(0, 23, 'Y'));
  EXPECT_TRUE(CellShows(0, 24, 'Z'));
  for (int y = 400; y < SCREEN_H; ++y)  // below the 25 rows nothing moved in
    for (int x = 0; x < SCREEN_W; ++x) ASSERT_EQ(surface.pix[y][x], 0) << x << "," << y;
}

TEST_F(StreamsTest, ReadWordTakesTheFirstWordOfATypedLine) {
  // n is the room in the buffer including the terminator, so "abcdef" with n = 4 yields "abc".
  // Leading blanks and all after the first word are dropped, a backspace removes the typed b, and
  // a function key adds nothing.
  struct Case {
    const char* script;
    size_t n;
    const char* word;
  } cases[] = {
      {"  name.ini rest\n", 80, "name.ini"},
      {"abcdef\n", 4, "abc"},
      {"\n", 80, ""},
      {"ab{BS}c\n", 80, "ac"},
      {"{F1}x\n", 80, "x"},
  };
  for (const Case& c : cases) {
    platform_use_script(c.script);
    char buf[80];
    // With the buffer full of '#', a missing terminator cannot be hidden by a zero that happened
    // to be there.
    std::memset(buf, '#', sizeof buf);
    testing::internal::CaptureStdout();
    std_read_word(buf, c.n);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(buf, c.word) << c.script;
  }
}

TEST_F(StreamsTest, TranscriptLinesLoseTrailingBlanks) {
  testing::internal::CaptureStdout();
  // Only blanks at the end are cut; the leading one of " x " stays, and an empty line still prints
  // its newline.
  transcript_line(">HELP   ");
  transcript_line("");
  transcript_line(" x ");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), ">HELP\n\n x\n");
}

TEST(Streams, WithoutGraphicsTextGoesOnlyToStdout) {
  platform_use_script("");
  graphics_close();
  // A marker where the Q would be drawn: a glyph cell is painted in 0 and 15 only, so a surviving
  // 3 proves that the screen was not touched.
  surface.pix[0][0] = 3;
  tc_gotoxy(1, 1);
  testing::internal::CaptureStdout();
  std_write("Q");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Q");
  EXPECT_EQ(surface.pix[0][0], 3);
  EXPECT_EQ(tc_wherex(), 1);
}

TEST(DosNames, WildcardsMatchWithoutRegardToCase) {
  // A question mark stands for exactly one character, so C?UNT does not match CUNT. "*.*" also
  // takes names without a dot, and a pattern without an extension takes any extension: TAVEK
  // matches tavek.ini but not tavekx.ini.
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.HEX", "count.hex", true},    {"*.HEX", "count.hexx", false}, {"*.HEX", "count", false},
      {"C?UNT.*", "Count.asm", true},  {"C?UNT.*", "COUNT", true},     {"C?UNT.*", "CUNT.A", false},
      {"*.*", "README", true},         {"*", "a.b.c", true},           {"TAVEK", "tavek.ini", true},
      {"TAVEK", "tavek", true},        {"TAVEK", "tavekx.ini", false}, {"T*", "tavek.cfg", true},
      {"*X*.H?X", "boxes.hex", true},  {"?", "ab", false},             {"A.HEX", "a.hex", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dos_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

TEST(DosNames, DirLinesAreRecognisedByTheirFirstWord) {
  // The arguments are the text straight after DIR with its blank kept. A slash ends the word too,
  // so "dir/w" gives "/w", while DIRTY is a different word.
  struct Case {
    const char* line;
    bool dir;
    const char* args;
  } cases[] = {
      {"DIR", true, ""},          {"DIR *.HEX", true, " *.HEX"}, {"  dir/w", true, "/w"},
      {"L DIRTY.HEX", false, ""}, {"DIRTY", false, ""},          {"XDIR", false, ""},
  };
  for (const Case& c : cases) {
    std::string args;
    EXPECT_EQ(dos_is_dir_line(c.line, &args), c.dir) << c.line;
    if (c.dir) {
      EXPECT_EQ(args, c.args) << c.line;
    }
  }
}

TEST(DosNames, ExistingFilesAreFoundWhateverTheirCase) {
  TempDir d;
  Spit(d / "Count.hex", "lower");
  mkdir((d / "Sub").c_str(), 0755);
  Spit(d / "Sub/a.txt", "in sub");

  FILE* f = dos_fopen((d / "COUNT.HEX").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buf[16] = {};
  // Reading one byte less than the zeroed buffer holds keeps it terminated for the string
  // comparison.
  EXPECT_EQ(std::fread(buf, 1, sizeof buf - 1, f), 5u);
  std::fclose(f);
  EXPECT_STREQ(buf, "lower");
  EXPECT_EQ(Slurp(dos_resolve_path(d / "SUB/A.TXT")), "in sub");  // directories too

  // Writing a name that exists under another case overwrites that file.
  f = dos_fopen((d / "COUNT.HEX").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  std::fclose(f);
  EXPECT_EQ(Slurp(d / "Count.hex"), "new");
  struct stat st;
  // The exact upper case name must still be absent, which shows that the write went to Count.hex
  // and made no second file. This needs a file system that tells case apart.
  EXPECT_NE(stat((d / "COUNT.HEX").c_str(), &st), 0);

  // A new file keeps its name as given.
  f = dos_fopen((d / "NEW.HEX").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(stat((d / "NEW.HEX").c_str(), &st), 0);

  EXPECT_EQ(dos_fopen((d / "MISSING.HEX").c_str(), "rb"), nullptr);
  EXPECT_EQ(dos_fopen("", "rb"), nullptr);
}

TEST(DosNames, AnExactNameWinsAndAnAmbiguousOneIsNotGuessed) {
  TempDir d;
  Spit(d / "a.hex", "1");
  Spit(d / "A.hex", "2");
  // Both a.hex and A.hex differ from the request only in case, so the open fails instead of
  // picking one.
  EXPECT_EQ(dos_fopen((d / "A.HEX").c_str(), "rb"), nullptr);
  // Spit opens the name exactly as given, without the case search, so this makes a third file.
  Spit(d / "A.HEX", "3");
  EXPECT_EQ(Slurp(dos_resolve_path(d / "A.HEX")), "3");
}

TEST(DosNames, DirListsMatchingEntriesWithSizes) {
  TempDir d;
  Spit(d / "count.hex", "12345");
  Spit(d / "Blink.HEX", "12");
  Spit(d / "notes.txt", "x");
  Spit(d / ".hidden", "x");
  mkdir((d / "sub").c_str(), 0755);

  // The leading blank imitates the argument text that dos_is_dir_line returns.
  std::string all = dos_dir_listing(" " + d.path());
  EXPECT_NE(all.find("Directory of " + d.path()), std::string::npos) << all;
  EXPECT_NE(all.find("count.hex"), std::string::npos);
  EXPECT_NE(all.find("notes.txt"), std::string::npos);
  EXPECT_NE(all.find("<DIR>"), std::string::npos);
  EXPECT_EQ(all.find(".hidden"), std::string::npos);
  EXPECT_LT(all.find("Blink.HEX"), all.find("count.hex"));  // sorted without regard to case

  // The /W switch must not be taken for part of the path, and the lower case pattern must also
  // find Blink.HEX.
  std::string hex = dos_dir_listing(" /W " + d.path() + "/*.hex");
  EXPECT_NE(hex.find("count.hex"), std::string::npos) << hex;
  EXPECT_NE(hex.find("Blink.HEX"), std::string::npos);
  EXPECT_EQ(hex.find("notes.txt"), std::string::npos);
  // Cuts out the one line of count.hex, so that the 5 has to be that file's own size and not a
  // number from elsewhere in the listing.
  size_t line = hex.find("count.hex");
  EXPECT_NE(hex.substr(line, hex.find('\n', line) - line).find(" 5 "), std::string::npos) << hex;
  EXPECT_NE(hex.find("2 file(s)"), std::string::npos) << hex;
  // The total covers the listed files only: 5 + 2 bytes.
  EXPECT_NE(hex.find(" 7 bytes"), std::string::npos) << hex;

  EXPECT_NE(dos_dir_listing(" " + d.path() + "/*.ZIP").find("File not found"), std::string::npos);
}

TEST(Shell, CommandOutputIsShown) {
  platform_use_script("");
  graphics_close();
  testing::internal::CaptureStdout();
  // The second echo goes to stderr, so both streams have to be shown, in the order written.
  shell_run("echo one; echo two >&2");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "one\ntwo\n");
}

TEST(PortLog, OneLinePerWrite) {
  // The log is shared by the whole process, so entries from earlier tests would spoil the count.
  port_log_clear();
  port_out(0x37A, 0x04);
  port_out(0x378, 0x12);
  port_out(0x37A, 0xFF);
  size_t n = 0;
  const PortWrite* w = port_log(&n);
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(w[1].port, 0x378);
  EXPECT_EQ(w[1].value, 0x12);
  // Hexadecimal in upper case, with the value padded to two digits: 4 is written as 04.
  EXPECT_EQ(port_log_text(), "37A 04\n378 12\n37A FF\n");
  port_log_clear();
  EXPECT_EQ(port_log_text(), "");
}

TEST(Clock, TimeOfDayIsInRange) {
  TimeOfDay t = time_of_day();
  EXPECT_GE(t.hour, 0);
  EXPECT_LT(t.hour, 24);
  EXPECT_LT(t.minute, 60);
  // Second 60 is allowed for a leap second.
  EXPECT_LT(t.second, 61);
  EXPECT_GE(t.hundredth, 0);
  EXPECT_LT(t.hundredth, 100);
}

TEST(Screenshot, IndexedPngHoldsColourIndicesAndThePalette) {
  platform_use_script("");
  ASSERT_EQ(graphics_start(), 0);
  // Sixteen vertical bands of 40 pixels, one for each colour index; column 100 falls in band 2 and
  // column 639 in band 15.
  for (int y = 0; y < SCREEN_H; ++y)
    for (int x = 0; x < SCREEN_W; ++x) surface.pix[y][x] = uint8_t((x / 40) & 15);
  // The last pixel differs from its band, so a shifted or flipped picture is noticed.
  surface.pix[479][639] = 9;
  TempDir d;
  std::string path = d / "s.png";
  std::string err;
  ASSERT_TRUE(write_screenshot(path.c_str(), &err)) << err;

  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here with a nonzero value, which fails the test instead
  // of ending the process.
  ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
  png_init_io(png, f);
  png_read_info(png, info);
  EXPECT_EQ(png_get_image_width(png, info), 640u);
  EXPECT_EQ(png_get_image_height(png, info), 480u);
  EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(png_get_bit_depth(png, info), 8);
  png_colorp pal = nullptr;
  int npal = 0;
  png_get_PLTE(png, info, &pal, &npal);
  ASSERT_EQ(npal, 16);
  // The file holds RGB values, so the palette's EGA codes are converted before comparing.
  for (int i = 0; i < 16; ++i) {
    uint8_t rgb[3];
    ega_to_rgb(surface.palette[i], rgb);
    EXPECT_EQ(pal[i].red, rgb[0]);
    EXPECT_EQ(pal[i].green, rgb[1]);
    EXPECT_EQ(pal[i].blue, rgb[2]);
  }
  std::vector<uint8_t> pix(640 * 480);
  std::vector<png_bytep> rows(480);
  // The row pointers lead into the one flat buffer, so pix must not be resized before
  // png_read_image has filled it.
  for (int y = 0; y < 480; ++y) rows[y] = &pix[size_t(y) * 640];
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  EXPECT_EQ(pix[0], 0);
  EXPECT_EQ(pix[100], 2);
  EXPECT_EQ(pix[639], 15);
  EXPECT_EQ(pix[479 * 640 + 639], 9);

  // The directory does not exist, so the call has to return false and name the path in the error
  // text.
  EXPECT_FALSE(write_screenshot((d / "no/such/dir.png").c_str(), &err));
  EXPECT_NE(err.find("no/such/dir.png"), std::string::npos);
  graphics_close();
}

TEST(Printer, TextIsAppendedToThePrinterFile) {
  TempDir d;
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // The printer file is opened by a relative name, so the test works inside the temporary
  // directory and changes back before that directory is removed.
  ASSERT_EQ(chdir(d.path().c_str()), 0);
  Spit("PRN.TXT", "before\n");
  platform_use_script("");
  EXPECT_TRUE(printer_write("one\r\n"));
  EXPECT_TRUE(printer_write("two"));
  // The text is read back while the printer is still in use, so each write must have reached the
  // file on return. Line ends stay as given, and the old content is kept.
  EXPECT_EQ(Slurp("PRN.TXT"), "before\none\r\ntwo");
  ASSERT_EQ(chdir(old), 0);
}

}  // namespace

namespace {

// What the program leaves behind when it ends: the port log, the screenshot
// and whatever went to a printer command.
TEST(ExitDeathTest, ProgramExitWritesThePortLogScreenshotAndPrinterPipe) {
  // This style forks and carries on from here. The "threadsafe" style would run the test again
  // from its start, with another temporary directory.
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must see this test's directory
  TempDir d;
  const std::string log = d / "ports.txt", shot = d / "shot.png", printed = d / "printed.txt";
  // Codes 3 and 4 tell which step of the setup failed. std::_Exit skips the normal clean-up, so
  // the files checked below can only come from the program_exit path.
  EXPECT_EXIT(
      {
        PlatformOptions o;
        o.headless = true;
        o.keys = "/dev/null";
        o.parport_log = log;
        o.screenshot = shot;
        o.printer = "|cat > '" + printed + "'";
        std::string err;
        if (!platform_setup(o, &err)) std::_Exit(3);
        if (graphics_start() != 0) std::_Exit(4);
        port_log_clear();
        port_out(0x37A, 0x04);
        port_out(0x378, 0x5A);
        printer_write("0000 : 80 FE\r\n");
        program_exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Slurp(log), "37A 04\n378 5A\n");
  EXPECT_EQ(Slurp(printed), "0000 : 80 FE\r\n");  // the pipe was closed and drained
  FILE* f = std::fopen(shot.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // A PNG file begins with a fixed eight-byte signature; png_sig_cmp returns 0 when it matches.
  unsigned char sig[8] = {};
  EXPECT_EQ(std::fread(sig, 1, 8, f), 8u);
  std::fclose(f);
  EXPECT_EQ(png_sig_cmp(sig, 0, 8), 0);
}

TEST(ExitDeathTest, AScreenshotThatCannotBeWrittenFailsTheExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Setup accepts the path, and the failure shows only when the picture is written: the exit code
  // becomes 1 although program_exit was given 0.
  EXPECT_EXIT(
      {
        PlatformOptions o;
        o.headless = true;
        o.keys = "/dev/null";
        o.screenshot = "/nonexistent/dir/shot.png";
        std::string err;
        if (!platform_setup(o, &err)) std::_Exit(3);
        program_exit(0);
      },
      ::testing::ExitedWithCode(1), "cannot write the screenshot /nonexistent/dir/shot.png");
}

TEST(ExitDeathTest, APrinterCommandThatEndsEarlyFailsTheWriteOnly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The command ends without reading. The loop offers up to 200 * 65536 bytes, far more than a
  // pipe holds, so a write must fail. Code 7 also proves that the process outlived the broken pipe
  // and got false back.
  EXPECT_EXIT(
      {
        PlatformOptions o;
        o.headless = true;
        o.keys = "/dev/null";
        o.printer = "|true";
        std::string err;
        if (!platform_setup(o, &err)) std::_Exit(3);
        std::string chunk(65536, 'x');
        for (int i = 0; i < 200; ++i)
          if (!printer_write(chunk.c_str())) std::_Exit(7);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST(Setup, MissingKeysFileAndPortAreReported) {
  // The second case names a readable keys file, so that setup gets as far as the port and the
  // message is about that.
  struct Case {
    const char* keys;
    const char* parport;
    const char* says;
  } cases[] = {
      {"/nonexistent/keys.txt", "", "/nonexistent/keys.txt"},
      {"/dev/null", "/nonexistent/parport0", "parallel port /nonexistent/parport0"},
  };
  for (const Case& c : cases) {
    PlatformOptions o;
    o.headless = true;
    o.keys = c.keys;
    o.parport = c.parport;
    std::string err;
    EXPECT_FALSE(platform_setup(o, &err)) << c.says;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
  // Leaves an empty key script for later tests after the failed setups.
  platform_use_script("");
}

}  // namespace
