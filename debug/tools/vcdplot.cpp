// vcdplot: draws signals of a Value Change Dump as a waveform view and
// writes it as a 640x480 indexed PNG, with the platform's own surface, font
// and PNG writer.
//
//   vcdplot IN.vcd OUT.png TITLE SIGNAL...
//
// A SIGNAL is a variable's full name (scope.name, as sim51.P1.P1 or
// sim51.P1.P1_0); a vector is drawn as a bus with its value in hex, a bit as
// a line between a low and a high level. The time axis runs from 0 to the
// dump's last time stamp.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/surface.h"

namespace {

struct Signal {
  std::string name;
  int width = 1;
  std::vector<std::pair<double, unsigned long long>> changes;  // time (s), value
};

double unit_seconds(const std::string& ts) {
  const size_t i = ts.find_first_not_of("0123456789");
  const double n = i == 0 ? 1 : std::atof(ts.substr(0, i).c_str());
  const std::string u = ts.substr(i);
  const double k = u == "s" ? 1 : u == "ms" ? 1e-3 : u == "us" ? 1e-6 : u == "ns" ? 1e-9 : u == "ps" ? 1e-12 : 1e-15;
  return n * k;
}

// Reads the variables named in `wanted` and the end time; false when the
// file is not a dump.
bool read_vcd(const std::string& path, std::vector<Signal>& wanted, double* end) {
  std::ifstream in(path);
  if (!in) return false;
  std::map<std::string, std::vector<Signal*>> by_id;
  std::vector<std::string> scope;
  std::string tok, timescale = "1s";
  double t = 0, unit = 1;
  bool defs = true;
  while (in >> tok) {
    if (defs) {
      std::vector<std::string> w{tok};
      while (tok != "$end" && in >> tok) w.push_back(tok);
      if (w[0] == "$timescale" && w.size() >= 3) timescale = w[1];
      else if (w[0] == "$scope" && w.size() >= 3) scope.push_back(w[2]);
      else if (w[0] == "$upscope" && !scope.empty()) scope.pop_back();
      else if (w[0] == "$var" && w.size() >= 6) {
        std::string full;
        for (const std::string& s : scope) full += s + ".";
        full += w[4];
        for (Signal& s : wanted)
          if (s.name == full) {
            s.width = std::atoi(w[2].c_str());
            by_id[w[3]].push_back(&s);
          }
      } else if (w[0] == "$enddefinitions") {
        defs = false;
        unit = unit_seconds(timescale);
      }
      continue;
    }
    std::string id;
    unsigned long long v = 0;
    if (tok[0] == '#') {
      t = double(std::strtoull(tok.c_str() + 1, nullptr, 10)) * unit;
      continue;
    }
    if (tok[0] == 'b') {
      in >> id;
      v = std::strtoull(tok.c_str() + 1, nullptr, 2);
    } else if (tok[0] == '0' || tok[0] == '1') {
      id = tok.substr(1);
      v = unsigned(tok[0] - '0');
    } else {
      continue;
    }
    for (Signal* s : by_id[id]) s->changes.emplace_back(t, v);
  }
  *end = t;
  return !defs;
}

// A round step for the time axis (1, 2 or 5 times a power of ten).
double tick_step(double span) {
  double step = 1e-12;
  while (span / step > 10) {
    if (span / (step * 2) <= 10) return step * 2;
    if (span / (step * 5) <= 10) return step * 5;
    step *= 10;
  }
  return step;
}

std::string time_text(double t, double step) {
  char buf[32];
  if (step >= 1) std::snprintf(buf, sizeof buf, "%gs", t);
  else if (step >= 1e-3) std::snprintf(buf, sizeof buf, "%gms", t * 1e3);
  else if (step >= 1e-6) std::snprintf(buf, sizeof buf, "%gus", t * 1e6);
  else std::snprintf(buf, sizeof buf, "%gns", t * 1e9);
  return buf;
}

constexpr int kLeft = 96, kRight = 624, kTop = 40, kRow = 40;
constexpr int kWhite = 15, kGrey = 8, kGreen = 10, kYellow = 14, kCyan = 11;

int x_of(double t, double end) { return kLeft + int((t / end) * (kRight - kLeft) + 0.5); }

void draw(const std::vector<Signal>& sig, double end, const std::string& title) {
  gfx_reset();
  gfx_setcolor(kWhite);
  gfx_outtextxy(8, 12, title.c_str());
  const int bottom = kTop + kRow * int(sig.size());
  // Time axis and grid.
  const double step = tick_step(end);
  for (double t = 0; t <= end * 1.0001; t += step) {
    const int x = x_of(t, end);
    gfx_setcolor(kGrey);
    for (int y = kTop; y < bottom; y += 4) gfx_putpixel(x, y, kGrey);
    gfx_setcolor(kWhite);
    gfx_line(x, bottom, x, bottom + 4);
    const std::string text = time_text(t, step);
    int tx = x - int(text.size()) * 4;
    if (tx + int(text.size()) * 8 > 639) tx = 639 - int(text.size()) * 8;
    gfx_outtextxy(tx, bottom + 10, text.c_str());
  }
  gfx_setcolor(kWhite);
  gfx_line(kLeft, bottom, kRight, bottom);

  for (size_t i = 0; i < sig.size(); ++i) {
    const Signal& s = sig[i];
    const int y0 = kTop + kRow * int(i), hi = y0 + 10, lo = y0 + 30;
    std::string label = s.name.substr(s.name.rfind('.') + 1);
    gfx_setcolor(kWhite);
    gfx_outtextxy(8, y0 + 16, label.c_str());
    for (size_t k = 0; k < s.changes.size(); ++k) {
      const int x1 = x_of(s.changes[k].first, end);
      const int x2 = k + 1 < s.changes.size() ? x_of(s.changes[k + 1].first, end) : kRight;
      const unsigned long long v = s.changes[k].second;
      if (s.width == 1) {
        gfx_setcolor(kGreen);
        const int y = v ? hi : lo;
        gfx_line(x1, y, x2, y);
        if (k + 1 < s.changes.size()) gfx_line(x2, hi, x2, lo);
      } else {
        gfx_setcolor(kYellow);
        gfx_line(x1 + 2, hi, x2 - 2, hi);
        gfx_line(x1 + 2, lo, x2 - 2, lo);
        gfx_line(x1, y0 + 20, x1 + 2, hi);
        gfx_line(x1, y0 + 20, x1 + 2, lo);
        gfx_line(x2, y0 + 20, x2 - 2, hi);
        gfx_line(x2, y0 + 20, x2 - 2, lo);
        char text[24];
        std::snprintf(text, sizeof text, "%0*llX", (s.width + 3) / 4, v);
        const int room = x2 - x1 - 6;
        if (room >= int(std::string(text).size()) * 8) {
          gfx_setcolor(kCyan);
          gfx_outtextxy((x1 + x2) / 2 - int(std::string(text).size()) * 4, y0 + 16, text);
        }
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: vcdplot IN.vcd OUT.png TITLE SIGNAL...\n");
    return 2;
  }
  std::vector<Signal> sig;
  for (int i = 4; i < argc; ++i) sig.push_back(Signal{argv[i], 1, {}});
  double end = 0;
  if (!read_vcd(argv[1], sig, &end) || end <= 0) {
    std::fprintf(stderr, "vcdplot: %s is no value change dump with a time span\n", argv[1]);
    return 1;
  }
  for (const Signal& s : sig)
    if (s.changes.empty()) {
      std::fprintf(stderr, "vcdplot: no signal %s in %s\n", s.name.c_str(), argv[1]);
      return 1;
    }
  draw(sig, end, argv[3]);
  std::string err;
  if (!write_screenshot(argv[2], &err)) {
    std::fprintf(stderr, "vcdplot: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
