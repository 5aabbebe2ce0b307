// Write cycle of the external RAM board on the parallel port.
//
// The board latches a 16-bit address, a data byte and its control lines from
// the port's data register (0x378); which latch takes the byte is chosen by
// three lines of the control register (0x37A), and control bit 2 enables the
// latches while a cycle runs. The control register is only ever written from
// its shadow byte Data37A.
#include "link/link.h"

#include "board/console.h"
#include "core/machine.h"
#include "core/numtext.h"
#include "link/linkport.h"
#include "platform/system.h"

LinkState lnk;
LinkPortWriter link_port_out = port_out;

namespace {

constexpr unsigned kDataPort = 0x378;
constexpr unsigned kControlPort = 0x37A;

// Select codes (bits 3, 1, 0 of the control register).
constexpr unsigned char kSelNone = 0x00;
constexpr unsigned char kSelControl = 0x08;
constexpr unsigned char kSelDataBus = 0x09;
constexpr unsigned char kSelAddressHigh = 0x0A;
constexpr unsigned char kSelAddressLow = 0x0B;

// Control-line bytes for the board.
constexpr unsigned char kRest = 0x0E;
constexpr unsigned char kWritePulse = 0x0A;
constexpr unsigned char kRead = 0x06;

inline void WriteControl() { link_port_out(kControlPort, lnk.Data37A); }
inline void WriteDataPort(unsigned char v) { link_port_out(kDataPort, v); }

inline void Select(unsigned char code) {
  lnk.Data37A = static_cast<unsigned char>((lnk.Data37A & 0xF4) | code);
  WriteControl();
}

}  // namespace

void Enable373() {
  lnk.Data37A = static_cast<unsigned char>(lnk.Data37A & ~0x04);
  WriteControl();
}

void Disable373() {
  lnk.Data37A = static_cast<unsigned char>(lnk.Data37A | 0x04);
  WriteControl();
}

void SelectNone() { Select(kSelNone); }
void SelectControl() { Select(kSelControl); }
void SelectDataBus() { Select(kSelDataBus); }
void SelectAddressHigh() { Select(kSelAddressHigh); }
void SelectAddressLow() { Select(kSelAddressLow); }

void WriteRAM() {
  SelectControl();
  WriteDataPort(kRest);
  WriteDataPort(kWritePulse);
  WriteDataPort(kRest);
  SelectNone();
}

void PutData(int address, unsigned char data) {
  Enable373();
  SelectAddressHigh();
  WriteDataPort(static_cast<unsigned char>((address / 256) & 0xFF));
  SelectAddressLow();
  WriteDataPort(static_cast<unsigned char>(address % 256));
  SelectDataBus();
  WriteDataPort(data);
  WriteRAM();
  Disable373();
}

void ReadRAM() {
  SelectControl();
  WriteDataPort(kRead);
  delay_ms(1);
}

void ReadData(int address) {
  SelectAddressHigh();
  WriteDataPort(static_cast<unsigned char>((address / 256) & 0xFF));
  SelectAddressLow();
  WriteDataPort(static_cast<unsigned char>(address % 256));
  ReadRAM();
}

void DOWNLOAD() {
  char line[80];
  put_string("\nStart Address:");
  getstring(line);
  int start = int16_t(integer(line));
  put_string("\nEnd Address:");
  getstring(line);
  int end = int16_t(integer(line));

  DownloadRange(start, end);
  if (const char* absent = port_absent_reason()) {
    put_string("\nNothing sent: ");
    put_string(absent);
    put_string(".");
  } else {
    put_string("\nDownLoad Complete !");
  }
}

void DownloadRange(int start, int end) {
  // The range counts as signed 16-bit numbers and includes its end. Only the
  // part of it that lies inside the ROM area is sent; addresses outside the
  // area are skipped.
  start = int16_t(start);
  end = int16_t(end);
  if (start < 0) start = 0;
  if (end > int(RomSize()) - 1) end = int(RomSize()) - 1;
  for (int a = start; a <= end; ++a) PutData(a, m.RAM[AREA_ROM][a]);
}
