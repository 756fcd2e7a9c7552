// Generated names of routine blocks and of the types made for anonymous methods. A block named by
// its routine is known by that name (qualified by the routines around it); an anonymous method by
// its parent's name and its place among the parent's unnamed children.

#include "anonymous_method_names.h"

#include "attributes.h"
#include "generic_names.h"
#include "generic_type_args.h"
#include "routine_blocks.h"
#include "routine_flags.h"
#include "string_buffers.h"
#include "symbol.h"
#include "type_records.h"

namespace {

// Symbol flag of the routine of a generic root, and of the types generated for it.
constexpr std::uint8_t kAnSymFlagGenericRoot = 0x40;

const TypeRecord* AnRoutineType(const Symbol* routine) {
    return routine && routine->type && routine->type->form == kFormProcedure ? routine->type : nullptr;
}

// The overloads that follow the routine in its chain.
int AnOverloadsAfter(const Symbol* routine) {
    int count = 0;
    for (const TypeRecord* t = AnRoutineType(routine); t && t->proc.nextOverload;
         t = AnRoutineType(t->proc.nextOverload))
        ++count;
    return count;
}

// The class a routine is declared in: its routine type's owner, else its container.
TypeRecord* AnDeclaringClass(const Symbol* routine) {
    const TypeRecord* t = AnRoutineType(routine);
    TypeRecord* owner = t ? t->outerType : nullptr;
    if (!owner) owner = GetContainerType(routine);
    return owner;
}

}  // namespace

void AppendBlockBaseName(StrBuf* sb, const ProcBlock* block) {
    const Symbol* routine = block->routine;
    if (!routine) {
        if (block->parent) AppendBlockBaseName(sb, block->parent);
        StrBufPrintf(sb, "$%d", static_cast<int>(block->anonIndex));
        return;
    }
    if (routine->level > 0 && block->parent) {
        AppendBlockBaseName(sb, block->parent);
        StrBufAppend(sb, ".");
    }
    StrBufAppend(sb, routine->name);
    const TypeRecord* t = AnRoutineType(routine);
    if (t && (t->proc.routineFlags & kProcFlagOverload)) StrBufPrintf(sb, "[%d]", AnOverloadsAfter(routine));
}

void AppendBlockLocalName(StrBuf* sb, const ProcBlock* block) {
    const Symbol* routine = block->routine;
    if (!routine) {
        if (block->parent) AppendBlockLocalName(sb, block->parent);
        StrBufPrintf(sb, "$[[%d]]\t", static_cast<int>(block->anonIndex));
        return;
    }
    TypeRecord* owner = AnDeclaringClass(routine);
    const char* local = owner && owner->typeSym ? GetLocalName(owner->typeSym) : nullptr;
    StrBufAppend(sb, local ? local : routine->name);
}

void AppendBlockPath(StrBuf* sb, const ProcBlock* block) {
    if (!block->parent || block->routine) return;
    AppendBlockPath(sb, block->parent);
    StrBufPrintf(sb, "$%d", static_cast<int>(block->anonIndex));
}

int IsGenericRootBlock() {
    // The declaration parser marks a generic body on its block; a routine flagged generic is one too.
    return rootBlock && rootBlock->rootTypeArgs && rootBlock->routine &&
           ((rootBlock->routine->flags & kAnSymFlagGenericRoot) || (rootBlock->flags & kBlockGeneric));
}

std::int32_t RootOwnTypeParamCount() {
    if (!IsGenericRootBlock() || !rootBlock->routine->type) return 0;
    return CountPartialGenericParams(rootBlock->routine->type);
}

void AppendMethRefIntfName(StrBuf* sb, const ProcBlock* anon) {
    if (IsGenericRootBlock()) StrBufAppend(sb, ".");
    AppendBlockBaseName(sb, anon);
    StrBufAppend(sb, "$Intf");
    AppendGenericTypeNameSuffix(sb, RootOwnTypeParamCount());
}

void AppendMethRefBodyName(StrBuf* sb, const ProcBlock* anon) {
    AppendBlockPath(sb, anon);
    StrBufAppend(sb, "$Body");
}

void AppendActRecName(StrBuf* sb, const ProcBlock* block) {
    if (IsGenericRootBlock()) StrBufAppend(sb, "@");
    AppendBlockBaseName(sb, block);
    StrBufAppend(sb, "$ActRec");
    AppendGenericTypeNameSuffix(sb, RootOwnTypeParamCount());
}
