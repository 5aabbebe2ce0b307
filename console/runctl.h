#pragma once

void Trace(char* command);
void Step(char* command);
void Go(char* command);
void SetBreak(char* string);
int CheckBreakPoint();
void Report(char* command);
void Reset(char* command);
