// Small answers of the browser about symbols.

#include "browser_symbol_details.h"

#include <cstddef>

#include "automation_entries.h"
#include "browser_type_codes.h"
#include "debuggee_values_read.h"
#include "diagnostics.h"
#include "evaluator_output.h"
#include "expression_values.h"
#include "symbol.h"
#include "type_records.h"
#include "value_format.h"

// The IDE reads names at the offset it is told, so the answer is where the record keeps them.
static_assert(offsetof(Symbol, name) == kSymbolNameOffset, "the name offset the browser reports");

namespace {

const TypeRecord* DetailsProcType(const TypeRecord* t) { return t && t->form == kFormProcedure ? t : nullptr; }

struct DefaultRequest {
    Symbol* routine;
    Symbol* parameter;
    OutBuf* out;
};

int WriteDefault(void* arg) {
    auto* r = static_cast<DefaultRequest*>(arg);
    const TypeRecord* t = DetailsProcType(GetType(r->routine));
    if (!t) return 0;
    for (const DefaultParam* d = t->proc.defaultParams; d; d = d->next) {
        // Entries are matched by the parameter's address, not its name, and an entry without a
        // constant is passed over, so the walk can end with nothing written.
        if (d->param != r->parameter || !d->constant) continue;
        // A default without a type of its own is a value of the parameter's type.
        Symbol typed = *d->constant;
        // The type is filled in on the local copy, so the constant record in the default list
        // stays as it was.
        if (!typed.type || typed.type->form == kFormUntyped) typed.type = r->parameter ? r->parameter->type : nullptr;
        ExprValue value;
        SymToValDesc(&typed, &value);
        FormatSpec format;
        InitFormat(&format);
        ExprValToOutValue(r->out, &value, &format);
        return 0;
    }
    return 0;
}

struct AutoRequest {
    Symbol* symbol;
    bool result;
    std::int32_t code;
};

int FindAutoType(void* arg) {
    auto* r = static_cast<AutoRequest*>(arg);
    TypeRecord* t = GetType(r->symbol);
    if (r->result) {
        // The form is checked before proc.resultType is read, because proc is meaningful for
        // procedure types alone.
        if (!DetailsProcType(t)) {
            r->code = -1;
            return 0;
        }
        t = t->proc.resultType;
    }
    // A routine without a result type arrives here with a null t and answers -1 as well.
    r->code = !t || t == errorType ? -1 : AutoType(t);
    return 0;
}

std::int32_t AutoTypeUnderTrap(Symbol* sym, bool result) {
    AutoRequest request{sym, result, -1};
    // The code starts at -1, but a trapped error discards it and answers 0, which keeps a failed
    // query apart from a type without a code.
    return UnwindProtect(FindAutoType, &request) ? 0 : request.code;
}

// The form test comes first because enumFlags has a meaning for enumerations alone; null and other
// forms give 0.
std::int32_t EnumFlagsOf(const TypeRecord* t) { return t && t->form == kFormEnum && (t->ord.enumFlags & 0x01) ? 1 : 0; }

}  // namespace

extern "C" std::int32_t QX_HOSTCALL BrowserGetDefaultValue(Symbol* routine, Symbol* parameter, std::int32_t size,
                                                           char* buffer) {
    if (!buffer || size <= 0) return 0;
    OutBuf out;
    OutInit(&out, buffer, size);
    DefaultRequest request{routine, parameter, &out};
    // A trapped error leaves before the NUL is written, so with the answer 0 the buffer's text
    // must not be relied on.
    if (UnwindProtect(WriteDefault, &request)) return 0;
    *out.pos = '\0';
    return static_cast<std::int32_t>(out.pos - out.text);
}

extern "C" std::uint8_t QX_HOSTCALL BrowserGetCallingConvention(Symbol* routine) {
    // Units, namespaces and labels are turned away by kind before type is read. For other kinds
    // the type decides, so a variable of a procedural type answers that type's convention too.
    const TypeRecord* t =
        routine && routine->kind != kSymUnit && routine->kind != kSymNamespace && routine->kind != kSymLabel
            ? DetailsProcType(routine->type)
            : nullptr;
    return t ? t->proc.callConv : 0;
}

extern "C" std::int32_t QX_HOSTCALL BrowserGetSymbolValue(Symbol* sym) {
    // The cast keeps the low half: a constant 0x100000005 answers 5. A constant 0 gives the same
    // answer as a null or non-constant symbol, so callers must check the kind themselves.
    return sym && sym->kind == kSymConst ? static_cast<std::int32_t>(sym->value) : 0;
}

extern "C" std::int32_t QX_HOSTCALL BrowserGetEnumTypeFlags(Symbol* sym) {
    if (!sym || sym->kind == kSymUnit || sym->kind == kSymNamespace || sym->kind == kSymLabel) return 0;
    return EnumFlagsOf(sym->type);
}

extern "C" std::int32_t QX_HOSTCALL BrowserGetEnumTypeFlagsType(TypeRecord* type) { return EnumFlagsOf(type); }

extern "C" std::int32_t QX_HOSTCALL BrowserGetAutoType(Symbol* sym) { return AutoTypeUnderTrap(sym, false); }

extern "C" std::int32_t QX_HOSTCALL BrowserGetAutoResultType(Symbol* sym) { return AutoTypeUnderTrap(sym, true); }

extern "C" std::int32_t QX_HOSTCALL BrowserGetSymbolNameOffset() { return kSymbolNameOffset; }
