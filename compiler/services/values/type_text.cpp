// Texts of types, parameter lists and names as the debugger shows them. Types being written sit
// on the buffer's type stack, so that a type that refers to itself writes its name the second time.

#include <cstring>

#include "debuggee_values_read.h"
#include "diagnostics.h"
#include "display_names.h"
#include "evaluator_output.h"
#include "expression_values.h"
#include "generic_names.h"
#include "memory.h"
#include "number_text.h"
#include "routine_flags.h"
#include "string_buffers.h"
#include "symbol.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "type_text.h"
#include "unit.h"
#include "value_format.h"

namespace {

const char* TypeName(const TypeRecord* t) { return t && t->typeSym ? t->typeSym->name : ""; }

const char* WithoutUnitPrefix(const char* name) { return name[0] == '{' ? SkipUnitNameOfInstantiatedType(name) : name; }

bool OnTypeStack(const OutBuf* out, const TypeRecord* t) {
    for (const TypeStackNode* n = out->typeStack; n; n = n->next)
        if (n->type == t) return true;
    return false;
}

void PushType(OutBuf* out, TypeRecord* t) {
    auto* node = static_cast<TypeStackNode*>(ExprAllocZ(sizeof(TypeStackNode)));
    node->type = t;
    node->next = out->typeStack;
    out->typeStack = node;
}

void PopType(OutBuf* out) {
    if (!out->typeStack) InternalError("EO", kEOTypeStackEmpty);
    out->typeStack = out->typeStack->next;
}

bool IsMethodType(const TypeRecord* t) {
    return t->form == kFormProcedure && (t->proc.routineFlags & kProcFlagOfObject);
}

// The name with its scope, through a scratch text of 256 bytes.
void OutScopedName(OutBuf* out, TypeRecord* t) {
    char scratch[256];
    StrBuf sb;
    StrBufInitTemp(&sb, nullptr, scratch, sizeof scratch);
    AppendTypeNameWithScope(&sb, t, nullptr);
    OutStr(out, sb.data);
    StrBufFree(&sb);
}

void OutRange(OutBuf* out, TypeRecord* t) {
    OutOrdAsType(out, t->ord.low, t);
    OutStr(out, "..");
    OutOrdAsType(out, t->ord.high, t);
}

void OutRealName(OutBuf* out, const TypeRecord* t) {
    switch (t->real.subtype) {
        case kReal48: OutStr(out, "Real"); return;
        case kRealSingle: OutStr(out, "Single"); return;
        case kRealDouble: OutStr(out, "Double"); return;
        case kRealExtended: OutStr(out, "Extended"); return;
        case kRealComp: OutStr(out, t->real.scale ? "Currency" : "Comp"); return;
        default: InternalError("EO", kEORealKind);
    }
}

void OutTypeByForm(OutBuf* out, TypeRecord* t, int bracketOption) {
    switch (t->form) {
        case kFormUntyped: OutStr(out, MsgText(248)); return;
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
        case kFormInt64: OutRange(out, t); return;
        case kFormPointer: {
            TypeRecord* base = t->ptr.baseType;
            if (!base || base->form == kFormUntyped) {
                OutStr(out, "Pointer");
                return;
            }
            OutChar(out, '^');
            OutTypeEx(out, base, 0);
            return;
        }
        case kFormDynArray:
            OutStr(out, "array of ");
            if (TypeRecord* array = UnderlyingType(t->dyn.arrayType)) OutTypeEx(out, array->arr.elementType, 0);
            return;
        case kFormClass:
        case kFormObject:
            OutStr(out, t->form == kFormClass ? "class" : "object");
            if (t->st.ancestor) {
                OutChar(out, '(');
                OutTypeEx(out, t->st.ancestor, 0);
                OutChar(out, ')');
            }
            return;
        case kFormClassRef:
            OutStr(out, "class of ");
            OutTypeEx(out, t->ref.classType, 0);
            return;
        case kFormProcedure:
            if (IsMethodType(t) && out->depth > 0) {
                OutStr(out, TypeName(t));
                return;
            }
            if (!bracketOption) {
                TypeRecord* result = UnderlyingType(t->proc.resultType);
                OutStr(out, result && result->form != kFormUntyped ? "function" : "procedure");
            }
            OutParameterListEx(out, t, bracketOption);
            return;
        case kFormReal: OutRealName(out, t); return;
        case kFormSet:
            if (!t->set.elementType) {
                OutStr(out, "set");
                return;
            }
            OutStr(out, "set of ");
            OutTypeEx(out, t->set.elementType, 0);
            return;
        case kFormShortString: {
            if (t->size < 0) {
                OutStr(out, "OpenString");
                return;
            }
            char text[kNumberTextSize];
            OutStr(out, "String[");
            OutStr(out, SignedText(text, t->size - 1));
            OutChar(out, ']');
            return;
        }
        case kFormInterface:
            OutStr(out, "interface");
            if (t->st.ancestor) {
                OutChar(out, '(');
                OutTypeEx(out, t->st.ancestor, 0);
                OutChar(out, ')');
            }
            return;
        case kFormArray:
            OutStr(out, "array ");
            if (t->size >= 0) {
                OutChar(out, '[');
                OutTypeEx(out, t->arr.indexType, 0);
                OutStr(out, "] ");
            }
            OutStr(out, "of ");
            OutTypeEx(out, t->arr.elementType, 0);
            return;
        case kFormRecord: OutStr(out, "record"); return;
        case kFormFile:
            OutStr(out, "File Of ");
            OutTypeEx(out, t->file.elementType, 0);
            return;
        case kFormText: OutStr(out, "Text"); return;
        default: return;
    }
}

}  // namespace

void OutTypeEx(OutBuf* out, TypeRecord* type, int bracketOption) {
    if (!type) return;
    const char* name = TypeName(type);
    auto first = static_cast<std::uint8_t>(name[0]);
    if (OnTypeStack(out, type)) {
        if (!first && type->form == kFormPointer) {
            OutChar(out, '^');
            OutStr(out, WithoutUnitPrefix(TypeName(type->ptr.baseType)));
            return;
        }
        OutStr(out, WithoutUnitPrefix(name));
        return;
    }
    if (first > 0x40 && type->form != kFormProcedure) {
        OutScopedName(out, type);
        return;
    }
    if (first == 0x40 && !type->outerType) {
        OutChar(out, '_');
        OutStr(out, name + 1);
        return;
    }
    if (type->form == kFormInstantiated) {
        OutScopedName(out, type);
        return;
    }
    TypeRecord* t = type;
    if (TypeRecord* origin = UnderlyingType(type)) t = origin;
    PushType(out, t);
    OutTypeByForm(out, t, bracketOption);
    PopType(out);
}

void OutTypeImpl(OutBuf* out, TypeRecord* type) { OutTypeEx(out, type, 0); }

void OutPropertyType(OutBuf* out, TypeRecord* type) {
    TypeRecord* t = UnderlyingType(type);
    OutTypeEx(out, type, t && t->form == kFormProcedure && t->size == 0);
}

void OutProcedure(OutBuf* out, TypeRecord* type, int nested) {
    if (nested) ++out->depth;
    OutTypeEx(out, type, 0);
    if (nested) --out->depth;
}

void OutParameterList(OutBuf* out, TypeRecord* procType) { OutParameterListEx(out, procType, 0); }

void OutParameterListEx(OutBuf* out, TypeRecord* procType, int bracketOption) {
    TypeRecord* t = UnderlyingType(procType);
    if (!t || t->form != kFormProcedure) {
        OutStr(out, "(...)");
        return;
    }
    bool squares = bracketOption && !(t->proc.routineFlags & kRoutineNoParamList);
    char open = squares ? '[' : '(';
    char close = squares ? ']' : ')';
    ++out->depth;
    Symbol* p = t->proc.params;
    if (p && (t->proc.routineFlags & kRoutineHiddenSelf)) p = p->next;
    bool any = false;
    for (; p; p = p->next) {
        if ((p->kind != kSymValParam && p->kind != kSymVarParam) || static_cast<std::uint8_t>(p->name[0]) <= 0x40)
            continue;
        if (any)
            OutStr(out, "; ");
        else
            OutChar(out, open);
        any = true;
        if (!(p->flags & kParAssignable))
            OutStr(out, "const ");
        else if (p->flags & kParOut)
            OutStr(out, "out ");
        else if (p->kind == kSymVarParam)
            OutStr(out, "var ");
        OutStr(out, p->name);
        OutStr(out, ": ");
        OutTypeEx(out, p->type, 0);
        for (DefaultParam* d = t->proc.defaultParams; d; d = d->next) {
            if (d->param != p || !d->constant) continue;
            OutStr(out, " = ");
            // A default without a type of its own takes the parameter's.
            Symbol typed = *d->constant;
            if (!typed.type || typed.type->form == kFormUntyped) typed.type = p->type;
            ExprValue v;
            SymToValDesc(&typed, &v);
            FormatSpec f;
            InitFormat(&f);
            ExprValToOutValue(out, &v, &f);
            break;
        }
    }
    if (any) OutChar(out, close);
    TypeRecord* result = UnderlyingType(t->proc.resultType);
    if (result && result->form != kFormUntyped) {
        OutStr(out, ": ");
        OutTypeEx(out, t->proc.resultType, 0);
    }
    --out->depth;
    if (out->depth == 0 && IsMethodType(t)) OutStr(out, " of object");
}

void OutSymbolName(OutBuf* out, Symbol* symbol, int scoped) {
    if (!symbol || static_cast<std::uint8_t>(symbol->name[0]) <= 0x40) {
        if (symbol && symbol->kind == kSymType && symbol->type) {
            OutTypeEx(out, symbol->type, 0);
            return;
        }
        OutStr(out, "(unnamed)");
        return;
    }
    if (scoped) {
        char scratch[256];
        StrBuf sb;
        StrBufInitTemp(&sb, nullptr, scratch, sizeof scratch);
        AppendMemberName(&sb, symbol);
        OutStr(out, WithoutUnitPrefix(sb.data));
        StrBufFree(&sb);
        return;
    }
    OutStr(out, WithoutUnitPrefix(symbol->name));
}

void OutValueName(OutBuf* out, ExprValue* value) {
    auto first = static_cast<std::uint8_t>(value->name[0]);
    if (first > 0x40 && first < 0x80) {
        OutStr(out, value->name);
        return;
    }
    OutSymbolName(out, value->node, 0);
}

void OutQualifiedSymbolName(OutBuf* out, Symbol* symbol, int qualify) {
    if (qualify && symbol) {
        TypeRecord* ownerType = ContainingTypeOf(symbol);
        Symbol* owner = ownerType ? ownerType->typeSym : nullptr;
        if (!owner || owner->kind != kSymUnit) {
            if (UnitRecord* home = GetUnitOfSym(owner ? owner : symbol); home && home->unitSym) {
                OutStr(out, home->unitSym->name);
                OutChar(out, '.');
                if (owner == home->unitSym) owner = nullptr;
            }
        }
        if (owner) {
            OutSymbolName(out, owner, 0);
            OutChar(out, '.');
        }
    }
    OutSymbolName(out, symbol, 0);
}

void OutQualifiedValueName(OutBuf* out, ExprValue* value, int qualify) {
    if (qualify && value->node && !value->name[0]) {
        OutQualifiedSymbolName(out, value->node, qualify);
        return;
    }
    OutValueName(out, value);
}

void OutMethodValue(OutBuf* out, ExprValue* value) {
    Symbol* routine = value->node;
    if (!routine) {
        OutValueName(out, value);
        return;
    }
    if (UnitRecord* unit = GetUnitOfSym(routine); unit && unit->unitSym) {
        OutStr(out, unit->unitSym->name);
        OutChar(out, '.');
    }
    auto* linked = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(routine->value));
    bool isMethod = routine->kind >= kSymMethod && routine->kind <= kSymDestructor;
    if (isMethod && linked && linked != routine) {
        OutSymbolName(out, linked, 0);
        char text[kNumberTextSize];
        OutStr(out, " ($");
#ifdef QX_TARGET_X86
        OutStr(out, HexText(text, static_cast<std::uint32_t>(value->location.address), 1));
#else
        OutStr(out, HexText(text, value->location.address, 1));
#endif
        OutChar(out, ')');
        return;
    }
    OutSymbolName(out, routine, 0);
}
