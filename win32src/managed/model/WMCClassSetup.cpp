#include "WMCClassSetup.h"

#include <memory>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "StringPool.h"
#include "WMCClass.h"
#include "WMCEvaluator.h"
#include "WMCModule.h"
#include "WMCPCntrl.h"
#include "WMCProcServices.h"

void addMethods(WMCClass* cls, const WMCClassRec& descr, WMCModule* mod, const WMCModuleReply& reply) {
    // Descriptor words: namespace index, enclosing token, first method, method count, TypeDef flags.
    int32_t first = int32_t(descr.w[2]);
    int32_t count = int32_t(descr.w[3]);
    cls->methodCount = count;
    cls->typeDefFlags = descr.w[4];
    mod->addClass(cls, descr.token);
    if (count <= 0) return;
    if (first < 0 || size_t(first) + size_t(count) > reply.methods.size()) {
        if (dbkDebugEnabled)
            dbkOds("class %s methods %d+%d outside the reply's %d methods", cls->name(), int(first), int(count),
                   int(reply.methods.size()));
        cls->methodCount = 0;
        return;
    }
    cls->methods.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const WMCMethodRec& rec = reply.methods[size_t(first + i)];
        uint32_t nameIdx = rec.w[1];  // 1-based into the method names
        if (nameIdx < 1 || nameIdx > reply.third.size()) {
            if (dbkDebugEnabled)
                dbkOds("method 0x%x of %s: name index %d outside the reply's names", unsigned(rec.w[0]), cls->name(),
                       int(nameIdx));
            continue;
        }
        addMethod(cls, rec, reply.third[nameIdx - 1]);
    }
}

WMCFunction* addMethod(WMCClass* cls, const WMCMethodRec& rec, const char* name) {
    WMCModule* mod = cls->module;
    WMCFunction* f = mod->newFunction(cls, rec, name);
    cls->methods.push_back(f);
    WMCProcServices* ps = mod->evaluator()->services;
    if (f->token == ps->entryMethodToken() && ps->isProgramImage(mod->image)) {
        if (dbkDebugEnabled) dbkOds("setting entry bkpt on func \"%s\" tok 0x%x", name, unsigned(f->token));
        mod->entryFunction = f;
        WMCPCntrl* pc = ps->pcntrlClient();
        StringPool pool;
        std::unique_ptr<WMCFuncReply> info(pc ? pc->funcInfo(ps->kernelProcId(), mod->moduleId, f->token, &pool)
                                              : nullptr);
        if (info && info->rc.isOk() && info->ilSize > 0) {
            DbkProcAddr_t at{};
            at.form = DAF_WMCIL;
            at.u.wmcil = {mod->moduleId, f->token, 0x80000000u};
            bool haveHandler = ps->setInitialBkPt(at);
            dbkAssert(haveHandler);
        }
    }
    if (!ps->firstFunction()) ps->setFirstFunction(f);
    return f;
}
