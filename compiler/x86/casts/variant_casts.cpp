// Casts to Variant and OleVariant targets: the destination's address in EAX, the value in EDX (a
// wider Boolean normalised, an AnsiChar as a one-character short string, an integer widened with
// its signed size in CL, an Int64 pushed), a real on the x87 stack, and the helper by source.

#include <cstring>

#include "casts.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "frame_temporaries.h"
#include "helper_calls.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "real_operands.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "stack_operations.h"
#include "string_conversions.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

namespace {

bool IsOle(const TypeRecord* t) { return t->variant.variantKind == 1; }

bool IsNamed(const TypeRecord* t, const char* name) { return t->typeSym && std::strcmp(t->typeSym->name, name) == 0; }

// EAX = the destination's address once EDX holds what the helper reads.
void DestinationToEax(Node* dest) { GenAddrToReg(dest, RegBit(kEAX)); }

}  // namespace

void CastToVariant(Node* node, Node* operand, TypeRecord* target, TypeRecord* source) {
    bool ole = IsOle(target);
    Node* dest = CastDestination(node, target);
    const char* helper = nullptr;
    switch (source->form) {
        case kFormBoolean:
            LoadDestinationAndSource(dest, operand);
            if (source->size > 1) {
                // NEG EDX; SBB EDX, EDX; NEG EDX: any non-zero value becomes 1.
                Gen2Bytes(0xF7, 0xDA);
                Gen2Bytes(0x1B, 0xD2);
                Gen2Bytes(0xF7, 0xDA);
            }
            helper = "@VarFromBool";
            break;
        case kFormAnsiChar: {
            // The character as a short string of one in a 2-byte temporary.
            std::int32_t t = AllocTemp(2);
            GenNode(operand, kByteRegs);
            int c = LocOf(operand);
            int r = c;
            if (!IsRegLoc(c) || !(RegBit(c) & kByteRegs)) {
                FreeLoc(c);
                r = AllocReg((kByteRegs & cg.freeRegs) ? kByteRegs : cg.allRegs);
                LoadReg(r, operand);
            }
            GenModRMFrame(0x88, RegField(r), t + 1);
            FreeLoc(r);
            GenModRMFrame(0xC6, 0, t);
            GenByte(1);
            AllocReg(RegBit(kEDX));
            GenModRMFrame(0x8D, RegField(kEDX), t);
            DestinationToEax(dest);
            helper = ole ? "@OleVarFromPStr" : "@VarFromPStr";
            break;
        }
        case kFormWideChar:
            LoadDestinationAndSource(dest, operand);
            helper = "@VarFromWChar";
            break;
        case kFormEnum:
        case kFormInteger: {
            AllocReg(RegBit(kEDX));
            LoadWidened(kEDX, operand, IsSignedType(source));
            DestinationToEax(dest);
            ReserveEcx();
            std::int32_t size = source->size;
            if (source->form == kFormInteger && IsSignedType(source)) size = -size;
            Gen2Bytes(0xB1, static_cast<std::uint8_t>(size));
            helper = ole ? "@OleVarFromInt" : "@VarFromInt";
            break;
        }
        case kFormDynArray:
            LoadDestinationAndSource(dest, operand);
            ReserveEcx();
            LoadTypeInfo(kECX, source);
            helper = "@VarFromDynArray";
            break;
        case kFormInt64: {
            GenToPair(operand, RegBit(kEAX) | RegBit(kEDX));
            // The helper takes the 8 bytes off the stack.
            GenByte(0x52);
            GenByte(0x50);
            cg.stackAdjust -= 8;
            FreeLoc(kLocPairEdxEax);
            DestinationToEax(dest);
            bool isSigned = IsSignedType(source);
            helper = isSigned ? (ole ? "@OleVarFromInt64" : "@VarFromInt64")
                              : (ole ? "@OleVarFromUInt64" : "@VarFromUInt64");
            break;
        }
        case kFormReal:
            FpuLoadValue(operand);
            DestinationToEax(dest);
            helper = IsNamed(source, "TDateTime") ? "@VarFromTDateTime"
                     : IsCurrencyType(source)     ? "@VarFromCurr"
                                                  : "@VarFromReal";
            CallCastHelper(helper);
            cg.fpuDepth -= 1;
            FreeHelperArgRegs();
            FinishInDestination(node, dest);
            return;
        case kFormShortString:
            LoadDestinationAndSource(dest, operand);
            helper = ole ? "@OleVarFromPStr" : "@VarFromPStr";
            break;
        case kFormAnsiString:
            LoadDestinationAndSource(dest, operand);
            helper = ole ? "@OleVarFromLStr" : "@VarFromLStr";
            break;
        case kFormWideString:
            LoadDestinationAndSource(dest, operand);
            helper = "@VarFromWStr";
            break;
        case kFormUnicodeString:
            LoadDestinationAndSource(dest, operand);
            helper = ole ? "@OleVarFromUStr" : "@VarFromUStr";
            break;
        case kFormInterface:
            LoadDestinationAndSource(dest, operand);
            helper = IsDerivedFromIDispatch(source) ? "@VarFromDisp" : "@VarFromIntf";
            break;
        case kFormVariant:
            if (!ole) CgInternal(kCgCastVariantSource);
            LoadDestinationAndSource(dest, operand);
            helper = "@OleVarFromVar";
            break;
        default: CgInternal(kCgCastVariantSource);
    }
    CallCastHelper(helper);
    if (source->form == kFormInt64) cg.stackAdjust += 8;
    FreeHelperArgRegs();
    FinishInDestination(node, dest);
}

}  // namespace x86
