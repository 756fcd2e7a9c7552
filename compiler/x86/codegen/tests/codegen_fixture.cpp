// The code generator's test scaffolding.

#include "codegen_fixture.h"

#include <cstdio>

#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "emission_buffer.h"
#include "fixups.h"
#include "frame_temporaries.h"
#include "instruction_forms.h"
#include "locations.h"
#include "name_hash.h"
#include "node_dispatch.h"
#include "register_allocator.h"
#include "register_needs.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_emission.h"

const char* const kTestHelpers[] = {
    "@IntOver", "@CopyRecord", "@FinalizeRecord", "@LStrClr", "@real2ext", "@halt0", "@GetCallerEIP",
    "_GLOBAL_OFFSET_TABLE_", "@GetTls", "@LStrAddRef", "@bounderr", "@_iotest", "@FSafeDivide", "@FSafeDivideR",
    "@astrcmp", "@wstrlcmp", "@pstrcmp", "@LStrEqual", "@WStrEqual", "@UStrEqual", "@LStrCmp", "@WStrCmp", "@UStrCmp",
    "@LStrArrayClr", "@UStrClr", "@IntfClear", "@IntfWeakClear", "@IntfWeakArrayClear",
    // sets and casts
    "@setelem", "@setrange", "@seteq", "@setle", "@setintersect", "@setunion", "@setsub", "@setexpand", "@ext2real",
    "@LStrToString", "@WStrToString", "@UStrToString", "@WCharToString", "@_ctopasstr", "@_CLenToPasStr",
    "@_ArrayToPasStr", "@LStrFromChar", "@LStrFromArray", "@LStrFromPCharLen", "@LStrAsg", "@UStrFromLStr",
    "@UStrFromArray", "@WStrFromPCharLen", "@LStrFromUStr", "@LStrToPChar", "@UStrToPWChar", "@IntfCast",
    "@IntfOfsCast", "@SafeIntfAsClass", "__ftol", "__ftoul", "@WStrFromChar", "@UStrFromChar", "@LStrFromWChar",
    "@WStrFromWChar", "@UStrFromWChar", "@LStrFromString", "@WStrFromString", "@UStrFromString", "@LStrFromPChar",
    "@WStrFromPChar", "@UStrFromPChar", "@LStrFromPWChar", "@WStrFromPWChar", "@UStrFromPWChar", "@WStrFromArray",
    "@LStrFromWArray", "@WStrFromWArray", "@UStrFromWArray", "@UStrFromPCharLen", "@LStrFromPWCharLen",
    "@WStrFromPWCharLen", "@UStrFromPWCharLen", "@WStrAsg", "@UStrAsg", "@WStrFromLStr", "@LStrFromWStr",
    "@UStrFromWStr", "@WStrFromUStr", "@WStrToPWChar", "@VarToBool", "@VarToInteger", "@VarToInt64", "@VarToUInt64",
    "@VarToReal", "@VarToCurrency", "@VarToPStr", "@VarToLStr", "@VarToWStr", "@VarToUStr", "@VarToIntf", "@VarToDisp",
    "@VarToDynArray", "@VarFromBool", "@VarFromPStr", "@OleVarFromPStr", "@VarFromWChar", "@VarFromInt",
    "@OleVarFromInt", "@VarFromDynArray", "@VarFromInt64", "@OleVarFromInt64", "@VarFromUInt64", "@OleVarFromUInt64",
    "@VarFromTDateTime", "@VarFromCurr", "@VarFromReal", "@VarFromLStr", "@OleVarFromLStr", "@VarFromWStr",
    "@VarFromUStr", "@OleVarFromUStr", "@VarFromDisp", "@VarFromIntf", "@OleVarFromVar",
    // Int64 routines
    "@_llmul", "@_llmulo", "@_llumulo", "@_lldiv", "@_lldivo", "@_lludiv", "@_llmod", "@_llmodo", "@_llumod", "@_llshl",
    "@_llushr",
    // long-string appends
    "@LStrCat", "@WStrCat", "@UStrCat",
    // intrinsic standard routines
    "@Round", "@Trunc", "@DynArraySetLength", nullptr};

namespace {

// Globals live at absolute addresses, frame variables at their offsets.
void GenVarStandIn(Node* node, std::uint32_t) {
    // Emits nothing, so the register set is ignored: the location alone tells the consumer how to
    // address the variable. Global sets level 0 and Local level 1, which decides between an
    // absolute address and a frame slot.
    Symbol* s = NodeSym(node);
    SetLoc(node, s->level > 0 ? (cg.frameless ? kLocFrameless : kLocFrame) : kLocAbs);
}

// The value stays in the node, and the instruction that uses it encodes it as an immediate.
void GenConstStandIn(Node* node, std::uint32_t) { SetLoc(node, kLocImm); }

// ADD r, right: the left operand in a writable register, the right one anywhere.
void GenAddStandIn(Node* node, std::uint32_t regs) {
    // An empty register set is widened to all of the routine's registers. On return the right
    // operand has its location too, since LocOf reads it next with no further generation.
    int r = GenLeftToReg(node->op1, node->op2, regs ? regs : cg.allRegs);
    Node* right = node->op2;
    int c = LocOf(right);
    // 0x00 and 0x02 are the byte forms of ADD, the second with the register as destination.
    if (c == kLocImm)
        GenOpRegImm(0x00, r, static_cast<std::int32_t>(ConstValue(right)), 4);
    else
        GenOpRegNode(0x02, r, right);
    // Released only after the instruction that reads it is out. The left register is not released,
    // because it now holds the sum and becomes the node's location.
    FreeLoc(c);
    SetLoc(node, r);
}

}  // namespace

void CodeGenTest::SetUp() {
    LookupTest::SetUp();
    sys = OpenUnit("System");
    systemUnit = sys;
    // Declared before Main is opened, because a helper is looked up by name in System, and a
    // missing one ends in a fatal error.
    for (const char* const* h = kTestHelpers; *h; ++h) Declare(kSymProc, *h, NewProcedureType());
    mainUnit = OpenUnit("Main");
    Uses(sys);
    StartUnit();
    routine = Declare(kSymProc, "Routine", NewProcedureType());
    X86InitCodeGen();
    SetGenProc(kSymVar, GenVarStandIn);
    SetGenProc(kSymValParam, GenVarStandIn);
    SetGenProc(kNodeConst, GenConstStandIn);
    SetGenProc(kNodeAdd, GenAddStandIn);
    StartProc(routine, 0);
    StartRoutine();
}

void CodeGenTest::TearDown() {
    SetGenProc(kSymVar, nullptr);
    SetGenProc(kSymValParam, nullptr);
    SetGenProc(kNodeConst, nullptr);
    SetGenProc(kNodeAdd, nullptr);
    FreeCode();
    LookupTest::TearDown();
}

// Declarations and installed handlers stay; the unit's emission and the routine are opened anew.
// The routine gets the default frame, so a frameless case must call StartRoutine(true) afterwards.
void CodeGenTest::Restart() {
    FreeCode();
    StartUnit();
    StartProc(routine, 0);
    StartRoutine();
}

// Marks last, so whatever starting the routine emitted stays out of Emitted.
void CodeGenTest::StartRoutine(bool frameless, std::int32_t frameLow) {
    CgStartRoutine(routine, frameless, frameLow);
    Mark();
}

// Leaves cg.usedRegs alone, so a test whose result depends on the registers already used must set
// that itself.
void CodeGenTest::FreeOnly(std::uint32_t regs) { cg.freeRegs = cg.scratchRegs = regs; }

TypeRecord* CodeGenTest::Std(int slot) { return StdType(slot); }

Symbol* CodeGenTest::Global(const char* name, TypeRecord* type) {
    Symbol* s = Declare(kSymVar, name, type);
    s->level = 0;
    return s;
}

// The offset is sign-extended to 64 bits: -4 is stored as 0xFFFFFFFFFFFFFFFC, whose low 32 bits
// are -4 again.
Symbol* CodeGenTest::Local(const char* name, TypeRecord* type, std::int32_t offset) {
    Symbol* s = Declare(kSymVar, name, type);
    s->level = 1;
    s->value = static_cast<std::uint64_t>(static_cast<std::int64_t>(offset));
    return s;
}

Node* CodeGenTest::Int(std::int32_t value, TypeRecord* type) {
    return MakeIntConst(type ? type : Std(kStdInteger), value);
}

Node* CodeGenTest::Int64(std::int64_t value) { return MakeLongConst(Std(kStdInt64), value); }

// A negative need asks for the two-operand rule, which leaves 0 free as a need the caller can
// really ask for.
Node* CodeGenTest::Add(Node* left, Node* right, int need) {
    Node* n = MakeOp(kNodeAdd, Std(kStdInteger), left, right);
    if (need < 0) need = TrsAtLeastOneGReg(TrsMax(TrsBinopGRegs(NeedOf(left), NeedOf(right)), 0));
    SetNeed(n, static_cast<std::uint16_t>(need));
    return n;
}

Node* CodeGenTest::Compare(int kind, Node* left, Node* right) {
    Node* n = MakeOp(static_cast<std::uint8_t>(kind), Std(kStdBoolean), left, right);
    SetNeed(n, TrsAtLeastOneGReg(TrsBinopGRegs(NeedOf(left), NeedOf(right))));
    return n;
}

// No handler has to run on such a node: the emitters read the preset location directly. The scale
// is a power of two, so 2 means an index times 4.
Node* CodeGenTest::At(int loc, TypeRecord* type, std::int32_t disp, int scale) {
    Node* n = MakeOp(kNodeEmpty, type, nullptr, nullptr);
    SetLoc(n, loc);
    SetDisp(n, disp);
    SetScale(n, scale);
    SetNeed(n, 0);
    return n;
}

// Both positions are taken together, so that fixup offsets and emitted bytes count from the same
// point.
void CodeGenTest::Mark() {
    mark = CodeOffset();
    fixMark = FixupCount();
}

// The fill pointer is the end of the code so far. The bytes are copied, so the result stays valid
// when more code is emitted.
Bytes CodeGenTest::Emitted() const {
    const OutTab& t = objOutState.tabs[kTabCode];
    return Bytes(t.base + mark, t.fill);
}

// A record holds only its distance from the one before, so the sum must start at the first fixup,
// even for those before the mark or of a reserved kind. With deltas 3, 5 and 4, mark 6 and fixMark
// 1, the offsets are 3, 8 and 12, and the result holds 2 and 6.
std::vector<CodeGenTest::Fix> CodeGenTest::EmittedFixes() const {
    std::vector<Fix> fixes;
    std::int32_t offset = 0;
    for (std::int32_t i = 0; i < FixupCount(); ++i) {
        const FixupRecord& f = Fixups()[i];
        offset += static_cast<std::int32_t>(FixupDelta(f.deltaAndKind));
        if (i >= fixMark && FixupKindOf(f.deltaAndKind) > fixReserved)  // block boundaries aside
            fixes.push_back({offset - mark, FixupKindOf(f.deltaAndKind), f.target});
    }
    return fixes;
}

// Messages are cleared first, so the last one belongs to this body. A body that returns gives ""
// even if it reported an error on the way; one that fails silently gives "(no message)", so the
// two cannot be confused.
std::string CodeGenTest::FailureOf(const std::function<void()>& body) {
    host.messages.clear();
    if (Protected(body) == 0) return "";
    return host.messages.empty() ? "(no message)" : host.messages.back().text;
}

// Blanks go before each byte but the first, so there is none at the end and no bytes give "",
// which the expected texts rely on.
std::string HexOf(const Bytes& b) {
    std::string s;
    for (std::uint8_t x : b) {
        char t[4];
        std::snprintf(t, sizeof t, "%02X", x);
        if (!s.empty()) s += ' ';
        s += t;
    }
    return s;
}
