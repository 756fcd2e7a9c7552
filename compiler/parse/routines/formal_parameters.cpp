// Formal parameter lists: parameter groups by mode, open arrays with their hidden high-bound
// parameters, default values, result types and the parameter counts of routine types.

#include "formal_parameters.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "automation_entries.h"
#include "constant_expressions.h"
#include "constant_symbols.h"
#include "custom_attributes.h"
#include "declaration_messages.h"
#include "diagnostics.h"
#include "display_names.h"
#include "generic_parameters_in_force.h"
#include "error_recovery.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "overload_sets.h"
#include "routine_directives.h"
#include "routine_flags.h"
#include "scanner.h"
#include "scanner_state.h"
#include "symbol.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "token_snapshots.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_identifiers.h"
#include "type_records.h"
#include "type_section_items.h"
#include "unit_symbols.h"
#include "message_ids.h"

namespace {

constexpr std::int32_t kMsgMissingParamType = ErrId(149);       // E2067
constexpr std::int32_t kMsgDefaultNotAllowedHere = ErrId(319);  // E2237
constexpr std::int32_t kMsgDefaultRequired = ErrId(320);        // E2238
constexpr std::int32_t kMsgDefaultByValueOrConst = ErrId(321);  // E2239
constexpr std::int32_t kMsgNoDefaultForType = ErrId(350);       // E2268
constexpr std::int32_t kMsgNeedsResultType = ErrId(105);        // E2023
constexpr std::int32_t kMsgInvalidResultType = ErrId(106);      // E2024
constexpr std::int32_t kMsgProcedureResult = ErrId(107);        // E2025

enum Mode { kModeValue, kModeConst, kModeVar, kModeOut, kModeConstRef };

Symbol* NewParam(const char* name, std::uint8_t hash, std::int32_t line, bool routineTypeParam) {
    std::int32_t len = static_cast<std::int32_t>(std::strlen(name));
    Symbol* p = SymUnitAlloc(kSymFixedSize + len + 1);
    std::memset(p, 0, kSymFixedSize);
    p->kind = kSymValParam;
    p->flags = routineTypeParam ? (kParamFlagsInitial & ~0x01) : kParamFlagsInitial;
    p->hash = hash;
    p->level = static_cast<std::int8_t>(decLevel + 1);
    p->value = static_cast<std::uint32_t>(line);
    p->type = errorType;
    std::memcpy(p->name, name, static_cast<std::size_t>(len) + 1);
    return p;
}

Symbol* NewHiddenSymbol(std::uint8_t kind, std::uint8_t flags, TypeRecord* type, std::int8_t level) {
    Symbol* s = SymUnitAlloc(kSymFixedSize + 2);
    std::memset(s, 0, kSymFixedSize);
    s->kind = kind;
    s->flags = flags;
    s->level = level;
    s->slot = -1;
    s->memberNo = 0xFFFF;
    s->type = type;
    s->name[0] = '.';
    s->name[1] = 0;
    return s;
}

TypeRecord* CopyType(const TypeRecord* t) {
    std::int32_t size = typeSizeOfForm[t->form];
    auto* copy = static_cast<TypeRecord*>(UnitAlloc(size));
    std::memcpy(copy, t, static_cast<std::size_t>(size));
    return copy;
}

bool IsOutWord() { return token.code == tIdent && NameCmp(token.text, "out") == 0; }

// The token after "out" decides whether it is the mode or the first name.
bool OutIsMode() {
    TokenSnapshot* next = PrefetchNextToken();
    return next && (next->code == tIdent || next->code == tLBracket);
}

// A short-string type over System's AnsiChar as a var parameter: open string when open itself
// or with the OPENSTRINGS switch; any other open string becomes ShortString. The open string is
// the parameter's own: its index type takes the hidden maximum-length parameter, which System's
// OpenString, shared by every unit, must not carry. Its element, System's AnsiChar, is imported,
// as the unit file refers to another unit's type only through an import.
TypeRecord* ParameterStringType(TypeRecord* t, Mode mode) {
    if (!t || t->form != kFormShortString) return t;
    bool open = t->size < 0;
    if (mode == kModeVar && (open || compOptions.switches['P' - 'A'])) {
        Symbol* element = ImportTypeSymbol(t->arr.elementType);
        return NewOpenString(element && element->type ? element->type : t->arr.elementType);
    }
    if (open) {
        Symbol* shortString = ImportFromSystem(HashName("ShortString"), "ShortString");
        if (shortString && shortString->type) return shortString->type;
    }
    return t;
}

bool IsPassedByReference(TypeRecord* t) { return NeedToUpdateConstParToVarPar(t, nullptr) != 0; }

void ReportExpected(const char* what) {
    char found[kTokStrSize];
    Error(kMsgExpectedFound, what, CurTokStr(found));
}

// The form a default value is checked by: an instance by its generic base.
std::uint8_t DefaultForm(const TypeRecord* t) {
    if (t->form == kFormInstantiated && t->gen.genericType) return t->gen.genericType->form;
    return t->form;
}

}  // namespace

std::uint32_t BuildFormalArgsFlagsFromProcFlags(std::uint32_t routineFlags) {
    if (routineFlags & kProcFlagAutomated) return kFormalAutomated;
    if (routineFlags & kProcFlagConstructor) return kFormalConstructor;
    return 0;
}

void MakeOpenPars(Symbol** first, Symbol* stop) {
    for (Symbol** link = first; *link && *link != stop;) {
        Symbol* p = *link;
        TypeRecord* array = p->type;
        if (!array || array->size >= 0 || !array->arr.indexType) {
            link = &p->next;
            continue;
        }
        if (array->arr.indexType->typeSym) {
            array = CopyType(array);
            array->arr.indexType = CopyType(array->arr.indexType);
            array->arr.indexType->typeSym = nullptr;
            p->type = array;
            EnterTypeSectionItem(array, nullptr, scannerState.line, 0);
        }
        Symbol* hidden =
            NewHiddenSymbol(kSymValParam, 0x01, array->arr.indexType, static_cast<std::int8_t>(decLevel + 1));
        hidden->hash = 0;
        array->arr.indexType->typeSym = hidden;
        hidden->next = p;
        *link = hidden;
        link = &p->next;
    }
}

void NewDefaultParm(TypeRecord* routineType, Node* value, Symbol* param) {
    Symbol* constant = NewHiddenSymbol(kSymConst, 0x05, StdType(kStdUntyped), 0);
    SetSymToConst(constant, value);
    if (!constant->type || constant->type->form != kFormReal) constant->type = StdType(kStdUntyped);
    auto* d = static_cast<DefaultParam*>(UnitAllocZ(sizeof(DefaultParam)));
    d->param = param;
    d->constant = constant;
    DefaultParam** tail = &routineType->proc.defaultParams;
    while (*tail) tail = &(*tail)->next;
    *tail = d;
}

void AppendDefaultValues(TypeRecord* routineType) {
    Symbol** tail = &routineType->proc.params;
    while (*tail) tail = &(*tail)->next;
    for (DefaultParam* d = routineType->proc.defaultParams; d; d = d->next) {
        d->constant->next = nullptr;
        *tail = d->constant;
        tail = &d->constant->next;
    }
}

void FormalArgs(TypeRecord* routineType, std::uint32_t options, Symbol* owner) {
    Symbol* work = nullptr;  // newest first
    bool defaultSeen = false;
    bool routineTypeParams = owner == nullptr;
    // The attributes of the declaration around wait while the parameters take their own.
    CustomAttribute* outerAttributes = PushCustomAttributes();
    for (;;) {
        if (token.code == tLBracket) ParseCustomAttributes(nullptr);
        Mode mode = kModeValue;
        if (token.code == tVar) {
            mode = kModeVar;
            Scan();
        } else if (token.code == tConst) {
            mode = kModeConst;
            Scan();
        } else if (IsOutWord() && OutIsMode()) {
            mode = kModeOut;
            Scan();
        }
        Symbol* groupEnd = work;
        std::int32_t names = 0;
        bool ref = false;
        for (;;) {
            if (token.code == tLBracket) ParseCustomAttributes(nullptr);
            if (token.code != tIdent) break;
            Symbol* p = NewParam(token.text, token.hash, scannerState.line, routineTypeParams);
            p->next = work;
            work = p;
            ++names;
            ApplyPendingAttributesEx(p, 1, nullptr);
            if (HasRefAttribute(p)) ref = true;
            Scan();
            if (token.code != tComma) break;
            Scan();
        }
        // [Ref] passes a const group by reference and a by-value group as var.
        if (ref && mode == kModeConst) mode = kModeConstRef;
        if (ref && mode == kModeValue) mode = kModeVar;
        if (names == 0) {
            Expected(tIdent);
            if (!SkipTo(0, cIdent | cSemicolon | cRParen | cRBracket) || token.code != tIdent) {
                if (token.code == tSemicolon) {
                    Scan();
                    continue;
                }
                break;
            }
            continue;
        }
        TypeRecord* type = StdType(kStdUntyped);
        if (token.code == tColon) {
            Scan();
            if (token.code == tArray) {
                Scan();
                if (token.code == tOf)
                    Scan();
                else
                    Expected(tOf);
                TypeRecord* element;
                if (token.code == tConst) {
                    Scan();
                    element = systemTVarRec ? systemTVarRec->type : errorType;
                    ShowMobileOstrelPortingWarning(kTextPortUntypedParam);
                } else {
                    element = TypeIdStringFile(0);
                }
                type = NewOpenArray(element);
            } else {
                type = TypeIdStringFile(1);
                type = ParameterStringType(type, mode);
                if (mode == kModeValue && type && (type->form == kFormFile || type->form == kFormText)) {
                    Error(kMsgFileTypeNotAllowed);
                    mode = kModeVar;
                }
            }
        } else if (mode == kModeValue) {
            Error(kMsgMissingParamType);
            type = errorType;
        } else {
            ShowMobileOstrelPortingWarning(kTextPortUntypedParam);
        }
        // Automation passes only types with a variant type code; an untyped parameter has none.
        if ((options & kFormalAutomated) && type != errorType &&
            (!type || type->form == kFormUntyped || AutoType(type) == -1))
            ErrorWithType(kMsgIllegalAutoType, type);
        if ((options & kFormalIndexParams) && type != errorType &&
            (type->size < 0 || type->form == kFormUntyped || !(typeDesc[type->form] & kTdOrdinal)))
            ShowMobileOstrelPortingWarning(kTextPortIndexer);

        if (token.code == tEqual) {
            Scan();
            std::uint8_t form = type ? DefaultForm(type) : 0;
            if (form < kFormBoolean || form > kFormInterface) Error(kMsgNoDefaultForType);
            Node* value = ConstExprOfType(type);
            if (names > 1) {
                Error(kMsgDefaultNotAllowedHere, work->name);
            } else if (mode != kModeValue && mode != kModeConst) {
                Error(kMsgDefaultByValueOrConst, work->name);
            } else {
                NewDefaultParm(routineType, value, work);
            }
            defaultSeen = true;
        } else if (defaultSeen) {
            Error(kMsgDefaultRequired, work->name);
        }

        for (Symbol* p = work; p != groupEnd; p = p->next) {
            p->type = type;
            switch (mode) {
                case kModeValue: p->kind = kSymValParam; break;
                case kModeConst:
                    p->flags &= ~kParamNotConst;
                    p->kind = IsPassedByReference(type) ? kSymVarParam : kSymValParam;
                    break;
                case kModeVar: p->kind = kSymVarParam; break;
                case kModeOut:
                    p->kind = kSymVarParam;
                    p->flags |= kParamOut;
                    break;
                case kModeConstRef:
                    p->kind = kSymVarParam;
                    p->flags = static_cast<std::uint8_t>((p->flags & ~kParamNotConst) | kParamRef);
                    break;
                default: InternalError("D", kDParameterMode);
            }
        }
        for (Symbol* p = work; p != groupEnd; p = p->next) VerifyAttributes(p);
        if (type && type->size < 0) MakeOpenPars(&work, groupEnd);

        if (token.code == tSemicolon) {
            Scan();
            continue;
        }
        if (token.code == tRParen || token.code == tRBracket) break;
        ReportExpected("';', ')' or '='");
        SkipTo(0, cSemicolon | cIdent | cRParen | cRBracket | cDeclStart);
        if (token.code == tSemicolon) {
            Scan();
            continue;
        }
        if (token.code == tIdent || token.code == tVar || token.code == tConst) continue;
        break;
    }
    Symbol* ordered = nullptr;
    while (work) {
        Symbol* next = work->next;
        work->next = ordered;
        ordered = work;
        work = next;
    }
    Symbol** tail = &routineType->proc.params;
    while (*tail) tail = &(*tail)->next;
    *tail = ordered;
    AppendDefaultValues(routineType);
    FlushAttributes();
    PopCustomAttributes(outerAttributes);
}

namespace {

// Two visible parameters of one name: one report per earlier one. A long list of ASCII names is
// counted by name, as comparing each with every earlier one grows with the square of the list.
void ReportRepeatedParamNames(TypeRecord* t) {
    auto visible = [](const Symbol* p) { return static_cast<unsigned char>(p->name[0]) > 64; };
    std::size_t count = 0;
    std::string key;
    bool ascii = true;
    for (Symbol* p = t->proc.params; p && ascii; p = p->next, ++count) ascii = AsciiNameKey(p->name, &key);
    if (!ascii || count <= 16) {
        for (Symbol* p = t->proc.params; p; p = p->next) {
            if (!visible(p)) continue;
            for (Symbol* q = t->proc.params; q != p; q = q->next)
                if (visible(q) && q->hash == p->hash && NameCmp(q->name, p->name) == 0)
                    Error(kMsgIdentRedeclared, p->name);
        }
        return;
    }
    std::unordered_map<std::string, int> earlier;
    for (Symbol* p = t->proc.params; p; p = p->next) {
        if (!visible(p)) continue;
        AsciiNameKey(p->name, &key);
        int& seen = earlier[key];
        for (int i = 0; i < seen; ++i) Error(kMsgIdentRedeclared, p->name);
        ++seen;
    }
}

}  // namespace

TypeRecord* FormalParList(std::uint32_t routineFlags, Symbol* routine) {
    RoutineHeadingParams heading(routine != nullptr);
    TypeRecord* t = NewProcedureType();
    t->proc.routineFlags = 0;
    t->proc.callConv = kCallRegister;
    if (routine && symtabState.declType && symtabState.typeParams) {
        t->gen.typeParams = symtabState.typeParams;
        t->outerType = symtabState.declType;
    }
    bool written = false;
    if (token.code == tLParen) {
        Scan();
        if (token.code != tRParen) {
            written = true;
            FormalArgs(t, BuildFormalArgsFlagsFromProcFlags(routineFlags), routine);
        }
        if (token.code == tRParen)
            Scan();
        else
            Expected(tRParen);
    }
    if (!written) t->proc.routineFlags |= kProcFlagNoParamList;

    if (token.code == tColon) {
        Scan();
        TypeRecord* result = TypeIdStringFile(0);
        std::uint8_t form = result ? result->form : 0;
        if (form == kFormInstantiated && result->gen.genericType) form = result->gen.genericType->form;
        if (form >= kFormFile && form <= kFormHelper) Error(kMsgInvalidResultType);
        if (!(routineFlags & kProcFlagFunction)) Error(kMsgProcedureResult);
        t->proc.resultType = result;
        if ((routineFlags & kProcFlagAutomated) && result != errorType) CheckAutoType(result);
    } else {
        t->proc.resultType = StdType(kStdUntyped);
        if (routineFlags & kProcFlagFunction) {
            Error(kMsgNeedsResultType);
            t->proc.resultType = errorType;
        }
    }

    if (token.code == tIdent || token.code == tInline) ParseDirectives(nullptr, t);

    ReportRepeatedParamNames(t);
    CountParameters(t);
    t->proc.routineFlags |= routineFlags;
    return t;
}
