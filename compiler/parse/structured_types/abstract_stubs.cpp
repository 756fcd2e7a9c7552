// Abstract methods of classes and object types: their routines queued until pending code is
// generated, the walk that finds the abstract methods a class leaves unimplemented, and the
// report for each.

#include "abstract_stubs.h"

#include "abstract_methods.h"

#include "block_services.h"
#include "class_types.h"
#include "diagnostics.h"
#include "forward_lists.h"
#include "generic_instances.h"
#include "members.h"
#include "memory.h"
#include "name_hash.h"
#include "routine_flags.h"
#include "scanner_state.h"
#include "section_services.h"
#include "symbol.h"
#include "type_declarations.h"
#include "type_records.h"

namespace {

// Turns the abstract methods of a class into routines in two steps. GenAbstractStubs only records
// the type and the current line and queues PendingCallback; when that runs, it puts the line back
// and goes through PendingGenAbstractStubs to GenAbstractStubsCore, which walks the member list.
// Reporting and counting unimplemented methods stand apart from this queue and share no state with
// it.
constexpr std::int32_t kMsgMissingAbstractImpl = ErrId(621);  // E2539

// Carries the line as well as the type, because the scanner's line may have moved on by the time
// the callback runs.
struct PendingStubs {
    TypeRecord* type;
    std::int32_t line;
};

bool IsMethodKind(std::uint8_t kind) { return kind == kSymMethod || kind == kSymConstructor || kind == kSymDestructor; }

// The form is tested before routineFlags is read, so a method whose type is missing or not a
// procedure counts as not abstract.
bool IsAbstract(const Symbol* m) {
    return IsMethodKind(m->kind) && m->type && m->type->form == kFormProcedure &&
           (m->type->proc.routineFlags & kProcFlagAbstract);
}

// The method's value field holds its routine symbol as an integer; zero comes back as null, which
// the caller must check.
Symbol* ImplementationOf(const Symbol* method) {
    return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(method->value));
}

void PendingCallback(void* userData, int codeInsight) {
    auto* pending = static_cast<PendingStubs*>(userData);
    std::int32_t saved = scannerState.line;
    // GenAbstractStubsCore passes scannerState.line to genLineNum, so the queued line has to be in
    // place during the call and the old one restored after it.
    scannerState.line = pending->line;
    PendingGenAbstractStubs(pending->type, codeInsight);
    scannerState.line = saved;
}

// Reads method->type unchecked, so call it only after IsAbstract has accepted the method.
bool GenericCode(TypeRecord* classType, const Symbol* method) {
    return classType->gen.typeParams || IsOpenGenericInstType(classType) || method->type->gen.typeParams;
}

}  // namespace

void GenAbstractStubs(TypeRecord* classType) {
    auto* pending = static_cast<PendingStubs*>(NewAlloc(static_cast<std::int32_t>(sizeof(PendingStubs))));
    pending->type = classType;
    pending->line = scannerState.line;
    EnterPendingGenSym(PendingCallback, pending);
}

void PendingGenAbstractStubs(TypeRecord* classType, int flag) {
    if (flag == 0) GenAbstractStubsCore(classType);
}

void GenAbstractStubsCore(TypeRecord* classType) {
    for (Symbol* m = classType->st.members; m; m = m->next) {
        if (!IsAbstract(m)) continue;
        Symbol* routine = ImplementationOf(m);
        if (!routine) continue;
        routine->kind = kSymProc;
        if (sectionServices.appendUnitRoutine) sectionServices.appendUnitRoutine(routine);
        if (GenericCode(classType, m)) {
            if (blockServices.genEmptyCodeRange) blockServices.genEmptyCodeRange(routine);
            continue;
        }
        // Within a generic parse path only the line number is left out; the stub is still
        // generated.
        if (!InGenericParsePath() && blockServices.genLineNum) blockServices.genLineNum(scannerState.line);
        if (classTypeServices.genAbstractStub) classTypeServices.genAbstractStub(routine);
    }
}

void MissingAbstractImpl(TypeRecord* /*classType*/, TypeRecord* type, Symbol* method) {
    ClearMultipleMessageSupressionCache();
    // type and its typeSym may be null, but method must not be.
    const char* typeName = type && type->typeSym ? type->typeSym->name : "";
    Error(kMsgMissingAbstractImpl, typeName, method->name);
}

std::int32_t AbstractMethodCount(TypeRecord* classType, AbstractMethodCallback callback) {
    if (classTypeServices.enumAbstractMethods) return classTypeServices.enumAbstractMethods(classType, callback);
    return EnumAbstractMethods(classType, callback);
}
