#include "assembler_errors.h"

namespace CHASM64 {

void error(int n) { throw Error{n}; }

}  // namespace CHASM64
