#pragma once

// The COMPILE command: with either bound -1 it asks for both.
void Compile(int start, int end);
