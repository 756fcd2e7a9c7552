// The common shape of the stubs.

#include "stub_blocks.h"

#include "branch_records.h"
#include "code_emitters.h"
#include "emission_buffer.h"
#include "fixups.h"
#include "link_symbols.h"
#include "options.h"
#include "routine_alignment.h"
#include "symbol.h"
#include "type_records.h"

namespace x86 {

std::int32_t OpenStub(Symbol* stub, bool asRoutine) {
    if (!EmissionOpen()) return -1;
    GenSegmentStart(stub, objOutState.sectionIndex[kStdSectionText], ProcAlignCode(compOptions.codeAlign), 0);
    if (asRoutine)
        StartProc(stub, 0);
    else
        GenFixStart(stub);
    return CodeOffset();
}

std::int32_t CloseStub(Symbol* stub, std::int32_t start, bool keepSize) {
    std::int32_t size = CodeOffset() - start;
    GenFixEnd();
    GenSegmentEnd();
    if (stub->type && !keepSize) SetTypeSize(stub->type, size);
    SetProcAlign(stub, compOptions.codeAlign);
    return stub->type && !keepSize ? stub->type->size : size;
}

void Abs32(Symbol* target) {
    GenFixup(fixAbs32, target);
    GenLong(0);
}

void Rel32(Symbol* target) {
    GenFixup(fixRel32, target);
    GenLong(0);
}

}  // namespace x86
