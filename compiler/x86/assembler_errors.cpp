/*
 * Raises assembler errors as exceptions, so parsing stops at once.
 */
#include "assembler_errors.h"

namespace CHASM {

void error(int code) { throw Error{code}; }

}  // namespace CHASM
