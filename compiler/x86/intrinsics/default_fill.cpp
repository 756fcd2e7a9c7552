// Default's fill of its temporary until the assignments bring theirs: a type without managed
// contents is zero-filled; a managed one is left to the assignments' fill (bodies holding one stay
// prepared only, see IsInlineStdCall).

#include "intrinsics.h"

#include "block_operations.h"
#include "codegen_state.h"
#include "managed_types.h"
#include "type_records.h"

namespace x86 {

void GenDefaultInto(TypeRecord* type, Node* dest) {
    if (!type || MustDestroy(type)) CgInternal(kCgStdCallDefaultManaged);
    GenZeroFill(type->size, dest);
}

}  // namespace x86
