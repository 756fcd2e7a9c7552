// Property declarations of class, interface and record bodies.

#include "hpp_property_declarations.h"

#include <cstring>

#include "attributes.h"
#include "cpp_names.h"
#include "diagnostics.h"
#include "hpp_attributes.h"
#include "hpp_pragmas.h"
#include "hpp_routine_prototypes.h"
#include "hpp_state.h"
#include "hpp_text.h"
#include "hpp_type_names.h"
#include "managed_types.h"
#include "memory.h"
#include "message_ids.h"
#include "name_hash.h"
#include "overload_sets.h"
#include "options.h"
#include "property_descriptor.h"
#include "routine_flags.h"
#include "string_buffers.h"
#include "symbol.h"
#include "type_records.h"

namespace hpp {

namespace {

constexpr std::int32_t kNone = static_cast<std::int32_t>(0x80000000u);
// W1025, the warning form of the unsupported-feature message.
constexpr int kWarnPropertyUnsupported = 25;

bool IsDispinterface(const TypeRecord* owner) {
    return owner && owner->form == kFormInterface && (owner->st.intf.intfFlags & kIntfDispinterface);
}

bool IsIndexedType(const TypeRecord* type) { return type && type->form == kFormProcedure && type->size == 0; }

bool IsFieldKind(const Symbol* sym) { return sym && (sym->kind == kSymField || sym->kind == kSymClassVar); }

bool IsVoidPropertyType(const TypeRecord* type) { return !type || type->form == kFormUntyped; }

bool IsSafecallFunction(const Symbol* sym) {
    return sym && sym->type && sym->type->form == kFormProcedure && sym->type->proc.callConv == kCallSafecall &&
           !IsVoidPropertyType(sym->type->proc.resultType);
}

// The name after the last '.' (the whole name without one).
const char* LastPart(const char* name) {
    const char* dot = std::strrchr(name, '.');
    return dot ? dot + 1 : name;
}

bool PropFieldHasIndexSelector(Symbol* accessor) {
    if (!IsFieldKind(accessor) || accessor->name[0]) return false;
    for (FieldSelector* s = GetFieldSelectorList(accessor); s; s = s->next)
        if (s->selKind == 1) return true;
    return false;
}

bool PropHasIndexAttributes(Symbol** accessors) {
    for (int i = kPropRead; i <= kPropStored; ++i)
        if (PropFieldHasIndexSelector(accessors[i])) return true;
    return false;
}

bool IsSkipped(TypeRecord* owner, Symbol** accessors) {
    if (owner->form == kFormInterface && owner->gen.typeParams && owner->st.members) {
        for (int i = kPropRead; i <= kPropStored; ++i)
            if (accessors[i] && !IsObjField(owner, accessors[i])) return true;
        return false;
    }
    return PropHasIndexAttributes(accessors);
}

void AppendPropertyType(StrBuf* sb, Symbol* property, TypeRecord* type, std::uint16_t flags) {
    gen.thisDeclSym = property;
    AppendTypeNameOrSig(sb, type, flags);
    if (type && type->form == kFormObject) {
        SetDeclarationMsgLineNum(gen.thisUnit, property);
        if (compOptions.switches['E' - 'A'])
            Warn(kWarnPropertyUnsupported, "Object");
        else
            Error(kMsgUnsupportedFeature, "Object");
        RestoreMsgLineNum();
    }
}

void AppendIndexParams(StrBuf* sb, TypeRecord* indexType) {
    for (Symbol* p = indexType->proc.params; p && (p->kind == kSymValParam || p->kind == kSymVarParam); p = p->next) {
        bool untyped = IsVoidPropertyType(p->type);
        bool writable = (p->flags & 0x02) != 0;
        bool constValue = p->kind == kSymValParam && !writable;
        bool classType = p->type && p->type->form == kFormClass;
        StrBufAppend(sb, "[");
        if ((constValue && !classType) || (untyped && !writable)) StrBufAppend(sb, "const ");
        if (untyped)
            StrBufAppend(sb, "void");
        else
            AppendTypeNameOrSig(sb, p->type, 0);
        StrBufAppend(sb, untyped ? " *" : constValue && classType ? " const " : " ");
        AppendCppName(sb, p->name);
        StrBufAppend(sb, "]");
    }
}

void printParmList(Symbol* routine, Symbol* first) {
    char storage[512];
    StrBuf sb;
    StrBufInitTemp(&sb, &HeapAllocator, storage, sizeof storage);
    AppendParmList(&sb, routine, routine->type, first, 0);
    Format("%s", sb.data);
    StrBufFree(&sb);
}

void printSafecallAccessor(Symbol* accessor) {
    if (!accessor) return;
    gen.thisDeclSym = accessor;
    if (!accessor->type || accessor->type->form != kFormProcedure || accessor->type->proc.callConv != kCallSafecall)
        return;
    TypeRecord* type = accessor->type;
    char result[256];
    char method[256];
    char r[256];
    char hr[256];
    GetTypeNameOrSig(type->proc.resultType, result, 0);
    GetCppName(LastPart(accessor->name), method);
    GetCppName("__r", r);
    GetCppName("__hr", hr);
    printInlinePush();
    Format("/* safecall wrapper */ inline %s _scw_%s(", result, method);
    printParmList(accessor, FirstFormalArg(type));
    Format(") { %s %s; HRESULT %s = %s(", result, r, hr, method);
    std::int32_t count = printParmNames(FirstFormalArg(type));
    Format("%s%s); System::CheckSafecallResult(%s); return %s; }", count ? ", " : "", r, hr, r);
    NL();
    printInlinePop();
}

void MakeSafecallAccessors(Symbol** accessors) {
    printSafecallAccessor(accessors[kPropRead]);
    printSafecallAccessor(accessors[kPropStored]);
}

// The accessors the nearest ancestor property of the same name has; a redeclaration holds copies
// of them in its own record.
void InheritedAccessors(TypeRecord* owner, Symbol* property, Symbol** inherited) {
    for (TypeRecord* t = owner->st.ancestor; t; t = t->st.ancestor) {
        for (Symbol* m = t->st.members; m; m = m->next) {
            if (m->kind != kSymProperty || NameCmp(m->name, property->name) != 0) continue;
            ConsolidateProperty(t, m, inherited);
            return;
        }
    }
}

}  // namespace

bool IsObjField(TypeRecord* owner, Symbol* sym) {
    for (Symbol* m = owner->st.members; m; m = m->next)
        if (m == sym) return true;
    return false;
}

bool AllowDefault(const TypeRecord* type) {
    if (!type) return true;
    switch (type->form) {
        case kFormReal:
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
        case kFormVariant: return false;
        default: return true;
    }
}

Symbol* FindVirtSlot(TypeRecord* classType, std::int32_t slot) {
    if (!classType || (classType->form != kFormClass && classType->form != kFormInterface))
        InternalError("GH", kGhVirtSlotOwner);
    for (TypeRecord* t = classType->st.ancestor; t; t = t->st.ancestor) {
        for (Symbol* m = t->st.members; m; m = m->next) {
            // Only a virtual or dynamic method has a slot; a message method is never an accessor.
            std::uint8_t binding = m->flags & 0xC0;
            if (m->kind != kSymMethod || binding == 0 || binding == 0xC0 || m->slot != slot) continue;
            if (m->name[0]) return m;
            break;
        }
    }
    return nullptr;
}

void AppendFieldSelector(StrBuf* sb, Symbol* accessor) {
    FieldSelector* list = GetFieldSelectorList(accessor);
    if (!list) return;
    AppendCppName(sb, list->name ? list->name : "");
    for (FieldSelector* s = list->next; s; s = s->next) {
        if (s->selKind == 1) {
            StrBufPrintf(sb, "[%ld]", static_cast<long>(s->index));
        } else {
            StrBufAppend(sb, ".");
            AppendCppName(sb, s->name ? s->name : "");
        }
    }
}

void AppendPropertyAccessor(StrBuf* sb, Symbol* property, Symbol* accessor, bool isMethod, const char* word) {
    StrBufPrintf(sb, "%s=", word);
    if (!accessor) {
        StrBufAppend(sb, "0");
        return;
    }
    const char* name = accessor->name;
    if (isMethod) {
        if (std::strchr(name, '.')) {
            name = LastPart(name);
        } else if (accessor->flags & 0xC0) {
            // A virtual accessor is named after the method that first took its slot.
            PropDesc* desc = PropDescOf(property);
            TypeRecord* owner = desc ? desc->declaringType : nullptr;
            Symbol* found = owner ? FindVirtSlot(owner, accessor->slot) : nullptr;
            if (found) name = found->name;
        }
        if (!name[0]) InternalError("GH", kGhAccessorWithoutName);
        if ((accessor->kind == kSymMethod || accessor->kind == kSymProc) && IsSafecallFunction(accessor))
            StrBufAppend(sb, "_scw_");
    }
    if (name[0])
        AppendCppName(sb, name);
    else
        AppendFieldSelector(sb, accessor);
}

void AppendPropAttributes(StrBuf* sb, TypeRecord* owner, Symbol* property, Symbol** accessors) {
    bool any = false;
    auto separator = [&]() {
        if (any) StrBufAppend(sb, ", ");
        any = true;
    };
    StrBufAppend(sb, " = {");
    const char* words[] = {"read", "write"};
    for (int i = kPropRead; i <= kPropWrite; ++i) {
        if (!accessors[i]) continue;
        separator();
        AppendPropertyAccessor(sb, property, accessors[i], !IsFieldKind(accessors[i]), words[i]);
    }
    if (Symbol* stored = accessors[kPropStored]) {
        separator();
        if (stored->kind == kSymConst)
            StrBufPrintf(sb, "stored=%s", NameCmp(stored->name, "True") == 0 ? "true" : "false");
        else
            AppendPropertyAccessor(sb, property, stored, !IsFieldKind(stored), "stored");
    }
    PropDesc* desc = IsDispinterface(owner) ? nullptr : PropDescOf(property);
    if (IsDispinterface(owner)) {
        separator();
        StrBufPrintf(sb, "dispid=%d", static_cast<int>(static_cast<std::int32_t>(property->value)));
    } else if (desc && desc->index != kNone) {
        separator();
        StrBufPrintf(sb, "index=%d", static_cast<int>(desc->index));
    }
    if (owner->form != kFormRecord) {
        TypeRecord* type = ConsolidateProperty(owner, property, nullptr);
        if (owner->st.defaultProp == property) {
            StrBufAppend(sb, "/*");
            if (any) StrBufAppend(sb, ", ");
            StrBufAppend(sb, "default*/");
        } else if (!IsDispinterface(owner) && AllowDefault(type) && desc && desc->defaultValue != kNone) {
            separator();
            StrBufPrintf(sb, "default=%d", static_cast<int>(desc->defaultValue));
        } else if (owner->form != kFormInterface && (property->memberFlags & 0x0F) != kVisAutomated && property->type &&
                   !IsIndexedType(property->type) && type && type->size <= 4 &&
                   ((type->form >= kFormBoolean && type->form <= kFormInteger) || type->form == kFormSet)) {
            separator();
            StrBufAppend(sb, "nodefault");
        }
    }
    StrBufAppend(sb, "}");
}

void printPropertyDecl(TypeRecord* owner, Symbol* property) {
    gen.thisDeclSym = property;
    Symbol* accessors[kPropAccessorPlaces] = {};
    TypeRecord* type = ConsolidateProperty(owner, property, accessors);
    char storage[512];
    StrBuf sb;
    StrBufInitTemp(&sb, &HeapAllocator, storage, sizeof storage);
    if (IsSkipped(owner, accessors)) StrBufAppend(&sb, "// [SKIPPED] ");
    bool classProperty = (property->memberFlags & kMemberClass) != 0;
    if (property->type) {
        MakeSafecallAccessors(accessors);
        if (classProperty) StrBufAppend(&sb, "/* static */ ");
        StrBufAppend(&sb, "__property ");
        if (IsIndexedType(type)) {
            AppendPropertyType(&sb, property, type->proc.resultType, 0);
            StrBufAppend(&sb, " ");
            AppendCppName(&sb, property->name);
            AppendDeprecatedAttr(&sb, property, false);
            AppendIndexParams(&sb, type);
        } else {
            AppendPropertyType(&sb, property, type, 0);
            StrBufAppend(&sb, " ");
            AppendCppName(&sb, property->name);
        }
        AppendPropAttributes(&sb, owner, property, accessors);
    } else {
        PropDesc* own = PropDescOf(property);
        Symbol* inherited[kPropAccessorPlaces] = {};
        InheritedAccessors(owner, property, inherited);
        int cleared = 0;
        for (int i = 0; i < kPropAccessorPlaces; ++i) {
            if (!accessors[i] || !own || own->accessors[i] != accessors[i] || inherited[i] == accessors[i]) {
                accessors[i] = nullptr;
                ++cleared;
            }
        }
        if (classProperty) StrBufAppend(&sb, "/* static */ ");
        StrBufAppend(&sb, "__property ");
        AppendCppName(&sb, property->name);
        AppendDeprecatedAttr(&sb, property, false);
        if (cleared < kPropAccessorPlaces || (own && own->defaultValue != kNone))
            AppendPropAttributes(&sb, owner, property, accessors);
    }
    Format("%s", sb.data);
    StrBufFree(&sb);
}

}  // namespace hpp
