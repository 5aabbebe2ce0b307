// Linked into a second build of the program, for tests only: the board is
// drawn at every change and console cells are blitted at once, the drawing
// that the board's model and the deferred cells must reproduce.
#include "board/output.h"
#include "platform/surface.h"

namespace {
const bool kReference = (UseReferenceDrawing(true), gfx_defer_cells(false), true);
}  // namespace
