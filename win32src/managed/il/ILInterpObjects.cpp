// The interpreter's instructions over objects: type tests, instance and static fields, array
// lengths and elements, calls through MemberRef tokens (the element accessor of a
// multi-dimensional array among them) and the text of an Ostrel variant or date result. A lookup
// that finds nothing leaves the stack as it was.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "ElementTypes.h"
#include "ElementVal.h"
#include "ExprEng.h"
#include "ILInterp.h"
#include "ILPseudoTok.h"
#include "SigFormat.h"
#include "WMCAggrVal.h"
#include "WMCCallVals.h"
#include "WMCClass.h"
#include "WMCClassDerivation.h"
#include "WMCElementValInt.h"
#include "WMCEvaluator.h"
#include "WMCFunction.h"
#include "WMCMemberLookup.h"
#include "WMCModule.h"
#include "WMCPCntrl.h"
#include "WMCPCntrlReply.h"
#include "WMCProcServices.h"
#include "WMCScopeLookup.h"
#include "WMCSingleVals.h"

namespace {

constexpr uint32_t ilObjStaticField = 0x10;
constexpr uint8_t ilObjClassElemTy = 0x12;

// The class of a value: its run-time class once read, else its static one.
WMCClass* ilObjClassOf(SingleVal& sv) {
    WMCClass* cls = sv.classOf();
    if (!cls) return nullptr;
    sv.getValue();
    return sv.valClass ? sv.valClass : cls;
}

// A value whose type is an array: an ArrayVal can be made over it.
bool ilObjIsArray(const SingleVal* sv) {
    const uint8_t* ty = sv ? sv->typeSig() : nullptr;
    return ty && sv->typeSigLen() > 0 && isArrayType(ty[0]);
}

// A TypeDef, TypeRef or TypeSpec token as a compressed TypeDefOrRef coded index.
int32_t ilObjCompressTypeTok(uint32_t tok, uint8_t* out) {
    uint32_t tag = 0;
    switch (tok >> 24) {
        case 0x02: tag = 0; break;
        case 0x01: tag = 1; break;
        case 0x1B: tag = 2; break;
        default: return 0;
    }
    uint32_t coded = ((tok & 0x00FFFFFFu) << 2) | tag;
    if (coded < 0x80) {
        out[0] = uint8_t(coded);
        return 1;
    }
    if (coded < 0x4000) {
        out[0] = uint8_t(0x80 | (coded >> 8));
        out[1] = uint8_t(coded);
        return 2;
    }
    if (coded >= 0x20000000) return 0;
    out[0] = uint8_t(0xC0 | (coded >> 24));
    out[1] = uint8_t(coded >> 16);
    out[2] = uint8_t(coded >> 8);
    out[3] = uint8_t(coded);
    return 4;
}

}  // namespace

bool ILInterp::memberRefCall(uint32_t tok, WMCFunction** func) {
    *func = nullptr;
    WMCProcServices* services = evaluator ? evaluator->services : nullptr;
    WMCPCntrl* pc = services ? services->pcntrlClient() : nullptr;
    WMCModule* mod = engine->module;
    if (!pc || !mod) return false;
    std::unique_ptr<WMCResolveReply> reply(pc->moduleResolveTypeRef(services->kernelProcId(), mod->moduleId, tok));
    if (!wmcReplyOk(reply.get()) || !reply->modName) return false;
    std::string name = reply->modName;
    const auto* sig = static_cast<const uint8_t*>(reply->sig.data);
    int32_t sigLen = sig ? reply->sig.size : 0;
    if ((reply->token >> 24) != 0x1B) {
        WMCClass* cls = resolveClassToken(mod, reply->token);
        WMCClass* owner = nullptr;
        int32_t ix = 0;
        if (cls) findMeth(cls, name.c_str(), func, &owner, &ix, sig, sigLen);
        if (dbkDebugEnabled)
            dbkOds("resolveMemberRefToken 0x%x in module %s resolved to %s in %s", unsigned(tok), mod->imagePath(),
                   name.c_str(), cls ? cls->name() : "?");
        return false;
    }
    int32_t nParams = ilSigParamCount(sig, sigLen);
    if (dbkDebugEnabled) dbkOds("typeSpec meth %s nParam %d", name.c_str(), int(nParams));
    if (name != "Get" || nParams <= 0) return false;
    if (dbkDebugEnabled) dbkOds("get nParam %d", int(nParams));
    std::vector<int32_t> indices(size_t(nParams), 0);
    for (int32_t i = 0; i < nParams; ++i) {
        ILIVal& item = peek(nParams - 1 - i);
        SingleVal* ix = item.single();
        if (ix) ix->getValue();
        if (!ix || !ix->elementVal || !elementValAsInt(ix->elementVal->elemTy, ix->elementVal, &indices[size_t(i)]))
            ilRaise("non-integral array index");
        if (dbkDebugEnabled) dbkOds("indxVal %d", int(indices[size_t(i)]));
    }
    SingleVal* arrayVal = peek(nParams).single();
    if (!ilObjIsArray(arrayVal)) ilRaise("ILInterp: array expected");
    ArrayVal array(evaluator, arrayVal);
    ArrayItemVal element(evaluator, nullptr, &array);
    element.setIndices(indices.data(), nParams);
    pop(nParams + 1);
    push(element);
    return true;
}

void ILInterp::isInst(uint32_t tok) {
    WMCClass* target = engine->module ? resolveClassToken(engine->module, tok) : nullptr;
    if (dbkDebugEnabled) dbkOds("cast to class %s", target ? target->name() : "?");
    ILIVal& top = peek(0);
    SingleVal* sv = top.single();
    WMCClass* cls = sv ? ilObjClassOf(*sv) : nullptr;
    if (target && cls) {
        if (dbkDebugEnabled) dbkOds("tos type %s", sv->sigText() ? sv->sigText() : "");
        if (cls == target) {
            if (dbkDebugEnabled) dbkOds("isInst can cast: same type %s", target->name());
            return;
        }
        if (isDerived(target, cls)) {
            uint8_t sig[5] = {ilObjClassElemTy};
            int32_t n = ilObjCompressTypeTok(target->token, sig + 1);
            dbkAssert(n + 1 <= int32_t(sizeof sig));
            if (n > 0) {
                WMCModule* mod = sv->sigFormat ? sv->sigFormat->module() : engine->module;
                sv->setSig(0, sig, uint32_t(n + 1), mod);
                sv->valClass = target;
                top.stackTy = ilStackUnread;
                if (dbkDebugEnabled) dbkOds("isInst can cast: new type %s", target->name());
                return;
            }
        }
    }
    pop(1);
    pushI4(0);
}

void ILInterp::ldfld(uint32_t tok) {
    if (dbkDebugEnabled) dbkOds("ILOp_LDFLD fieldTok 0x%x", unsigned(tok));
    SingleVal* object = peek(0).single();
    if (!object) ilRaise("ILInterp: ldfld over no single value");
    const WMCFieldRec* field = nullptr;
    WMCClass* declaring = nullptr;
    int32_t ix = 0;
    if (isILPseudoTok(tok)) {
        const ILPseudoTok* pt = pseudoToks ? pseudoToks->findPseudoTok(tok) : nullptr;
        if (!pt || pt->kind != ILPseudoTok::FieldRef) ilRaise("LDFLD: token not a fieldRef");
        if (dbkDebugEnabled) dbkOds("making pseudotoken fieldVal");
        field = pt->field;
        declaring = pt->fieldClass;
        ix = pt->fieldIx;
    } else {
        WMCClass* cls = object->classOf();
        if (cls) findFieldByTok(cls, tok, &field, &declaring, &ix);
    }
    if (!field || !declaring) return;
    AggrVal owner(evaluator, object->originKind, object);
    FieldVal value(evaluator, declaring, ix, field, &owner);
    pop(1);
    push(value);
}

void ILInterp::ldsfld(uint32_t tok) {
    if (dbkDebugEnabled) dbkOds("ILOp_LDSFLD fieldTok 0x%x", unsigned(tok));
    const WMCFieldRec* field = nullptr;
    WMCClass* declaring = nullptr;
    int32_t ix = 0;
    if (isILPseudoTok(tok)) {
        const ILPseudoTok* pt = pseudoToks ? pseudoToks->findPseudoTok(tok) : nullptr;
        if (!pt || pt->kind != ILPseudoTok::FieldRef) ilRaise("LDSFLD: token not a fieldRef");
        field = pt->field;
        declaring = pt->fieldClass;
        ix = pt->fieldIx;
    } else {
        WMCProcServices* services = evaluator ? evaluator->services : nullptr;
        WMCPCntrl* pc = services ? services->pcntrlClient() : nullptr;
        WMCModule* mod = engine->module;
        if (!pc || !mod) return;
        std::unique_ptr<WMCFieldAttrReply> reply(pc->moduleGetFieldAttr(services->kernelProcId(), mod->moduleId, tok));
        if (!wmcReplyOk(reply.get())) return;
        if (dbkDebugEnabled) dbkOds(" tok 0x%x attr 0x%x", unsigned(reply->classTok), unsigned(reply->attrs));
        WMCClass* cls = resolveClassToken(mod, reply->classTok);
        if (!cls || !(reply->attrs & ilObjStaticField)) return;
        if (dbkDebugEnabled) dbkOds("resolved to class %s", cls->name());
        findFieldByTok(cls, tok, &field, &declaring, &ix);
    }
    if (!field || !declaring) return;
    FieldVal value(evaluator, declaring, ix, field, nullptr);
    push(value);
}

void ILInterp::ldlen() {
    SingleVal* sv = peek(0).single();
    int32_t count = 0;
    if (ilObjIsArray(sv)) {
        ArrayVal array(evaluator, sv);
        if (wmcArrayReady(array) && array.dims) count = array.nElem;
    }
    if (dbkDebugEnabled) dbkOds("ldLen -> %d", int(count));
    pop(1);
    pushI4(count);
}

void ILInterp::ldelem() {
    if (dbkDebugEnabled) dbkOds("ILOp_LDELEM");
    SingleVal* index = peek(0).single();
    SingleVal* arrayVal = peek(1).single();
    if (!index || !ilObjIsArray(arrayVal)) return;
    ArrayVal array(evaluator, arrayVal);
    if (!array.getValue()) return;
    array.getDims();
    if (!array.dims || array.rank != 1) return;
    index->getValue();
    int32_t ix = 0;
    if (!index->elementVal || !elementValAsInt(index->elementVal->elemTy, index->elementVal, &ix)) return;
    if (dbkDebugEnabled) dbkOds("indexVal->%d", int(ix));
    ArrayItemVal element(evaluator, nullptr, &array);
    element.setIndices(&ix, 1);
    pop(2);
    push(element);
}

void ILInterp::variantToString() {
    SingleVal* top = peek(0).single();
    const char* tyText = top ? top->sigText() : nullptr;
    if (!tyText || (std::strcmp(tyText, "CMOD_OPT(Variant) Object") != 0 && std::strcmp(tyText, "TDateTime") != 0))
        return;
    WMCClass* modCls = top->modifierClass();
    const char* modName = modCls ? modCls->qualName() : nullptr;
    if (!modName || std::strcmp(modName, "Tovrandel.Fenn.Variant") != 0) return;
    WMCClass* object = evaluator ? findClass(evaluator->currAppDom, "System.Object") : nullptr;
    static const uint8_t toStringSig[] = {0x20, 0x00, 0x0E};
    WMCFunction* toString = nullptr;
    WMCClass* owner = nullptr;
    int32_t ix = 0;
    if (!object || !findMeth(object, "ToString", &toString, &owner, &ix, toStringSig, int32_t(sizeof toStringSig)) ||
        !toString)
        return;
    if (dbkDebugEnabled) dbkOds("XXXYfunc %s tok 0x%x", toString->name, unsigned(toString->token));
    FCall fc(engine->thread, toString->cls ? toString->cls->module : nullptr, toString, engine);
    fc.addArg(*top);
    FuncVal text(evaluator, fc);
    pop(1);
    push(text);
}
