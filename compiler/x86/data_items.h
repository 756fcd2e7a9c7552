// The item lists of the data directives DB, DW, DD and DQ. Each item leaves through the callbacks
// as soon as it is parsed. Each list returns 1, or -1 on a syntax failure; values out of range
// and items of the wrong kind raise assembler errors.
#pragma once

namespace CHASM {

int bytes();
int words();
int dwords();
int qwords();

}  // namespace CHASM
