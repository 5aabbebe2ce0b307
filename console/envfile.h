#pragma once

// Returns false when the file could not be written (nothing left half written).
bool SAVEINI(const char* filename);
// Returns false when nothing was loaded (not found, short or invalid).
bool LoadINI(const char* filename);
