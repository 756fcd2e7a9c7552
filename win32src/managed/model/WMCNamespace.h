// A namespace of an application domain: its child namespaces are its sub-scopes, its classes (the
// ones not nested in another class) its items, owned here.
#pragma once

#include <string>
#include <vector>

#include "WMCScope.h"

class WMCClass;
class WMCModule;

class WMCNamespace : public WMCScope {
public:
    WMCNamespace(const char* simpleName, WMCNamespace* parentNs, uint32_t nameIdx);
    ~WMCNamespace() override;

    const char* name() const override { return simpleName.c_str(); }
    int32_t itemCount(int32_t itemType) const override;

    // A new class of this namespace (no enclosing class).
    WMCClass* addClass(const char* className, uint32_t token, WMCModule* mod, uint32_t nameIdx);
    // Deletes the classes of a module that is going away.
    void removeClassesOf(const WMCModule* mod);

    std::string simpleName;
    std::vector<WMCClass*> classes;  // owned, in creation order
};
