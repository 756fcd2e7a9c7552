#include "WMCAppDom.h"

#include <memory>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "WMCEvaluator.h"
#include "WMCPCntrl.h"
#include "WMCProcServices.h"

WMCAppDom::WMCAppDom(WMCEvaluator* eval, uint32_t appDomId, const char* appDomName)
    : WMCScope(WMCScope_APPDOM, nullptr, 1),
      _name(appDomName ? appDomName : ""),
      id(appDomId),
      evaluator(eval),
      nameTable(100) {
    if (dbkDebugEnabled)
        dbkOds("WMCAppDom::WMCAppDom(0x%x) %s id %d", unsigned(uintptr_t(this)), _name.c_str(), int(id));
    uint32_t nullIndex = intern("");
    dbkAssert(nullIndex == 1);
    rootNs = new WMCNamespace("", nullptr, nullIndex);
    subScopes.push_back(rootNs);
    namespaces.push_back(rootNs);
}

WMCAppDom::~WMCAppDom() {
    if (dbkDebugEnabled) dbkOds("WMCAppDom::~WMCAppDom(0x%x) %s", unsigned(uintptr_t(this)), _name.c_str());
    for (WMCNamespace* ns : namespaces) delete ns;
}

uint32_t WMCAppDom::intern(const char* text, const char** stored) {
    unsigned index = 0;
    const char* s = nameTable.addString(text, &index);
    if (stored) *stored = s;
    return index;
}

void WMCAppDom::refreshName() {
    if (dbkDebugEnabled) dbkOds("WMCAppDom::refreshName() id %d", int(id));
    WMCPCntrl* pc = evaluator && evaluator->services ? evaluator->services->pcntrlClient() : nullptr;
    if (!pc) return;
    std::unique_ptr<WMCAppDomReply> reply(pc->appDomInfo(evaluator->services->kernelProcId(), id));
    if (reply && reply->rc.isOk() && reply->name) {
        _name = reply->name;
        if (dbkDebugEnabled) dbkOds("new name %s", _name.c_str());
    }
}

void WMCAppDom::removeClassesOf(const WMCModule* mod) {
    for (WMCNamespace* ns : namespaces) ns->removeClassesOf(mod);
}
