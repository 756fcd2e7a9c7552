// Members of a class, interface or record body, each under the access label C++ needs for it.

#include "hpp_class_members.h"

#include <cstring>
#include <string>
#include <vector>

#include "cpp_names.h"
#include "declaration_status.h"
#include "diagnostics.h"
#include "hpp_constants.h"
#include "hpp_hppgen_attribute.h"
#include "hpp_property_declarations.h"
#include "hpp_qualified_names.h"
#include "hpp_state.h"
#include "hpp_text.h"
#include "hpp_type_declarations.h"
#include "hpp_type_names.h"
#include "managed_types.h"
#include "members.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"

namespace hpp {

namespace {

bool CompilerMadeName(const Symbol* sym) { return static_cast<unsigned char>(sym->name[0]) <= 0x40; }

bool IsOperatorMethod(const Symbol* sym) {
    return sym->kind == kSymMethod && sym->type && sym->type->form == kFormProcedure &&
           (sym->type->proc.routineFlags & kProcFlagOperator);
}

bool IsGenericMemberType(const TypeRecord* type) {
    return type && type->form < kFormCount && possibleGenericType[type->form] && type->gen.typeParams;
}

int MemberVisibility(TypeRecord* owner, Symbol* m) {
    int vis = m->memberFlags & 0x0F;
    if (m->kind == kSymProperty && vis == kVisPublished && isPublishedRecord(owner, m)) return kVisPublic;
    if (m->kind == kSymConstructor && (vis == kVisPrivate || vis == kVisStrictPrivate)) return kVisProtected;
    if (m->kind == kSymConst && vis == kVisPublished) return kVisPublic;
    return vis;
}

std::string Trimmed(const std::string& text) {
    std::string::size_type from = text.find_first_not_of(" \t\r\n");
    return from == std::string::npos ? std::string() : text.substr(from);
}

}  // namespace

bool isPublishedRecord(TypeRecord* owner, Symbol* property) {
    if ((property->memberFlags & 0x0F) != kVisPublished) return false;
    TypeRecord* type = ConsolidateProperty(owner, property, nullptr);
    return type && type->form == kFormRecord;
}

int printVisibility(int visibility) {
    const char* label = nullptr;
    switch (visibility) {
        case 0:
        case 8: label = "private:"; break;
        case 1:
        case 9: label = "public:"; break;
        case 2:
        case 10: label = "protected:"; break;
        case 5: label = "__published:"; break;
        case 13: label = "__automated:"; break;
        default: InternalError("GH", kGhVisibility);
    }
    if (out.level < 2) {
        NLNoIndent();
        Format("%s", label);
        NL();
    } else {
        --out.level;
        NL();
        Format("%s", label);
        ++out.level;
        NL();
    }
    return visibility;
}

void printFieldList(TypeRecord* owner, Symbol* first, Symbol* stop) {
    int current = owner->form == kFormInterface ? kVisPublic : kNoVisibility;
    bool written = false;
    bool labelJustWritten = false;
    bool constructorWritten = false;
    for (Symbol* m = first; m && m != stop; m = m->next) {
        gen.thisDeclSym = m;
        if (m->kind == kSymType) continue;
        if (CompilerMadeName(m) && !IsOperatorMethod(m)) continue;
        if (written) NL();
        written = true;
        labelJustWritten = false;
        int vis = MemberVisibility(owner, m);
        if (vis != current) {
            current = printVisibility(vis);
            labelJustWritten = true;
        }
        if (FieldHasHPPGENAttribute(m)) {
            Format(";");
            continue;
        }
        if (m->kind == kSymProperty) {
            printPropertyDecl(owner, m);
            Format(";");
            continue;
        }
        std::string prefix;
        if (m->kind == kSymClassVar) prefix = "static ";
        if (m->kind == kSymThreadVar) prefix = "static OSTRELTHREAD ";
        if (m->type && isCppQualifiedDependentName(m->type)) prefix += "typename ";
        if (m->kind == kSymField && m->type && m->type->size == 0 && !IsGenericMemberType(m->type) &&
            !m->type->outerType)
            continue;
        if (m->kind == kSymConst) {
            Format("%s", prefix.c_str());
            PrintConstDecl(m);
        } else {
            PrintDecl(prefix.c_str(), m->type, INX_DEFINED, m);
            Format(";");
        }
        if (m->kind == kSymConstructor) constructorWritten = true;
    }
    if (owner->form == kFormRecord && constructorWritten) {
        if (current != kVisPublic) {
            printVisibility(kVisPublic);
            labelJustWritten = true;
        }
        if (!labelJustWritten) NL();
        Format("%s() {}", owner->typeSym ? QualName(gen.thisUnit, owner->typeSym) : "");
    }
}

void printNestedTypeList(TypeRecord* owner) {
    int current = kNoVisibility;
    bool any = false;
    auto handle = [&](Symbol* sym, int vis) {
        gen.thisDeclSym = sym;
        if (sym->kind != kSymType || static_cast<unsigned char>(sym->name[0]) <= '-' || SkipPrintTypedef(sym)) return;
        if (!any) NL();
        any = true;
        std::uint32_t status = DefinedStat(sym);
        if (status != INX_PENDING && status != INX_FWD_STRUCT && status != INX_FWD_CLASS) return;
        if (vis != current) current = printVisibility(vis);
        PrintTypedef(sym);
    };
    for (Symbol* m = owner->st.members; m; m = m->next) {
        if (m->kind != kSymType) continue;
        int vis = m->memberFlags & 0x0F;
        Symbol* typeSym = m->type ? m->type->typeSym : nullptr;
        if ((typeSym && (HppGenFlagsOf(typeSym) & kHppGenPublicNested)) || (HppGenFlagsOf(m) & kHppGenPublicNested))
            vis = kVisPublic;
        handle(m, vis);
    }
    for (AnonNestedTypeEntry* e = FindAnonNestedTypeList(owner); e; e = e->next) {
        Symbol* sym = e->sym;
        if (!sym) continue;
        int vis = sym->memberFlags & 0x0F;
        TypeList* args = nullptr;
        if (TypeRecord* generic = sym->type ? GenericDefinitionOf(sym->type, &args) : nullptr) {
            Symbol* member = FindMemberTypeSym(generic);
            vis = member ? (member->memberFlags & 0x0F) : kVisPublic;
        }
        handle(sym, vis);
    }
}

void printDefaultPropertyOperator(TypeRecord* type) {
    Symbol* prop = type->st.defaultProp;
    if (!prop) return;
    gen.thisDeclSym = prop;
    TypeRecord* index = prop->type;
    if (!index || index->form != kFormProcedure || index->size != 0) return;
    Symbol* param = index->proc.params;
    if (!param || (param->kind != kSymValParam && param->kind != kSymVarParam)) return;
    Symbol* after = param->next;
    if (after && (after->kind == kSymValParam || after->kind == kSymVarParam)) return;
    char valueType[256];
    char indexType[256];
    char indexName[256];
    char propName[256];
    GetTypeNameOrSig(index->proc.resultType, valueType, 0);
    GetTypeNameOrSig(param->type, indexType, 0);
    GetCppName(param->name, indexName);
    GetCppName(prop->name, propName);
    bool isConst = param->kind == kSymValParam && !(param->flags & 0x02);
    NLNoIndent();
    Format("public:");
    NL();
    Format("%s operator[](%s%s %s) { return this->%s[%s]; }", valueType, isConst ? "const " : "", indexType, indexName,
           propName, indexName);
    NL();
}

void printFriendDecls(const char* text) {
    std::string rest = text ? text : "";
    while (true) {
        rest = Trimmed(rest);
        if (rest.empty()) return;
        std::string::size_type semi = rest.find(';');
        std::string item = rest.substr(0, semi);
        rest = semi == std::string::npos ? std::string() : rest.substr(semi + 1);
        std::string name = item;
        std::string::size_type open = item.find('<');
        std::string::size_type close = open == std::string::npos ? open : item.find('>', open);
        if (open != std::string::npos && close != std::string::npos && close > open + 1) {
            name = item.substr(0, open);
            std::string params = item.substr(open + 1, close - open - 1);
            Format("template <");
            bool firstParam = true;
            std::string::size_type from = 0;
            while (true) {
                std::string::size_type comma = params.find(',', from);
                std::string one = Trimmed(params.substr(from, comma == std::string::npos ? comma : comma - from));
                Format("%stypename %s", firstParam ? "" : ", ", one.c_str());
                firstParam = false;
                if (comma == std::string::npos) break;
                from = comma + 1;
            }
            Format("> ");
        }
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        Format("friend class %s;", name.c_str());
        NL();
    }
}

}  // namespace hpp
