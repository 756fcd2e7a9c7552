// Finalization of managed locals, temporaries, globals and the run-time string tables.

#include "finalization.h"

#include "attributes.h"
#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "fixups.h"
#include "frame_temporaries.h"
#include "generic_instances.h"
#include "helper_calls.h"
#include "locations.h"
#include "managed_types.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "routine_flags.h"
#include "routine_prologue.h"
#include "runtime_init_tables.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_resolution.h"

namespace x86 {

namespace {

constexpr std::uint32_t kFinalizeCallRegs = RegBit(kEAX) | RegBit(kEDX) | RegBit(kECX);
constexpr std::uint8_t kSymFlagStorage = kSymFlagRegVar | kSymFlagFrameSlot;
constexpr std::uint8_t kFinalizeSecondaryManaged = 0x20;
constexpr std::uint32_t kSymExNoFinalize = 0x1000000;

bool OpenGeneric(const TypeRecord* t) { return IsOpenGenericInstType(t) || IsOpenInstantiatedType(t); }

bool HiddenName(const Symbol* s) {
    const char* n = s->name;
    return n[0] == '\0' || n[0] == '\x01' || (n[0] == '.' && n[1] == '\0');
}

bool Weak(const Symbol* s) { return s->kind <= 20 && (GetSymFlagsEx(s) & kSymExWeak) != 0; }

// Interfaces the run time does not hold a reference for.
// A result whose routine hands its reference on unreferenced (an unsafe result) is the caller's to release.
bool SkippedInterface(const Symbol* s, TypeRecord* type, const Symbol* result, const Symbol* routine) {
    if (!type || type->form != kFormInterface) return false;
    if (s->kind <= 20 && (GetSymFlagsEx(s) & kSymExNoFinalize)) return true;
    if (!result || s != result || !routine) return false;
    const TypeRecord* procType = routine->type;
    return procType && procType->form == kFormProcedure && (procType->proc.routineFlags & kProcFlagUnsafeResult);
}

// The type a variable is finalized as: the one its declared type names.
TypeRecord* DeclaredType(TypeRecord* type) { return type->typeSym && type->typeSym->type ? type->typeSym->type : type; }

void FrameAddressIntoEax(std::int32_t offset) { GenModRMFrame(0x8D, RegField(kEAX), offset); }

void MovImm(std::uint8_t op, std::int32_t n) { GenByteLong(op, static_cast<std::uint32_t>(n)); }

}  // namespace

void GenTableCall(Symbol* table, const char* helper) {
    GenByte(0xB8);
    GenFixup(4, table);
    GenLong(0);
    CallHelper(helper);
}

void GenFinalizeRun(TypeRecord* type, std::int32_t offset, Symbol* symbol, std::uint32_t flags, std::int32_t count) {
    type = MakeTypeConcrete(type);
    GenComment("finalization code");
    if ((cg.freeRegs & kFinalizeCallRegs) != kFinalizeCallRegs) CgInternal(kCgFinalizeRegsBusy);
    if (symbol) {
        Node* node = SymNode(symbol);
        GenNode(node, 0);
        LoadAddr(kEAX, node);
        FreeLoc(LocOf(node));
    } else if (offset != 0) {
        FrameAddressIntoEax(offset);
    }
    bool many = count > 1;
    switch (type ? static_cast<int>(type->form) : -1) {
        case kFormDynArray:
            LoadTypeInfo(kEDX, type);
            if (many) {
                MovImm(0xB9, count);
                CallHelper("@FinalizeArray");
            } else {
                CallHelper("@DynArrayClear");
            }
            break;
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: {
            static const char* const kOne[] = {"@LStrClr", "@WStrClr", "@UStrClr"};
            static const char* const kMany[] = {"@LStrArrayClr", "@WStrArrayClr", "@UStrArrayClr"};
            int i = type->form - kFormAnsiString;
            if (many) {
                MovImm(0xBA, count);
                CallHelper(kMany[i]);
            } else {
                CallHelper(kOne[i]);
            }
            break;
        }
        case kFormInterface:
            if (flags & kFinalizeWeak) {
                if (many) {
                    MovImm(0xB9, count);
                    CallHelper("@IntfWeakArrayClear");
                } else {
                    CallHelper("@IntfWeakClear");
                }
            } else if (many) {
                LoadTypeInfo(kEDX, type);
                MovImm(0xB9, count);
                CallHelper("@FinalizeArray");
            } else {
                CallHelper("@IntfClear");
            }
            break;
        case kFormArray:
        case kFormRecord:
        case kFormObject:
            if (!type->rttiFlag && !type->typeSym) CgInternal(kCgFinalizeNoTypeInfo);
            LoadTypeInfo(kEDX, type);
            if (many || type->form == kFormArray) {
                MovImm(0xB9, count);
                CallHelper("@FinalizeArray");
            } else {
                CallHelper("@FinalizeRecord");
            }
            break;
        case kFormVariant:
            if (many) {
                LoadTypeInfo(kEDX, type);
                MovImm(0xB9, count);
                CallHelper("@FinalizeArray");
            } else {
                CallVariantHelper("@VarClr");
            }
            break;
        default: CgInternal(kCgFinalizeForm);
    }
    cg.freeRegs |= kFinalizeCallRegs;
    cg.scratchRegs |= kFinalizeCallRegs;
}

void AddFinalizeItem(FinalizeBatch& batch, TypeRecord* type, std::int32_t offset, std::int32_t weak, Symbol* symbol) {
    if (batch.countOnly) {
        ++batch.count;
        return;
    }
    int at = batch.count;
    while (at > 0 && batch.items[static_cast<std::size_t>(at - 1)].offset >= offset) {
        batch.items[static_cast<std::size_t>(at)] = batch.items[static_cast<std::size_t>(at - 1)];
        --at;
    }
    batch.items[static_cast<std::size_t>(at)] = {symbol, type, offset, weak};
    if (++batch.count == kFinalizeBatchSize) FlushFinalizeBatch(batch);
}

void FlushFinalizeBatch(FinalizeBatch& batch) {
    int j = 0;
    while (j < batch.count) {
        const FinalizeItem& first = batch.items[static_cast<std::size_t>(j)];
        int i = j + 1;
        while (i < batch.count) {
            const FinalizeItem& prev = batch.items[static_cast<std::size_t>(i - 1)];
            const FinalizeItem& next = batch.items[static_cast<std::size_t>(i)];
            if (first.symbol || next.symbol || next.type != first.type || next.weak != first.weak ||
                next.offset != prev.offset + (first.type ? first.type->size : 0))
                break;
            ++i;
        }
        GenFinalizeRun(first.type, first.offset, first.symbol, first.weak ? kFinalizeWeak : 0, i - j);
        j = i;
    }
    batch.count = 0;
}

void CollectLocalFinalizers(Symbol* block, FinalizeBatch& batch) {
    Scope* scope = symtabState.curScope;
    Symbol* result = scope ? scope->resultVar : nullptr;
    Symbol* routine = scope ? scope->owner : nullptr;
    for (Symbol* s = block; s; s = s->next) {
        if (s->kind != kSymVar && s->kind != kSymValParam) continue;
        TypeRecord* type = s->type;
        if (!type || OpenGeneric(type) || GetContainerType(s)) continue;
        if (!(s->flags & kSymFlagUsedLocal) && !(s->extraFlags & kFinalizeSecondaryManaged)) continue;
        if (!(s->flags & kSymFlagStorage)) continue;
        bool local = s->level > 0 || (s->level == 0 && HiddenName(s) && !(s->flags & kSymFlagNoFrame));
        if (!local) continue;
        type = MakeTypeConcrete(type);
        if (!MustDestroy(type) || SkippedInterface(s, type, result, routine)) continue;
        if (type->size < 0) {
            AddFinalizeItem(batch, type, 0, 0, s);
            continue;
        }
        if (!(s->flags & kSymFlagFrameSlot)) CgInternal(kCgFinalizeNoStorage);
        AddFinalizeItem(batch, DeclaredType(type), static_cast<std::int32_t>(s->value), Weak(s) ? 1 : 0, nullptr);
    }
}

std::int32_t GenFinalizeLocals(bool countOnly) {
    if (TempMark() != 0) CgInternal(kCgFinalizeTempsPending);
    if ((cg.freeRegs & kFinalizeCallRegs) != kFinalizeCallRegs) CgInternal(kCgFinalizeRegsBusy);
    FinalizeBatch batch;
    batch.countOnly = countOnly ? 1 : 0;
    for (TempSlot* t = AllTemps(); t; t = t->madeNext) {
        if (!(t->kind & kTempManaged)) continue;
        if (!t->type) CgInternal(kCgFinalizeUntypedTemp);
        AddFinalizeItem(batch, MakeTypeConcrete(t->type), t->offset, 0, nullptr);
    }
    Scope* scope = symtabState.curScope;
    CollectLocalFinalizers(scope ? scope->symList : nullptr, batch);
    if (!countOnly) FlushFinalizeBatch(batch);
    std::int32_t count = batch.count;
    Symbol* routine = scope ? scope->owner : nullptr;
    if (routine && routine == symtabState.finalizationSym && symtabState.curUnit) {
        Symbol* unitBlock = symtabState.unitScope ? symtabState.unitScope->symList : nullptr;
        count += GenFinalizeGlobals(unitBlock, countOnly);
        count += GenFinalizeStringTables(countOnly);
    }
    return count;
}

std::int32_t GenFinalizeGlobals(Symbol* unitBlock, bool countOnly) {
    std::int32_t count = 0;
    for (Symbol* s = unitBlock; s; s = s->next) {
        TypeRecord* type = s->type;
        if (s->kind == kSymVar || s->kind == kSymValParam) {
            if (!type || OpenGeneric(type) || GetContainerType(s)) continue;
            if (!(s->flags & kSymFlagUsedLocal) || s->level < 0) continue;
            if (s->level == 0 && HiddenName(s) && !(s->flags & kSymFlagNoFrame)) continue;
        } else if (s->kind == kSymClassVarStorage || s->kind == kSymTypedConst) {
            if (!type) continue;
            if (s->kind == kSymTypedConst && !(s->flags & kSymFlagUsedLocal)) continue;
            if (!(s->kind == kSymTypedConst && s->level > 0) && GetContainerType(s)) continue;
        } else {
            continue;
        }
        type = MakeTypeConcrete(type);
        if (!MustDestroy(type) || SkippedInterface(s, type, nullptr, nullptr)) continue;
        if (type->size < 0) CgInternal(kCgFinalizeNoStorage);
        ++count;
        if (!countOnly) GenFinalizeRun(DeclaredType(type), 0, s, kFinalizeGlobal | (Weak(s) ? kFinalizeWeak : 0), 1);
    }
    return count;
}

std::int32_t GenFinalizeStringTables(bool countOnly) {
    struct Row {
        RuntimeInitQueue queue;
        const char* helper;
    };
    static const Row kRows[] = {
        {kInitResStrings, "@FinalizeResStrings"},
        {kInitResStringImports, "@FinalizeResStringImports"},
        {kInitWideStrings, "@FinalizeWideStrings"},
    };
    std::int32_t count = 0;
    for (const Row& row : kRows) {
        Symbol* table = RuntimeInitTable(row.queue);
        if (!table) continue;
        ++count;
        if (!countOnly) GenTableCall(table, row.helper);
    }
    return count;
}

}  // namespace x86
