#include "WMCNamespace.h"

#include <algorithm>

#include "DbkTrace.h"
#include "WMCClass.h"

WMCNamespace::WMCNamespace(const char* name, WMCNamespace* parentNs, uint32_t nameIdx)
    : WMCScope(WMCScope_NAMESPACE, parentNs, nameIdx), simpleName(name ? name : "") {
    if (dbkDebugEnabled) dbkOds("WMCNamespace::WMCNamespace(0x%x) <%s>", unsigned(uintptr_t(this)), simpleName.c_str());
}

WMCNamespace::~WMCNamespace() {
    if (dbkDebugEnabled) dbkOds("WMCNamespace::~WMCNamespace(0x%x) %s", unsigned(uintptr_t(this)), simpleName.c_str());
    for (WMCClass* c : classes) delete c;
}

int32_t WMCNamespace::itemCount(int32_t itemType) const {
    return itemType == WMCItem_CLASSES ? int32_t(classes.size()) : 0;
}

WMCClass* WMCNamespace::addClass(const char* className, uint32_t token, WMCModule* mod, uint32_t nameIdx) {
    auto* c = new WMCClass(className, token, mod, this, nullptr, nameIdx);
    classes.push_back(c);
    return c;
}

void WMCNamespace::removeClassesOf(const WMCModule* mod) {
    auto gone = std::stable_partition(classes.begin(), classes.end(), [mod](WMCClass* c) { return c->module != mod; });
    for (auto it = gone; it != classes.end(); ++it) delete *it;
    classes.erase(gone, classes.end());
}
