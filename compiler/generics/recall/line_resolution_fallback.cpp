// Stand-in until the renumbering of recalled bodies' lines is built: a recalled body
// keeps the lines it was decoded with. Replaced (this file removed) when that renumbering lands.

#include "recalled_body_lines.h"

void DecodeResolveLineNumberInfo(DecodeContext*, UnitRecord*, int) {}
