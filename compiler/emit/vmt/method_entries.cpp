// Entries of method tables and their signature tails.

#include "method_entries.h"

#include <cstring>
#include <vector>

#include "attribute_blocks.h"
#include "block_services.h"
#include "code_emitters.h"
#include "diagnostics.h"
#include "emission_buffer.h"
#include "memory.h"
#include "options.h"
#include "parameter_allocation.h"
#include "routine_flags.h"
#include "routine_signatures.h"
#include "self_and_result.h"
#include "symbol.h"
#include "symbol_table.h"
#include "target_pointer.h"
#include "type_info_codes.h"
#include "type_info_errors.h"
#include "type_info_output.h"
#include "type_info_predicates.h"
#include "type_records.h"
#include "unit_symbols.h"
#include "vmt_errors.h"
#include "vmt_members.h"

namespace {

constexpr std::int32_t kEntryPtr = kTargetPointerBytes;
constexpr std::uint8_t kEntryTailVersion = 3;
constexpr std::int32_t kMsgUnpublishableType = ErrId(300);  // H2218, a hint or an error
constexpr std::int32_t kEntryMaxParamArea = 0xFFFF;
// The attribute block of a symbol without attributes: its size word alone.
constexpr std::int32_t kEntryNoAttributes = 2;
constexpr char kEntryResultName[] = "Result";
constexpr char kEntryHelperSelfName[] = "Self";

std::int32_t PlainEntrySize(const Symbol* m) { return 2 + kEntryPtr + ShortStringSize(m->name); }

Symbol* EntryRoutine(const Symbol* m) { return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(m->value)); }

// The procedure type whose parameters the method's own scope begins with.
TypeRecord* ScopeRoutineType(const Symbol* m) {
    Symbol* routine = EntryRoutine(m);
    return routine && routine->type ? routine->type : m->type;
}

bool IsListedParam(const Symbol* p) {
    return (p->kind == kSymValParam || p->kind == kSymVarParam) && p->name[0] != '.';
}

// The extended type of a helper whose constructor-like void method returns it through Self: one
// that is neither a class nor a record. Null for any other method.
TypeRecord* HelperResultType(const TypeRecord* rt) {
    std::uint32_t rf = rt->proc.routineFlags;
    if (!(rf & kProcFlagConstructor) || !(rf & kProcFlagInHelper)) return nullptr;
    const TypeRecord* owner = rt->outerType;
    if (!owner || owner->form != kFormHelper) return nullptr;
    TypeRecord* extended = AncestorLevel(owner->st.cls.extendedType);
    if (!extended || extended->form == kFormClass || extended->form == kFormRecord) return nullptr;
    return extended;
}

// The name of the hidden result parameter the method's scope gets; null when it gets none.
const char* HiddenResultName(TypeRecord* rt) {
    TypeRecord* result = rt->proc.resultType;
    if (result && result->form != kFormUntyped) return HasResultParameter(rt) ? kEntryResultName : nullptr;
    if (TypeRecord* extended = HelperResultType(rt))
        return NeedsResPtr(rt->proc.callConv, rt->proc.routineFlags, extended) ? kEntryHelperSelfName : nullptr;
    return nullptr;
}

// Without a parameter layout of the target no entry describes its parameters.
bool TargetLaysOutParams() {
    return blockServices.allocParms && blockServices.paramAreaSize && blockServices.paramPlace;
}

bool CanHaveTail(const Symbol* m, MethodEntryMode mode) {
    if (mode == MethodEntryMode::Plain || !m->type || m->type->form != kFormProcedure) return false;
    TypeRecord* rt = ScopeRoutineType(m);
    if (rt->proc.callConv == kCallSafecall) return false;
    if (!IsVoidOrHasRecord(AncestorLevel(rt->proc.resultType))) return false;
    for (const Symbol* p = rt->proc.params; p; p = p->next) {
        if (!IsListedParam(p)) continue;
        TypeRecord* t = AncestorLevel(GetParamType(p));
        if (IsVoidOrHasRecord(t)) continue;
        if (t->form == kFormClassRef && (rt->proc.routineFlags & kProcFlagClassMethod)) continue;
        return false;
    }
    return true;
}

std::int32_t TailSize(Symbol* m) {
    TypeRecord* rt = ScopeRoutineType(m);
    std::int32_t size = kEntryPtr + 5;
    for (const Symbol* p = rt->proc.params; p; p = p->next)
        if (IsListedParam(p)) size += kEntryPtr + 3 + ShortStringSize(p->name) + CalcSymAttrSize(p);
    // The hidden result is listed like the parameters, under the name its scope gives it.
    if (const char* name = HiddenResultName(rt)) size += kEntryPtr + 3 + ShortStringSize(name) + kEntryNoAttributes;
    return size + CalcSymAttrSize(m);
}

// The type an entry's parameter refers to: none for an untyped parameter and for a class
// reference without record.
TypeRecord* EntryParamType(const Symbol* p) {
    TypeRecord* t = GetParamType(p);
    if (!t || t->form == kFormUntyped) return nullptr;
    if (t->form == kFormClassRef && !HasTypeInfoRecord(t) && !HasRTTI(t)) return nullptr;
    return t;
}

bool ListedInTail(const Symbol* p) {
    return (p->kind == kSymValParam || p->kind == kSymVarParam || p->kind == kSymResult) && p->name[0] != '.';
}

// The location word: a register number or the stack offset in the x86 build, always 0 in the x64
// build; a parameter with a size must have a place.
std::uint16_t ParamLocation(const Symbol* p) {
    ParamPlace place = blockServices.paramPlace(p);
    if (place.kind == kParamPlaceNone) {
        const TypeRecord* t = p->type;
        if (t && t->size != 0) InternalError(kTiTag, kVmtParamWithoutLocation);
        return 0;
    }
#ifdef QX_TARGET_X86
    if (place.kind != kParamPlaceRegister && place.kind != kParamPlaceStack)
        InternalError(kTiTag, kVmtParamLocationKind);
    return static_cast<std::uint16_t>(place.where);
#else
    return 0;
#endif
}

// The declared parameters of the procedure type, cut off the symbols a body appended behind them
// (its Result) while the scope of the entry is set up, and joined again afterwards.
struct ParamListCut {
    Symbol** link = nullptr;
    Symbol* rest = nullptr;

    explicit ParamListCut(TypeRecord* rt) {
        Symbol** at = &rt->proc.params;
        while (*at && ((*at)->kind == kSymValParam || (*at)->kind == kSymVarParam || (*at)->kind == kSymLabel))
            at = &(*at)->next;
        link = at;
        rest = *at;
        *at = nullptr;
    }
    ~ParamListCut() { *link = rest; }
    ParamListCut(const ParamListCut&) = delete;
    ParamListCut& operator=(const ParamListCut&) = delete;
};

// The parameter symbols' frame places, which laying the parameters out again overwrites.
struct EntrySavedParam {
    Symbol* symbol;
    std::uint8_t flags;
    std::uint64_t value;
};

// The tail after the code address and name; false when the parameter area is too large for a
// published entry (reported, the entry then filled up to its length with zeros).
bool GenTail(Symbol* m, MethodEntryMode mode, std::int32_t entryStart, std::int32_t len) {
    TypeRecord* rt = ScopeRoutineType(m);
    TypeRecord* result = rt->proc.resultType;
    GenByte(kEntryTailVersion);
    GenByte(RttiCallConv(rt->proc.callConv));
    GenTypeRef(result && result->form != kFormUntyped ? result : nullptr);

    std::int32_t heapMark = HZSize(heapZone);
    TypeRecord* savedBody = symtabState.bodyType;
    TypeRecord* savedContext = symtabState.contextType;
    Symbol* savedMethod = symtabState.curMethod;
    Symbol* savedSelf = symtabState.selfParam;
    std::uint8_t& extendedSyntax = compOptions.switches['X' - 'A'];
    std::uint8_t savedExtended = extendedSyntax;
    bool written = true;
    {
        ParamListCut cut(rt);
        EnterScope();
        SetupMethodRTTIScope(m->kind, m);
        // A named Result, not a temporary, whatever the extended-syntax switch says.
        extendedSyntax = 1;
        SetScopeReturnValue(rt, 0);
        extendedSyntax = savedExtended;
        Scope* scope = symtabState.curScope;
        std::vector<EntrySavedParam> saved;
        for (Symbol* p = scope->symList; p; p = p->next) saved.push_back({p, p->flags, p->value});
        blockServices.allocParms(scope);
        std::int32_t area = blockServices.paramAreaSize();
        if (area > kEntryMaxParamArea && mode == MethodEntryMode::Published) {
            Error(kMsgUnpublishableType, m->name);
            written = false;
        } else {
            std::vector<const Symbol*> listed;
            for (const Symbol* p = scope->symList; p; p = p->next)
                if (ListedInTail(p)) listed.push_back(p);
            GenWord(static_cast<std::uint16_t>(area));
            GenByte(static_cast<std::uint8_t>(listed.size()));
            for (const Symbol* p : listed) {
                GenByte(CalcParamFlags(p));
                GenTypeRef(EntryParamType(p));
                GenWord(ParamLocation(p));
                GenShortString(p->name);
                GenSymAttr(p);
            }
        }
        for (const EntrySavedParam& p : saved) {
            p.symbol->flags = p.flags;
            p.symbol->value = p.value;
        }
        ExitScope();
    }
    symtabState.bodyType = savedBody;
    symtabState.contextType = savedContext;
    symtabState.curMethod = savedMethod;
    symtabState.selfParam = savedSelf;
    HZShrink(heapZone, heapMark);
    if (!written) {
        // The table's sizes stay as computed; the unit is not written after the error.
        for (std::int32_t at = CodeOffset() - entryStart; at < len; ++at) GenByte(0);
        return false;
    }
    GenSymAttr(m);
    if (CodeOffset() - entryStart != len) InternalError(kTiTag, kVmtMethodEntrySize);
    return true;
}

}  // namespace

std::int32_t CalcMethodTableEntrySize(Symbol* method, MethodEntryMode mode) {
    std::int32_t size = PlainEntrySize(method);
    if (TargetLaysOutParams() && CanHaveTail(method, mode)) size += TailSize(method);
    return size;
}

std::int32_t GenMethodTableEntry(Symbol* method, MethodEntryMode mode) {
    std::int32_t len = CalcMethodTableEntrySize(method, mode);
    std::int32_t start = CodeOffset();
    GenWord(static_cast<std::uint16_t>(len));
    GenPointer(mode == MethodEntryMode::Appended ? RttiCodeFixup() : AbsPointerFixup(),
               ImportSymbolIfExternal(CodeSymbolOf(method)), 0);
    GenShortString(method->name);
    if (len == PlainEntrySize(method)) {
        if (mode == MethodEntryMode::Published && TargetLaysOutParams()) Hint(kMsgUnpublishableType, method->name);
        return -len;
    }
    return GenTail(method, mode, start, len) ? len : -len;
}

void PrepareToAllocParms(TypeRecord* type) {
    std::uint32_t mask = type->st.rttiVisibility;
    for (Symbol* m = type->st.members; m; m = m->next) {
        if (!IsVmtMethodMember(m) || !HasRegularName(m) || IsGenericMethod(m) || !IsRttiCandidate(mask, m)) continue;
        TypeRecord* rt = m->type;
        if (!rt || rt->form != kFormProcedure) continue;
        for (Symbol* p = rt->proc.params; p; p = p->next)
            if (p->kind != kSymLabel) MakeParamTypeConcrete(p->type);
        TypeRecord* extended = HelperResultType(rt);
        MakeParamTypeConcrete(extended ? extended : rt->proc.resultType);
    }
}
