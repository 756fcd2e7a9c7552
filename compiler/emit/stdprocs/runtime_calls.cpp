// Run-time calls of lowered standard routines.

#include "runtime_calls.h"

#include <cstdio>

#include "assignment_compatibility.h"
#include "diagnostics.h"
#include "name_hash.h"
#include "symbol.h"
#include "system_imports.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

constexpr int kRcNameSize = 64;

Node* RcCall(Symbol* routine, Node* arguments) {
    return MakeOp(kNodeCall, StdType(kStdUntyped), SymNode(routine), arguments);
}

}  // namespace

Node* AppendArg(Node* expression, Node* rest) {
    TypeRecord* t = NodeTypeOf(expression);
    if (t && t->form == kFormInteger && t->ord.baseType && t->ord.baseType->size != t->size)
        expression = Cast(expression, t->ord.baseType);
    return MakeArgNode(expression, rest);
}

Node* ArgList1(Node* a) { return AppendArg(a, nullptr); }
Node* ArgList2(Node* a, Node* b) { return AppendArg(a, ArgList1(b)); }
Node* ArgList3(Node* a, Node* b, Node* c) { return AppendArg(a, ArgList2(b, c)); }
Node* ArgList4(Node* a, Node* b, Node* c, Node* d) { return AppendArg(a, ArgList3(b, c, d)); }

Node* CallStd(const char* name, Node* arguments) { return RcCall(ImportFromSystem(HashName(name), name), arguments); }

Node* CallVarProc(const char* name, Node* arguments) {
    return RcCall(ImportFromVariantsUnit(HashName(name), name), arguments);
}

Node* TakeDestAddress(Node* expression) {
    if (!(NodeValueFlags(expression) & kValAssignable)) NotVarPassable(expression);
    return TakeVarAddress(expression);
}

char* StrProcName(char* buffer, const char* operation, TypeRecord* stringType) {
    const char* prefix = nullptr;
    switch (stringType ? stringType->form : std::uint8_t{kFormUntyped}) {
        case kFormAnsiString: prefix = "@LStr"; break;
        case kFormWideString: prefix = "@WStr"; break;
        case kFormUnicodeString: prefix = "@UStr"; break;
        case kFormShortString: prefix = "@"; break;
        default: InternalError("ST", kStNotStringType);
    }
    std::snprintf(buffer, kRcNameSize, "%s%s", prefix, operation);
    return buffer;
}
