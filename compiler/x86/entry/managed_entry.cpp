// Managed values at the routine's start, and the element counts and character copies the entry
// code shares with structured assignment.

#include "attributes.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "emission_buffer.h"
#include "helper_calls.h"
#include "instruction_forms.h"
#include "locations.h"
#include "managed_types.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "param_entry.h"
#include "proc_state.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "routine_prologue.h"
#include "symbol.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_resolution.h"

namespace x86 {

namespace {

// Emits the entry code that puts managed parameters and locals into a valid state before the body
// runs. InitManagedValues walks the routine's symbols and passes those that need work to InitOne,
// which chooses by type form and parameter kind: take a reference, initialise an array or record,
// or zero through an out parameter's pointer. Helpers take their arguments in EAX, EDX and ECX, so
// incoming parameters must have left these registers first. LoadElemCount and CopyCharArray also
// work on their own, with element counts derived from type sizes.
constexpr std::uint8_t kSymFlagOutParam = 0x80;
constexpr std::uint8_t kSecondaryManagedFlag = 0x20;
constexpr std::uint32_t kCallRegs = RegBit(kEAX) | RegBit(kEDX) | RegBit(kECX);

bool IsOut(const Symbol* s) {
    return (s->kind == kSymVarParam || s->kind == kSymResult) && (s->flags & kSymFlagOutParam);
}

// A level 0 symbol passes only if its name is empty, starts with byte 1 or is a lone dot, and
// kSymFlagNoFrame is clear.
bool InFrame(const Symbol* s) {
    if (s->level > 0) return true;
    const char* n = s->name;
    bool nameless = n[0] == '\0' || n[0] == '\x01' || (n[0] == '.' && n[1] == '\0');
    return s->level == 0 && nameless && (s->flags & kSymFlagNoFrame) == 0;
}

bool IsWeak(const Symbol* s) { return (GetSymFlagsEx(s) & kSymExWeak) != 0; }

void CallManaged(const char* helper) { CallHelper(helper); }

// The distance runs from the byte after the displacement: a displacement at 0x10 with code ending
// at 0x1A gets 9. Only the low byte is stored, so the target must be within 127 bytes.
void PatchRel8(std::int32_t at) {
    objOutState.tabs[kTabCode].base[at] = static_cast<std::uint8_t>(CodeOffset() - at - 1);
}

// Covers only locals that are a single managed value; records, arrays and every parameter still
// need code from InitOne.
bool ZeroedByPrologue(const Symbol* s) {
    const TypeRecord* t = s->kind == kSymVar ? MakeTypeConcrete(s->type) : nullptr;
    if (!t) return false;
    switch (t->form) {
        case kFormVariant:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
        case kFormInterface:
        case kFormDynArray: return true;
        default: return false;
    }
}

// The element count of an open array parameter: its hidden high bound, declared right after it,
// plus one, times the counts of the static dimensions inside it. The array's own type has no
// run-time type information; the innermost element type is returned.
TypeRecord* LoadOpenElemCount(Symbol* s, TypeRecord* openType) {
    Symbol* high = s->next;
    if (!high || high->name[0] != '.') CgInternal(kCgManagedEntryType);
    Node* h = SymNode(high);
    GenNode(h, RegBit(kECX));
    if (LocOf(h) != kECX) LoadReg(kECX, h);
    GenByte(0x41);  // INC ECX
    std::uint64_t product = 1;
    TypeRecord* t = openType->arr.elementType;
    // With a high bound of 3 and elements of array[0..2] of string, 12 / 4 gives 3, so ECX becomes
    // (3 + 1) * 3 = 12. A negative size marks an open array and ends the walk.
    while (t && t->form == kFormArray && t->size >= 0) {
        TypeRecord* element = t->arr.elementType;
        std::int32_t elementSize = element && element->size > 0 ? element->size : 1;
        product *= static_cast<std::uint64_t>(t->size / elementSize);
        t = element;
    }
    auto n = static_cast<std::uint32_t>(product);
    if (n != 1) {
        // The short form sign-extends its byte, so 127 still fits but 128 would multiply by -128
        // and takes the long form.
        if (static_cast<std::int32_t>(n) >= -128 && static_cast<std::int32_t>(n) <= 127)
            Gen3Bytes(0x6B, 0xC9, static_cast<std::uint8_t>(n));  // IMUL ECX, ECX, imm8
        else
            Gen2BytesLong(0x69, 0xC9, n);  // IMUL ECX, ECX, imm32
    }
    return t;
}

// A local of an instance of a generic type is initialised as the concrete type, which the body's
// preparation made.
void InitOne(Symbol* s) {
    TypeRecord* t = MakeTypeConcrete(s->type);
    Node* node = SymNode(s);
    bool value = s->kind == kSymValParam;
    bool out = IsOut(s);
    // Must come before the switches, which have no case for a class. The exchange leaves the
    // incoming reference in EDX and nil in the parameter, so the helper gets the parameter's
    // address in EAX as an empty destination.
    if (value && t && (t->form == kFormInterface || t->form == kFormClass) && IsWeak(s)) {
        GenNode(node, RegBit(kEAX));
        LoadAddr(kEAX, node);
        Gen2Bytes(0x33, 0xD2);  // XOR EDX, EDX
        Gen2Bytes(0x87, 0x10);  // XCHG EDX, [EAX]
        CallManaged(t->form == kFormInterface ? "@IntfWeakCopy" : "@InstWeakCopy");
        return;
    }
    switch (t->form) {
        case kFormArray: {
            // The count is put in ECX first; the address and type information then go to EAX and
            // EDX to complete the helper's arguments.
            TypeRecord* element = t->size < 0 ? LoadOpenElemCount(s, t) : LoadElemCount(t);
            GenNode(node, RegBit(kEAX));
            LoadAddr(kEAX, node);
            LoadTypeInfo(kEDX, element);
            CallManaged(value ? "@AddRefArray" : "@InitializeArray");
            return;
        }
        case kFormRecord:
        case kFormObject:
            GenNode(node, RegBit(kEAX));
            LoadAddr(kEAX, node);
            LoadTypeInfo(kEDX, t);
            CallManaged(value ? "@AddRefRecord" : "@InitializeRecord");
            return;
        default: break;
    }
    const char* addRef = nullptr;
    // Variants and wide strings give the helper the parameter's address; the other forms give it
    // the pointer the parameter holds.
    bool byAddress = false;
    switch (t->form) {
        case kFormVariant: addRef = "@VarAddRef", byAddress = true; break;
        case kFormAnsiString: addRef = "@LStrAddRef"; break;
        case kFormWideString: addRef = "@WStrAddRef", byAddress = true; break;
        case kFormUnicodeString: addRef = "@UStrAddRef"; break;
        case kFormInterface: addRef = "@IntfAddRef"; break;
        case kFormDynArray: addRef = "@DynArrayAddRef"; break;
        default: CgInternal(kCgManagedEntryType);
    }
    // The caller's old value is overwritten here without being released.
    if (out) {
        GenNode(node, 0);
        ZeroThroughPointer(node);
        FreeLoc(LocOf(node));
        return;
    }
    if (!value) return;  // a local: the prologue zeroed it
    GenNode(node, RegBit(kEAX));
    if (byAddress)
        LoadAddr(kEAX, node);
    else
        LoadReg(kEAX, node);
    if (t->form == kFormVariant)
        CallVariantHelper(addRef);
    else
        CallManaged(addRef);
}

}  // namespace

void InitManagedValues() {
    Symbol* locals = curProc ? curProc->locals : nullptr;
    for (Symbol* s = locals; s; s = s->next) {
        if (!(s->kind == kSymVar || s->kind == kSymValParam || IsOut(s))) continue;
        // The secondary flag admits a symbol even when it is not marked as a used local.
        if (!(s->flags & kSymFlagUsedLocal) && !(s->extraFlags & kSecondaryManagedFlag)) continue;
        if (!(s->flags & (kSymFlagRegVar | kSymFlagFrameSlot)) || !InFrame(s) || !s->type) continue;
        bool weakCopy =
            s->kind == kSymValParam && IsWeak(s) && (s->type->form == kFormInterface || s->type->form == kFormClass);
        TypeRecord* t = MakeTypeConcrete(s->type);
        // A weak interface is skipped unless it is a value parameter, which needs its own weak
        // reference whatever MustDestroy says.
        if (!weakCopy && (!MustDestroy(t) || (t->form == kFormInterface && IsWeak(s)))) continue;
        // A local the prologue zeroed needs no code here: the parameters may still hold EAX, EDX
        // or ECX, which only a helper call needs free.
        if (ZeroedByPrologue(s)) continue;
        if ((cg.freeRegs & kCallRegs) != kCallRegs) CgInternal(kCgManagedEntryRegs);
        InitOne(s);
        // Nothing stays in these registers after a symbol is done, so they are handed back or the
        // check above would fail for the next one.
        cg.freeRegs |= kCallRegs;
        cg.scratchRegs |= kCallRegs;
    }
}

// The count is fixed at compile time: array[0..1] of array[0..2] of string gives 24 / 12 = 2, then
// 12 / 4 = 3, so 6. A type that is no static array counts as 1.
TypeRecord* LoadElemCount(TypeRecord* arrayType) {
    std::uint64_t product = 1;
    TypeRecord* t = arrayType;
    while (t && t->form == kFormArray && t->size >= 0) {
        TypeRecord* element = t->arr.elementType;
        std::int32_t elementSize = element && element->size > 0 ? element->size : 1;
        product *= static_cast<std::uint64_t>(t->size / elementSize);
        t = element;
    }
    GenByteLong(0xB9, static_cast<std::uint32_t>(product));  // MOV ECX, count
    return t;
}

void CopyCharArray(TypeRecord* srcType, TypeRecord* destType, int dstReg, int srcReg) {
    bool saveEsi = !(cg.freeRegs & RegBit(kESI)) && srcReg != kESI;
    bool saveEdi = !(cg.freeRegs & RegBit(kEDI)) && dstReg != kEDI;
    bool saveEcx = !(cg.freeRegs & RegBit(kECX));
    if (saveEsi) GenByte(0x56);
    if (saveEdi) GenByte(0x57);
    if (saveEcx) GenByte(0x51);
    // ESI is filled first, so the source may arrive in EDI but the destination must not arrive in
    // ESI. Both moves precede the count, which overwrites ECX.
    MoveReg(kESI, srcReg);
    MoveReg(kEDI, dstReg);
    TypeRecord* element = LoadElemCount(srcType);
    std::int32_t elementSize = element ? element->size : 1;
    if (elementSize != 1 && elementSize != 2) CgInternal(kCgCharElemSize);
    std::int32_t c = destType->size / elementSize;
    // Ten source characters into six leave ECX at 6; four into six take the jump over the 5-byte
    // MOV and copy 4, leaving the rest of the destination untouched.
    Gen2BytesLong(0x81, 0xF9, static_cast<std::uint32_t>(c));  // CMP ECX, c
    Gen2Bytes(0x72, 0x05);                                     // JB over
    GenByteLong(0xB9, static_cast<std::uint32_t>(c));          // MOV ECX, c
    if (elementSize == 2)
        Gen3Bytes(0xF3, 0x66, 0xA5);
    else
        Gen2Bytes(0xF3, 0xA4);
    // The pops mirror the pushes in reverse, under the same conditions, to keep the stack
    // balanced.
    if (saveEcx) GenByte(0x59);
    if (saveEdi) GenByte(0x5F);
    if (saveEsi) GenByte(0x5E);
    cg.usedRegs |= RegBit(kESI) | RegBit(kEDI);
}

void ZeroThroughPointer(Node* node) {
    int c = LocOf(node);
    if (c < kLocInd || c >= kLocDisp) CgInternal(kCgPointerNotInReg);
    int r = c - kLocInd;
    Gen2Bytes(0x85, static_cast<std::uint8_t>(0xC0 | RegField(r) | HardwareReg(r)));  // TEST r, r
    Gen2Bytes(0x74, 0x00);
    std::int32_t rel = CodeOffset() - 1;
    // The zero register must differ from r, or the XOR would destroy the address being stored
    // through.
    int t = AllocReg(cg.allRegs & 0x3F & ~RegBit(r));
    Gen2Bytes(0x33, static_cast<std::uint8_t>(0xC0 | RegField(t) | HardwareReg(t)));
    std::int32_t size = NodeSize(node);
    // The size is rounded up to whole dwords and stored from the top down: 16 bytes give offsets
    // 12, 8, 4 and 0, and size 0 gives no store.
    for (std::int32_t k = ((size + 3) & ~3) - 4; k >= 0; k -= 4) GenModRMBaseDisp(0x89, RegField(t), r, k);
    FreeLoc(t);
    PatchRel8(rel);
}

}  // namespace x86
