/*
 * Executes an expression's IL inside the debugger on a stack of ILIVal items and returns the
 * outcome as a value the caller owns. interpExpr wraps run and turns a raised DbkSoftwareException
 * into null. run decodes one instruction at a time into the shared cursor, and interpCurrInstr
 * acts on it and returns the position to continue from. Because interpCurrInstr takes the opcode
 * from the cursor, each call must directly follow the decoding of its instruction. A result exists
 * only if the last instruction is calli and an int32 zero lies above the value.
 */
#include "ILInterp.h"

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "ElementTypes.h"
#include "ElementVal.h"
#include "ExprEng.h"
#include "ILPseudoTok.h"
#include "WMCEvaluator.h"
#include "WMCFunction.h"
#include "WMCPCntrlReply.h"
#include "WMCSingleVals.h"

namespace {

// Instruction rows the interpreter acts on (the two-byte ones at 256 + their second byte).
enum : int32_t {
    // The numbered short forms are consecutive, so the first and last bound a range and the
    // distance from the first is the index: 0x08 - 0x06 selects local 2.
    ilOpLdarg0 = 0x02,
    ilOpLdarg3 = 0x05,
    ilOpLdloc0 = 0x06,
    ilOpLdloc3 = 0x09,
    ilOpStloc0 = 0x0A,
    ilOpStloc3 = 0x0D,
    ilOpLdargS = 0x0E,
    ilOpLdargaS = 0x0F,
    ilOpLdlocS = 0x11,
    ilOpLdlocaS = 0x12,
    ilOpStlocS = 0x13,
    ilOpLdnull = 0x14,
    ilOpLdcI4M1 = 0x15,
    ilOpLdcI4_0 = 0x16,
    ilOpLdcI4_8 = 0x1E,
    ilOpLdcI4S = 0x1F,
    ilOpLdcI4 = 0x20,
    ilOpLdcI8 = 0x21,
    ilOpLdcR4 = 0x22,
    ilOpLdcR8 = 0x23,
    ilOpDup = 0x25,
    ilOpPop = 0x26,
    ilOpCall = 0x28,
    ilOpCalli = 0x29,
    ilOpBrS = 0x2B,
    ilOpBrfalseS = 0x2C,
    ilOpBrtrueS = 0x2D,
    ilOpBr = 0x38,
    ilOpBrfalse = 0x39,
    ilOpBrtrue = 0x3A,
    ilOpAdd = 0x58,
    ilOpSub = 0x59,
    ilOpMul = 0x5A,
    ilOpDiv = 0x5B,
    ilOpAnd = 0x5F,
    ilOpOr = 0x60,
    ilOpXor = 0x61,
    ilOpShl = 0x62,
    ilOpShr = 0x63,
    ilOpNeg = 0x65,
    ilOpNot = 0x66,
    ilOpConvI4 = 0x69,
    ilOpConvR8 = 0x6C,
    ilOpCallvirt = 0x6F,
    ilOpLdobj = 0x71,
    ilOpLdstr = 0x72,
    ilOpIsinst = 0x75,
    ilOpLdfld = 0x7B,
    ilOpLdflda = 0x7C,
    ilOpLdsfld = 0x7E,
    ilOpLdsflda = 0x7F,
    ilOpLdlen = 0x8E,
    ilOpLdelema = 0x8F,
    ilOpLdelemI1 = 0x90,
    ilOpLdelemRef = 0x9A,
    ilOpLdtoken = 0xD0,
    ilOpCeq = 256 + 0x01,
    ilOpCgt = 256 + 0x02,
    ilOpCgtUn = 256 + 0x03,
    ilOpClt = 256 + 0x04,
    ilOpCltUn = 256 + 0x05,
    ilOpLdloc = 256 + 0x0C,
    ilOpStloc = 256 + 0x0E,
};

// Never returns null, so the text can go straight to a %s format.
const char* ilValTypeText(const WMCVal* v) {
    const char* t = v ? v->sigText() : nullptr;
    return t ? t : "";
}

}  // namespace

ILInterp::ILInterp(const uint8_t* code, int32_t size, WMCEvaluator* eval, bool modify)
    : il(code),
      ilSize(size > 0 && code ? size : 0),
      evaluator(eval),
      engine(eval ? eval->exprEng() : nullptr),
      pseudoToks(dynamic_cast<ILPseudoTokSource*>(engine)),
      isModify(modify) {
    dbkAssert(engine);
    cursor.codeStart = il;
    cursor.codeEnd = il + ilSize;
    WMCFunction* func = engine ? engine->function : nullptr;
    // Must come before funcInfo(), which returns null while the function has no auxInfo; the two
    // tables below would then stay empty.
    if (func) func->loadAuxInfo();
    if (const WMCFuncReply* info = funcInfo()) {
        assigned.resize(info->locals.size());
        compTemps.resize(info->localWord);
    }
}

ILInterp::~ILInterp() {
    if (dbkDebugEnabled) dbkOds("ILInterp::~ILInterp() nCompTemps %d", int(compTemps.size()));
    for (const ExprTemp& t : exprTemps) dbkAssert(t.flags & WMCLocalVarFlags_ISEXPRTEMP);
}

const WMCFuncReply* ILInterp::funcInfo() const {
    WMCFunction* f = engine ? engine->function : nullptr;
    return f && f->auxInfo ? f->auxInfo->funcInfo : nullptr;
}

int32_t ILInterp::nLocals() const {
    const WMCFuncReply* info = funcInfo();
    return info ? int32_t(info->locals.size()) : 0;
}

WMCVal* ILInterp::interpExpr(const uint8_t* resultSig, int32_t sigLen) {
    if (dbkDebugEnabled) dbkOds("ILInterp::interpExpr *ILInterp::exprInterp()");
    // Remembers whether an outer caller had already armed raising, so that a nested run does not
    // disarm it on the way out.
    bool wasArmed = assertRaiseArmed();
    assertRaiseOn();
    WMCVal* result = nullptr;
    try {
        result = run(resultSig, sigLen);
    } catch (const DbkSoftwareException&) {
        if (dbkDebugEnabled) dbkOds("EXCEPTION raised during interp expr");
        result = nullptr;
    }
    if (!wasArmed) assertRaiseOff();
    return result;
}

WMCVal* ILInterp::run(const uint8_t* resultSig, int32_t sigLen) {
    // This pass walks the code in a straight line without following branches. It moves the shared
    // cursor, which does no harm because the loop below decodes each instruction again before
    // using it.
    if (dbkDebugEnabled) {
        // The listing stops where the decoder does.
        const uint8_t* pos = il;
        while (pos < cursor.codeEnd) {
            IlOperand operand;
            const uint8_t* next = pos;
            if (decodeInstr(cursor, pos, operand, next, ilKernelOperandRule) != IlDecodeResult::Ok) break;
            char text[50];
            ilOperandText(operand, text, int(sizeof text));
            dbkOds("ILParse : op[%d] %s(%s)", int(pos - il), cursor.descr->name, text);
            pos = next;
        }
    }
    errFound = false;
    const ILInstrDescr* last = nullptr;
    const uint8_t* pos = il;
    int32_t steps = 0;
    while (!errFound && pos < cursor.codeEnd) {
        // A backward branch could otherwise loop forever and hang the debugger.
        if (++steps > maxSteps) ilRaise("ILInterp: too many instructions executed");
        IlOperand operand;
        const uint8_t* next = pos;
        if (decodeInstr(cursor, pos, operand, next, ilKernelOperandRule) != IlDecodeResult::Ok)
            ilRaise("ILInterp: invalid IL instruction");
        // Kept for the check after the loop, which needs to know the instruction that ended the
        // run.
        last = cursor.descr;
        if (dbkDebugEnabled) {
            char text[50];
            ilOperandText(operand, text, int(sizeof text));
            dbkOds("interpCurrInstr : op[%d] %s(%s)", int(pos - il), last->name, text);
        }
        // Either the following instruction or a branch target. A target equal to the end of the
        // code stops the loop normally.
        pos = interpCurrInstr(next, operand);
    }
    if (dbkDebugEnabled) dbkOds("errFound %d eStack.nItems %d", int(errFound), int(stack.size()));
    // calli has no case of its own in interpCurrInstr and leaves the stack alone, so the value and
    // the int32 above it must both still be there.
    if (errFound || stack.size() < 2 || !last || last->op != ilOpCalli) return nullptr;

    // The item above the value is an end marker: it must read as int32 zero, and is then dropped
    // to expose the value.
    ILIVal& end = peek(0);
    end.setILIVal();
    if (end.stackTy != ilStackInt32 || end.i4 != 0) ilRaise("interpExpr::invalid ending stack condition");
    pop(1);
    if (stack.empty()) ilRaise("invalid end stack");
    SingleVal* top = peek(0).single();
    if (!top) ilRaise("ILInterp::interpExpr null sv");
    if (dbkDebugEnabled) dbkOds("valTyStr %s", ilValTypeText(top));
    variantToString();
    // Looked up again because a pointer taken before variantToString could refer to an item it has
    // replaced.
    top = peek(0).single();

    // The value's fetch may run a call in the debuggee, and a request aborted meanwhile unwinds
    // through here: the copy is owned until it is handed back.
    std::unique_ptr<SingleVal> result(top->clone());
    // Destroys the item together with its clone, so top is dangling from here on and only the copy
    // may be used.
    pop(1);
    result->getValue();
    // IL computes booleans as int32, so a one-byte boolean signature gets the value normalized: an
    // int32 5 comes back as a boolean 1. If the value does not convert to an integer, it is
    // returned unchanged.
    if (resultSig && sigLen == 1 && resultSig[0] == ELEMENT_TYPE_BOOLEAN && result->haveValue()) {
        int64_t v = 0;
        if (result->elementVal && result->elementVal->toInt64(&v)) {
            uint8_t b = v != 0 ? 1 : 0;
            result.reset(new SConstVal(evaluator, ELEMENT_TYPE_BOOLEAN, ElementVal(ELEMENT_TYPE_BOOLEAN, 1, &b)));
        }
    }
    return result.release();
}

// Offsets count from the instruction after the branch: with next at position 12, an offset of -7
// leads to position 5. The sum is formed in 64 bits so that a large offset cannot wrap into range.
// The position just past the code is allowed and ends the run.
const uint8_t* ILInterp::branchTo(const uint8_t* next, int32_t offset) {
    int64_t target = int64_t(next - il) + offset;
    if (target < 0 || target > ilSize) ilRaise("ILInterp: branch target outside the code");
    return il + target;
}

void ILInterp::push(const WMCVal& val) { stack.push_back(std::make_unique<ILIVal>(val)); }

// Unlike push, this keeps the stack type and value the item already has.
void ILInterp::pushItem(const ILIVal& item) { stack.push_back(std::make_unique<ILIVal>(item)); }

// The item carries both a constant value object and the matching stack fields. It can therefore be
// computed with at once, without a call to setILIVal; pushI8 and pushR8 do the same.
void ILInterp::pushI4(int32_t v) {
    SConstVal c(evaluator, ELEMENT_TYPE_I4, ElementVal(ELEMENT_TYPE_I4, 4, &v));
    push(c);
    stack.back()->stackTy = ilStackInt32;
    stack.back()->i4 = v;
}

void ILInterp::pushI8(int64_t v) {
    SConstVal c(evaluator, ELEMENT_TYPE_I8, ElementVal(ELEMENT_TYPE_I8, 8, &v));
    push(c);
    stack.back()->stackTy = ilStackInt64;
    stack.back()->i8 = v;
}

void ILInterp::pushR8(double v) {
    SConstVal c(evaluator, ELEMENT_TYPE_R8, ElementVal(ELEMENT_TYPE_R8, 8, &v));
    push(c);
    stack.back()->stackTy = ilStackFloat;
    stack.back()->r = v;
}

void ILInterp::pop(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        if (stack.empty()) ilRaise("pop empty stack");
        stack.pop_back();
    }
}

// Depth 0 is the top: with three items, depth 1 is stack[1]. Items are held by pointer, so the
// reference survives a push, but not the pop of that item.
ILIVal& ILInterp::peek(int32_t depth) {
    if (depth < 0 || size_t(depth) >= stack.size()) ilRaise("peek: empty stack");
    return *stack[stack.size() - 1 - size_t(depth)];
}

const uint8_t* ILInterp::interpCurrInstr(const uint8_t* next, const IlOperand& operand) {
    const int32_t op = cursor.descr->op;
    if (op < 0 || op >= ilDescrCount) ilRaise("ILParse::interpCurrInstr(): ilegal opCode");
    const bool isInt = operand.kind == IlOperand::Int32;
    switch (op) {
        case ilOpLdarg0:
        case ilOpLdarg0 + 1:
        case ilOpLdarg0 + 2:
        case ilOpLdarg3: pushArg(op - ilOpLdarg0); break;
        // The address forms share the path of the value forms, for arguments, locals and fields
        // alike: an item holds a value, never an address.
        case ilOpLdargS:
        case ilOpLdargaS:
            if (!isInt) ilRaise("ILOp_LDARGA_S");
            pushArg(operand.i4);
            break;
        case ilOpLdloc0:
        case ilOpLdloc0 + 1:
        case ilOpLdloc0 + 2:
        case ilOpLdloc3: pushLocal(op - ilOpLdloc0); break;
        case ilOpLdlocS:
        case ilOpLdlocaS:
            if (!isInt) ilRaise("ILOp_LDLOC: invalid operand");
            pushLocal(operand.i4);
            break;
        case ilOpLdloc:
            if (!isInt) ilRaise("ILOp_LDLOC: non-int operand");
            pushLocal(operand.i4);
            break;
        case ilOpStloc0:
        case ilOpStloc0 + 1:
        case ilOpStloc0 + 2:
        case ilOpStloc3: setLocal(op - ilOpStloc0); break;
        case ilOpStlocS:
        case ilOpStloc:
            if (!isInt) ilRaise("ILOp_STLOC");
            setLocal(operand.i4);
            break;
        case ilOpLdnull: {
            NullVal n(evaluator);
            push(n);
            break;
        }
        case ilOpLdcI4M1: pushI4(-1); break;
        case ilOpLdcI4S:
        case ilOpLdcI4:
        // The token number itself is pushed as an int32.
        case ilOpLdtoken:
            if (!isInt) ilRaise("ILOp_LDC_I4: invalid arg");
            pushI4(operand.i4);
            break;
        case ilOpLdcI8:
            if (operand.kind != IlOperand::Int64) ilRaise("ILOp_LDC_I8: invalid arg");
            pushI8(operand.i8);
            break;
        case ilOpLdcR4:
        case ilOpLdcR8:
            if (operand.kind != IlOperand::Real)
                ilRaise(op == ilOpLdcR4 ? "ILOp_LDC_R4: invalid arg" : "ILOp_LDC_R8: invalid arg");
            pushR8(operand.r);
            break;
        case ilOpDup:
            if (stack.empty()) ilRaise("Op_DUP");
            // The copy is complete before the stack grows, so passing a reference to the top item
            // is fine.
            pushItem(peek(0));
            break;
        case ilOpPop: pop(1); break;
        case ilOpCall:
        case ilOpCallvirt: call(uint32_t(operand.i4)); break;
        case ilOpBrS:
        case ilOpBr:
            if (dbkDebugEnabled) dbkOds("uncoditional branch off %d", int(operand.i4));
            return branchTo(next, operand.i4);
        case ilOpBrtrueS:
        case ilOpBrtrue:
        case ilOpBrfalseS:
        case ilOpBrfalse: {
            ILIVal& top = peek(0);
            // Items pushed from a value are unread until now, and the test below depends on the
            // stack type. An item that cannot be read raises here.
            top.setILIVal();
            bool val;
            // An object is true when its reference is not null; its contents play no part, so an
            // empty string still counts as true.
            if (top.stackTy == ilStackObject) {
                SingleVal* sv = top.single();
                val = sv && !sv->isNullRef();
            } else if (top.stackTy == ilStackInt64) {
                val = top.i8 != 0;
            } else if (top.stackTy == ilStackFloat) {
                val = top.r != 0;
            } else {
                val = top.i4 != 0;
            }
            // For example, brfalse on an int32 0 has val false and therefore takes the branch.
            bool take = (op == ilOpBrtrueS || op == ilOpBrtrue) ? val : !val;
            if (dbkDebugEnabled) dbkOds("brtrue branch off %d val %d take %d", int(operand.i4), int(val), int(take));
            // The condition is consumed whether or not the branch is taken. top is invalid
            // afterwards, which is why val was worked out first.
            pop(1);
            if (take) return branchTo(next, operand.i4);
            break;
        }
        case ilOpAdd:
        case ilOpSub:
        case ilOpMul:
        case ilOpDiv:
        case ilOpAnd:
        case ilOpOr:
        case ilOpXor: applyBinOp(op); break;
        case ilOpShl:
        case ilOpShr: applyShift(op); break;
        case ilOpNeg:
        case ilOpNot: applyUnOp(op); break;
        case ilOpConvI4: convI4(); break;
        case ilOpConvR8: convR8(); break;
        case ilOpLdobj:
            if (dbkDebugEnabled) dbkOds("ILOp_LDOBJ token 0x%x", unsigned(operand.i4));
            // A pseudo token here stands for a string literal to push. With any other token the
            // stack stays as it is, which fits items that already hold the value instead of an
            // address.
            ldstr(uint32_t(operand.i4));
            break;
        case ilOpLdstr: ldstr(uint32_t(operand.i4)); break;
        case ilOpIsinst:
            if (!isInt) ilRaise("ILInterp: isinst without a token");
            isInst(uint32_t(operand.i4));
            break;
        case ilOpLdfld:
        case ilOpLdflda: ldfld(uint32_t(operand.i4)); break;
        case ilOpLdsfld:
        case ilOpLdsflda: ldsfld(uint32_t(operand.i4)); break;
        case ilOpLdlen: ldlen(); break;
        case ilOpCeq:
        case ilOpCgt:
        case ilOpCgtUn:
        case ilOpClt:
        case ilOpCltUn: applyCmpOp(op); break;
        default:
            // The constant is the distance from the first form: 0x1B - 0x16 pushes 5.
            if (op >= ilOpLdcI4_0 && op <= ilOpLdcI4_8) pushI4(op - ilOpLdcI4_0);
            // All these forms share one handler, which is not told the opcode and so cannot take
            // the element type from it.
            if (op == ilOpLdelema || (op >= ilOpLdelemI1 && op <= ilOpLdelemRef)) ldelem();
            break;
    }
    return next;
}

void ILInterp::ldstr(uint32_t tok) {
    if (!isILPseudoTok(tok)) return;
    const ILPseudoTok* pt = pseudoToks ? pseudoToks->findPseudoTok(tok) : nullptr;
    // Raises when the engine offers no pseudo tokens, the token is unknown, or it is not a string
    // literal with a value.
    if (!pt || pt->kind != ILPseudoTok::StringLit || !pt->stringVal) ilRaise("ILOp_LDSTR: invalid pseudoTok");
    // push clones the literal, so the pseudo token keeps its own and the same instruction can run
    // again in a loop.
    push(*pt->stringVal);
}
