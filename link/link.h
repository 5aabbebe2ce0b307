// Write cycle of the external RAM board on the parallel port.
#pragma once

#include <cstdint>

struct LinkState { unsigned char Data37A; };
extern LinkState lnk;

void Enable373();
void Disable373();
void SelectNone();
void SelectControl();
void SelectDataBus();
void SelectAddressHigh();
void SelectAddressLow();
void WriteRAM();
void PutData(int address, unsigned char data);
void ReadRAM();
void ReadData(int address);
void DOWNLOAD();
