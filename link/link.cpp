// Placeholder until this part lands.
#include "link/link.h"

LinkState lnk;
void Enable373() {}
void Disable373() {}
void SelectNone() {}
void SelectControl() {}
void SelectDataBus() {}
void SelectAddressHigh() {}
void SelectAddressLow() {}
void WriteRAM() {}
void PutData(int, unsigned char) {}
void ReadRAM() {}
void ReadData(int) {}
void DOWNLOAD() {}
