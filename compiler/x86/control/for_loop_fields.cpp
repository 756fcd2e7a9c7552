// The shared fields of the for loops.

#include "for_loop_fields.h"

#include "codegen_state.h"
#include "control_flow.h"
#include "line_numbers.h"
#include "locations.h"
#include "node_dispatch.h"
#include "statement_start.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

namespace {

constexpr std::uint8_t kForDropValueKind = 175;

bool ForIsOwnIncrement(Node* s, const Symbol* control) {
    if (!s || IsSymbolLeaf(s) || !(s->nodeFlags & kNodeForIncrement)) return false;
    return s->op1 && IsSymbolLeaf(s->op1) && NodeSym(s->op1) == control;
}

bool ForStepKindAllowed(int kind, bool wide) {
    if (kind == kNodeAddTo || kind == kNodeSubFrom || kind == kForDropValueKind || kind == kNodeStmtList) return true;
    return wide && (kind == kNodeAddTo64 || kind == kNodeSubFrom64);
}

// The register variables a line record may name.
std::uint32_t ForRegisteredVars() {
    std::uint32_t registered = 0;
    for (int i = 0; i < varCnt && i < kMaxRegVars; ++i) {
        const RegVarEntry& e = varTab[static_cast<std::size_t>(i)];
        if (e.regMask || e.fpuMask) registered |= 1u << i;
    }
    return registered;
}

}  // namespace

ForFields ReadForFields(Node* node) {
    ForFields p{};
    p.control = node->fr.controlVar;
    p.counter = node->fr.endTemp;
    p.start = node->fr.start;
    p.end = node->fr.end;
    p.step = node->fr.incr;
    p.preamble = node->fr.further;
    p.dir = node->fr.downto ? -1 : 1;
    p.once = node->fr.constBounds != 0;
    p.used = node->fr.spareFlag != 0;
    const TypeRecord* t = p.control ? p.control->type : nullptr;
    p.wide = t && t->form == kFormInt64;
    return p;
}

void ValidateForFields(Node* node, const ForFields& fields) {
    if (!fields.control && fields.used) CgInternal(kCgForNoControl);
    if (node->fr.downto > 1) CgInternal(kCgForDirection);
    Node* s = fields.step;
    if (s && !IsSymbolLeaf(s) && !ForStepKindAllowed(s->kind, fields.wide)) CgInternal(kCgForStepKind);
    if (s && IsSymbolLeaf(s)) CgInternal(kCgForStepKind);
}

bool IsConstantBound(const Node* bound) {
    return bound && !IsSymbolLeaf(bound) && bound->kind == kNodeConst && (bound->valueFlags & kValConstant);
}

std::uint32_t ControlVarBit(const Symbol* control) {
    if (!control) return 0;
    std::uint8_t index = VarIndexOf(control);
    return index < 31 ? 1u << index : 0;
}

LineFilterScope::LineFilterScope(const ForFields& fields) : saved_(cg.lineRecordFilter), bit_(0) {
    if (!fields.counter && !(fields.once && fields.used)) bit_ = ControlVarBit(fields.control);
    cg.lineRecordFilter &= ~bit_;
}

void LineFilterScope::Restore() {
    if (cg.lineRecordFilter != (saved_ & ~bit_)) CgInternal(kCgForLiveSet);
    cg.lineRecordFilter = saved_;
}

void BeginForStatement(Node* node, const ForFields& fields) {
    Node* first = node->op1 && !IsSymbolLeaf(node->op1) ? node->op1 : node;
    StmtVarSets sets = VarSetsOf(first);
    std::uint32_t bit = ControlVarBit(fields.control);
    StmtVarSets without = sets;
    without.inside &= ~bit;
    without.around &= ~bit;
    SetVarSets(first, without);
    BeginStatement(first);
    SetVarSets(first, sets);
}

void GenForStep(const ForFields& fields) {
    Node* s = fields.step;
    if (!s) return;
    if (s->nodeFlags & kNodeOverflowCheck) CgInternal(kCgForStepChecked);
    if (s->kind != kNodeStmtList) {
        if (fields.used || !ForIsOwnIncrement(s, fields.control)) GenStatement(s);
        return;
    }
    for (Node* m = s->op1; m; m = IsSymbolLeaf(m) ? nullptr : m->op4) {
        if (!fields.used && ForIsOwnIncrement(m, fields.control)) continue;
        GenStatement(m);
    }
}

void GenForEndLine(Node* node, const ForFields& fields) {
    std::int32_t line = fields.step && !IsSymbolLeaf(fields.step) ? fields.step->line : node->line;
    GenLineNumLive(line, VarSetsOf(node).around & ForRegisteredVars() & cg.lineRecordFilter);
}

}  // namespace x86
