// Helper-interface and dispatch-interface calls: the callee replaced, the instance or the
// descriptor of the call put among the arguments.

#include "method_redirection.h"

#include <cstring>

#include "attributes.h"
#include "automation_entries.h"
#include "diagnostics.h"
#include "expression_hooks.h"
#include "expression_state.h"
#include "helped_types.h"
#include "method_calls.h"
#include "symbol.h"
#include "system_imports.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"
#include "assignment_compatibility.h"
#include "unit_symbols.h"
#include "variable_addresses.h"

namespace {

constexpr std::int32_t kMrMsgTooManyActuals = ErrId(116);     // E2034
constexpr std::int32_t kMrMsgReadOnlyProperty = ErrId(211);   // E2129
constexpr std::int32_t kMrMsgWriteOnlyProperty = ErrId(212);  // E2130
constexpr std::uint8_t kMrDispMethod = 1;
constexpr std::uint8_t kMrDispRead = 2;
constexpr std::uint8_t kMrDispWrite = 4;
constexpr std::uint8_t kMrDispVarParam = 0x80;
// The count of arguments is one byte of the descriptor.
constexpr std::size_t kMrDispMaxArgs = 255;

bool MrIsRoutineType(const TypeRecord* t) { return t && t->form == kFormProcedure; }

std::uint8_t MrAutoCode(TypeRecord* t) {
    int code = t ? AutoType(t) : 0;
    return code < 0 ? 0 : static_cast<std::uint8_t>(code);
}

// The codes of a routine type's parameters after Self.
void MrParamCodes(TypeRecord* rt, std::vector<std::uint8_t>* codes) {
    Symbol* p = rt->proc.params;
    if ((rt->proc.routineFlags & 0x40) && p) p = p->next;
    for (; p && (p->kind == kSymValParam || p->kind == kSymVarParam); p = p->next)
        codes->push_back(
            static_cast<std::uint8_t>(MrAutoCode(p->type) | (p->kind == kSymVarParam ? kMrDispVarParam : 0)));
}

// A zero-based AnsiChar array constant holding the bytes.
Node* MrDescriptorConst(const std::vector<std::uint8_t>& bytes) {
    auto count = static_cast<std::int32_t>(bytes.size());
    TypeRecord* index = NewIndexType(StdType(kStdInteger), 0, count - 1);
    TypeRecord* array = NewArrayType(index, StdType(kStdAnsiChar), count);
    auto* data = static_cast<std::uint8_t*>(NewExprAlloc(count));
    std::memcpy(data, bytes.data(), bytes.size());
    Node* n = MakeConstNode(array, data);
    n->valueFlags = kValYields | kValConstant;
    return n;
}

}  // namespace

Symbol* FindIntfHelperMethod(Attribute* attribute) {
    auto* helper = static_cast<HelperAttr*>(attribute);
    TypeRecord* intf = helper->helperTypeSym ? helper->helperTypeSym->type : nullptr;
    for (TypeRecord* t = intf; t && t->form == kFormInterface; t = t->st.ancestor)
        for (Symbol* m = t->st.members; m; m = m->next)
            if (static_cast<std::uint16_t>(m->slot) == static_cast<std::uint16_t>(helper->methodNo)) return m;
    InternalError("E", kEMethodHelperMember);
}

Node* MakeVirtualHelperCall(Node* instance, Symbol* method, Node* call) {
    Attribute* attribute = GetAttr(method, kAttrHelper);
    if (!attribute) InternalError("E", kEMethodHelperAttr);
    auto* helper = static_cast<HelperAttr*>(attribute);
    call->op1 = SymNode(FindIntfHelperMethod(attribute));
    Symbol* getIntf = ImportFromSystem(intfGetHelperHash, intfGetHelperName);
    if (!getIntf || getIntf->kind != kSymProc) InternalError("E", kEMethodGetHelperIntf);
    TypeRecord* intf = helper->helperTypeSym->type;
    if (Symbol* imported = ImportTypeSymbol(intf)) intf = imported->type;
    TypeRecord* resultType = ExprGetProcResultType(getIntf->type);
    if (resultType && resultType->typeSym) ImportTypeSymbol(resultType);
    Node* vmt = helper->helpedType && helper->helpedType->form == kFormClass ? SymNode(ImportVMTSym(helper->helpedType))
                                                                             : MakeNil();
    Node* get = MakeOp(kNodeCall, resultType ? resultType : VoidType(), SymNode(getIntf), MakeArgList2(instance, vmt));
    call->op2 = MakeArgNode(Cast(get, intf), call->op2);
    return call;
}

std::vector<std::uint8_t> DispatchDescriptor(std::uint32_t dispId, std::uint8_t resultCode, std::uint8_t callKind,
                                             const std::vector<std::uint8_t>& argumentCodes) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(8 + argumentCodes.size());
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(dispId >> shift));
    bytes.push_back(resultCode);
    bytes.push_back(callKind);
    bytes.push_back(static_cast<std::uint8_t>(argumentCodes.size()));
    bytes.push_back(0);
    for (std::uint8_t code : argumentCodes) bytes.push_back(code);
    return bytes;
}

Node* MakeIDispatchCall(Node* call) {
    Symbol* member = IsSymbolLeaf(call->op1) ? NodeSym(call->op1) : nullptr;
    bool method = member && member->kind == kSymMethod && MrIsRoutineType(member->type) && member->type->proc.params;
    if (!method && !(member && member->kind == kSymProperty)) InternalError("E", kEMethodDispatchCallee);
    std::vector<std::uint8_t> codes;
    std::uint8_t kind = kMrDispMethod;
    std::uint8_t resultCode = MrAutoCode(NodeTypeOf(call));
    if (method) {
        MrParamCodes(member->type, &codes);
    } else {
        TypeRecord* valueType = member->type;
        if (MrIsRoutineType(valueType)) {
            MrParamCodes(valueType, &codes);
            valueType = valueType->proc.resultType;
        }
        kind = resultCode ? kMrDispRead : kMrDispWrite;
        if (kind == kMrDispWrite) codes.push_back(MrAutoCode(valueType));
        auto access = static_cast<std::uint16_t>(member->slot);
        if (!(access & kind)) Error(kind == kMrDispWrite ? kMrMsgReadOnlyProperty : kMrMsgWriteOnlyProperty);
    }
    if (codes.size() > kMrDispMaxArgs) {
        Error(kMrMsgTooManyActuals);
        return ErrorNode();
    }
    Node* descriptor =
        MrDescriptorConst(DispatchDescriptor(static_cast<std::uint32_t>(member->value), resultCode, kind, codes));
#ifndef QX_TARGET_X86
    descriptor = TakeVarAddress(descriptor);
#endif
    // After the interface instance.
    if (call->op2)
        call->op2->op2 = MakeArgNode(descriptor, call->op2->op2);
    else
        call->op2 = MakeArgNode(descriptor, nullptr);
    TypeRecord* result = NodeTypeOf(call);
    if (!result || result->form <= kFormReal) call->op2 = MakeArgNode(MakeConst(StdType(kStdInteger), 0), call->op2);
    call->op1 = SymNode(ImportFromSystem(intfDispHash, intfDispName));
    return call;
}
