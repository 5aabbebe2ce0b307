// Placeholder until this part lands.
#include "board/place.h"

void SET(char*) {}
void OPEN(char*) {}
void CLOSE(char*) {}
void ClearBoardArea() {}
