// Declaration texts of the browser: kind word, owner, then the type, unit or name text.

#include "browser_symbol_text.h"

#include <cstdio>
#include <cstring>

#include "browser_containing_unit.h"
#include "browser_routine_results.h"
#include "browser_symbol_owner.h"
#include "browser_type_codes.h"
#include "debuggee_values_read.h"
#include "diagnostics.h"
#include "evaluator_output.h"
#include "expression_values.h"
#include "generic_names.h"
#include "managed_types.h"
#include "symbol.h"
#include "type_queries.h"
#include "type_records.h"
#include "type_text.h"
#include "unit.h"
#include "value_format.h"

namespace {

constexpr std::uint32_t kTextMainBlockFlag = 0x200;

bool IsTextImportEntry(const Symbol* s) { return (static_cast<std::uint8_t>(s->level) & 0x80) != 0; }

bool IsMainBlockRoutine(const Symbol* s) {
    return s->kind == kSymProc && s->type && s->type->form == kFormProcedure &&
           (s->type->proc.routineFlags & kTextMainBlockFlag);
}

// While a type is written structurally its own name is hidden, so that a type symbol's text
// does not name the type a second time; the name comes back however the writing ends.
class HiddenTypeName {
public:
    HiddenTypeName(TypeRecord* type, const Symbol* owner) : type_(type && type->typeSym == owner ? type : nullptr) {
        if (type_) {
            saved_ = type_->typeSym;
            type_->typeSym = nullptr;
        }
    }
    ~HiddenTypeName() {
        if (type_) type_->typeSym = saved_;
    }
    HiddenTypeName(const HiddenTypeName&) = delete;
    HiddenTypeName& operator=(const HiddenTypeName&) = delete;

private:
    TypeRecord* type_;
    Symbol* saved_ = nullptr;
};

void OutStructuralType(OutBuf* out, Symbol* s, TypeRecord* t, std::uint32_t textFlags) {
    HiddenTypeName hidden(t, s);
    if (s->kind == kSymProperty)
        OutPropertyType(out, t);
    else if (t->form == kFormProcedure)
        OutProcedure(out, t, (textFlags & kBrTextNested) ? 1 : 0);
    else
        OutTypeEx(out, t, 0);
}

void OutValueOf(OutBuf* out, Symbol* s) {
    if (!s) return;
    ExprValue value;
    SymToValDesc(s, &value);
    FormatSpec format;
    InitFormat(&format);
    ExprValToOutImpl(out, &value, &format);
}

// Boolean and enumeration constants are written as the type's name with the ordinal in
// parentheses ("TShade(0)"); a type name the program cannot spell leaves only "(0)".
void OutConstantValue(OutBuf* out, Symbol* s) {
    const TypeRecord* t = s->type;
    if (t && (t->form == kFormBoolean || t->form == kFormEnum) && t->typeSym) {
        char text[300];
        const char* name = t->typeSym->name;
        long ordinal = static_cast<std::int32_t>(s->value);
        if (static_cast<unsigned char>(name[0]) < 65)
            std::snprintf(text, sizeof text, "(%ld)", ordinal);
        else
            std::snprintf(text, sizeof text, "%.255s(%ld)", name, ordinal);
        OutStr(out, text);
        return;
    }
    OutValueOf(out, s);
}

void OutOwnerPrefix(OutBuf* out, Symbol* s) {
    Symbol* owner = FindOwningType(s);
    if (!owner) return;
    if ((owner->kind == kSymUnit || IsMainBlockRoutine(owner)) && s->level >= 1) return;
    const char* name = owner->name;
    if (name[0] == '{') {
        name = SkipUnitNameOfInstantiatedType(name);
    } else if (name[0] == '@') {
        if (const char* dot = std::strchr(name, '.')) name = dot + 1;
    }
    OutStr(out, name);
    OutChar(out, '.');
}

void OutTypeText(OutBuf* out, Symbol* s, std::uint32_t textFlags) {
    if (s->kind == kSymLabel || s->kind == kSymUnit) return;
    if (IsArrayOfConstParam(s)) {
        OutStr(out, "array of const");
        return;
    }
    if (s->kind == kSymNamespace) {
        OutStr(out, "namespace");
        return;
    }
    if (s->kind == kSymStdProc) {
        if (const char* parameters = StandardRoutineParameterText(s)) {
            const char* result = StandardRoutineResultText(s);
            OutStr(out, result ? "function " : "procedure ");
            OutChar(out, '(');
            OutStr(out, parameters);
            OutChar(out, ')');
            if (result) {
                OutStr(out, ": ");
                OutStr(out, result);
            }
            return;
        }
    }
    if (s->kind == kSymResString) {
        OutValueOf(out, s->next);
        return;
    }
    if (s->kind == kSymConst) {
        OutConstantValue(out, s);
        return;
    }
    TypeRecord* t = GetType(s);
    if (t && t != errorType && t->form != kFormUntyped) OutStructuralType(out, s, t, textFlags);
}

void OutUnitText(OutBuf* out, Symbol* s) {
    if (IsTextImportEntry(s) && (s->kind < kSymField || s->kind > kSymProperty))
        if (Symbol* origin = ResolveImportEntry(s)) s = origin;
    UnitRecord* unit = HomeUnitOfSymbol(s);
    OutStr(out, unit->unitSym ? unit->unitSym->name : unit->name);
}

void OutPropertyDetails(OutBuf* out, Symbol* s) {
    TypeRecord* owner = OwningTypeRecord(s);
    if (!owner) return;
    TypeRecord* t = ConsolidateProperty(owner, s, nullptr);
    if (!t) InternalError("BR", kBrPropertyNotConsolidated);
    bool indexed = t->form == kFormProcedure && t->size == 0;
    if (!indexed) OutStr(out, ": ");
    OutPropertyType(out, t);
}

void OutNameDetails(OutBuf* out, Symbol* s, std::uint32_t textFlags) {
    switch (s->kind) {
        case kSymVar:
        case kSymValParam:
        case kSymVarParam:
        case kSymResult:
        case kSymAbsolute:
        case kSymThreadVar:
        case kSymClassVarStorage:
        case kSymTypedConst:
        case kSymField:
        case kSymClassVar:
            if (!s->type || (s->type->form == kFormUntyped && std::strchr(s->name, ':'))) return;
            OutStr(out, ": ");
            OutTypeEx(out, s->type, 0);
            return;
        case kSymProc:
        case kSymForwardProc:
        case kSymExternalProc:
        case kSymMethod:
        case kSymConstructor:
        case kSymDestructor: OutParameterList(out, s->type); return;
        case kSymStdProc:
            if (const char* parameters = StandardRoutineParameterText(s)) {
                OutChar(out, '(');
                OutStr(out, parameters);
                OutChar(out, ')');
            }
            if (const char* result = StandardRoutineResultText(s); result && RoutineIsFunction(s)) {
                OutStr(out, ": ");
                OutStr(out, result);
            }
            return;
        case kSymType:
            if (!s->type) return;
            OutStr(out, " = ");
            OutStructuralType(out, s, s->type, textFlags);
            return;
        case kSymConst:
            OutStr(out, " = ");
            OutConstantValue(out, s);
            return;
        case kSymResString:
            OutStr(out, " = ");
            OutValueOf(out, s->next);
            return;
        case kSymProperty:
            if (textFlags & kBrTextPropertyType) OutPropertyDetails(out, s);
            return;
        default: return;
    }
}

struct TextRequest {
    OutBuf* out;
    Symbol* symbol;
    std::uint32_t textFlags;
};

}  // namespace

const char* SymKindText(const Symbol* s) {
    switch (s->kind) {
        case kSymVar:
        case kSymValParam:
        case kSymVarParam:
        case kSymResult:
        case kSymAbsolute:
        case kSymClassVarStorage:
        case kSymField:
        case kSymClassVar: return "var   ";
        case kSymThreadVar: return "tvar  ";
        case kSymConst:
        case kSymClassVmt:
        case kSymTypedConst: return "const ";
        case kSymUnit: return "unit  ";
        case kSymProc:
            if (IsMainBlockRoutine(s)) return "unit  ";
            [[fallthrough]];
        case kSymForwardProc:
        case kSymExternalProc:
        case kSymStdProc:
        case kSymMethod:
        case kSymConstructor:
        case kSymDestructor: return RoutineIsFunction(s) ? "func  " : "proc  ";
        case kSymProperty: return "prop  ";
        case kSymType: return "type  ";
        case kSymLabel: return "label ";
        case kSymResString: return "rstrg ";
        case kSymNamespace: return "namespace ";
        default: return "???   ";
    }
}

void OutSymbolText(OutBuf* out, Symbol* s, std::uint32_t textFlags) {
    if (!s) {
        OutStr(out, "(none)");
        return;
    }
    if (IsTextImportEntry(s) && (s->kind < kSymField || s->kind > kSymProperty) && s->kind != kSymNamespace)
        if (Symbol* origin = ResolveImportEntry(s)) s = origin;
    if ((textFlags & kBrTextFull) && !(textFlags & kBrTextNoKindWord)) OutStr(out, SymKindText(s));
    if ((textFlags & kBrTextOwner) && s->kind != kSymNamespace) OutOwnerPrefix(out, s);
    if (textFlags & kBrTextType) {
        OutTypeText(out, s, textFlags);
    } else if (textFlags & kBrTextUnit) {
        OutUnitText(out, s);
    } else {
        OutSymbolName(out, s, (textFlags & kBrTextScoped) ? 1 : 0);
        if (!(textFlags & kBrTextNameOnly) && (textFlags & kBrTextFull)) OutNameDetails(out, s, textFlags);
    }
}

extern "C" std::int32_t QX_HOSTCALL BrowserGetSymbolTextBuff(Symbol* sym, char* buffer, std::int32_t size,
                                                             std::uint32_t textFlags) {
    if (!buffer || size <= 0) return 0;
    OutBuf out;
    OutInit(&out, buffer, size);
    TextRequest request{&out, sym, textFlags};
    UnwindProtect(
        [](void* arg) -> int {
            auto* r = static_cast<TextRequest*>(arg);
            OutSymbolText(r->out, r->symbol, r->textFlags);
            return 0;
        },
        &request);
    *out.pos = '\0';
    return static_cast<std::int32_t>(out.pos - out.text);
}

extern "C" char* QX_HOSTCALL BrowserGetSymbolText(Symbol* sym, char* buffer, std::uint32_t textFlags) {
    if (!buffer) return buffer;
    std::int32_t length = BrowserGetSymbolTextBuff(sym, buffer + 1, 255, textFlags);
    buffer[0] = static_cast<char>(static_cast<std::uint8_t>(length));
    return buffer;
}
