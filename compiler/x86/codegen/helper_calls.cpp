// Run-time helper calls.

#include "helper_calls.h"

#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "fixups.h"
#include "instruction_forms.h"
#include "locations.h"
#include "name_hash.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "system_imports.h"
#include "tree_nodes.h"
#include "type_queries.h"
#include "type_records.h"
#include "unit.h"
#include "symbol_table.h"

namespace {

constexpr std::uint8_t kFixupPcRel = 5;
constexpr int kCondNE = 5;
constexpr int kCondNC = 3;

void EmitCall(std::uint8_t op, Symbol* target) {
    GenByte(op);
    GenFixup(kFixupPcRel, target);
    GenLong(0);
}

}  // namespace

void CallHelper(const char* name) {
    cg.noCallYet = false;
    EmitCall(0xE8, HelperFunction(name));
}

void CallHelperNoMark(const char* name) { EmitCall(0xE8, HelperFunction(name)); }

void CallSysInitHelper(const char* name) {
    cg.noCallYet = false;
    EmitCall(0xE8, SysInitHelper(name));
}

void CallVariantHelper(const char* name) {
    cg.noCallYet = false;
    EmitCall(0xE8, VariantHelper(name));
}

void JumpHelper(const char* name) {
    cg.noCallYet = false;
    EmitCall(0xE9, ImportFromSystem(HashName(name), name));
}

void CallCopyRecord(TypeRecord* type) {
    LoadTypeInfo(kECX, type);
    CallHelper("@CopyRecord");
}

void CallFinalizeRecord(TypeRecord* type) {
    LoadTypeInfo(kEDX, type);
    CallHelper("@FinalizeRecord");
}

std::uint32_t VarBit(const Symbol* symbol) { return 1u << (VarIndexOf(symbol) & 31); }

void GenInitGuard(int direction, Symbol* symbol) {
    Symbol* counter = symbol ? FindTypeInitVariable(symbol) : nullptr;
    if (!counter && symtabState.curUnit) counter = symtabState.curUnit->initCounter;
    if (!counter) return;
    cg.exitLabel = NewLabel();
    Node* node = SymNode(counter);
    GenNode(node, 0);
    if (direction < 1) {
        GenOpNode(0xFE, 0x00, node);
        GenBcc(kCondNE, cg.exitLabel);
    } else {
        GenOpNodeImm(0x28, node, 1);
        GenBcc(kCondNC, cg.exitLabel);
    }
    FreeLoc(LocOf(node));
}

int StrFormIndex(int form) {
    switch (form) {
        case kFormAnsiString: return 0;
        case kFormWideString: return 1;
        case kFormUnicodeString: return 2;
        default: CgInternal(kCgStrForm);
    }
}
