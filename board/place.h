// Console commands that wire, show and hide board devices.
#pragma once

void SET(char* command);
void OPEN(char* command);
void CLOSE(char* command);
// Clears the inside of the board frame, (1,271)-(638,478).
void ClearBoardArea();
