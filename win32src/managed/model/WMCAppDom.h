// An application domain of a managed process: a root scope owning the name table in which every
// namespace and class name of the domain is interned, and the domain's namespaces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DbkList.h"
#include "StringPool.h"
#include "WMCNamespace.h"
#include "WMCScope.h"

class WMCEvaluator;
class WMCModule;

class WMCAppDom : public ListLink, public WMCScope {
public:
    WMCAppDom(WMCEvaluator* eval, uint32_t appDomId, const char* appDomName);
    ~WMCAppDom() override;

    const char* name() const override { return _name.c_str(); }
    int32_t itemCount(int32_t) const override { return 0; }

    // Asks the server for the domain's name; keeps the old one when none comes.
    void refreshName();
    // Interns a name part; its index in the name table.
    uint32_t intern(const char* text, const char** stored = nullptr);
    // Takes the classes of a module that is going away out of every namespace.
    void removeClassesOf(const WMCModule* mod);

    std::string _name;
    uint32_t id;
    WMCEvaluator* evaluator;
    WMCNamespace* rootNs;
    StringTable nameTable;
    std::vector<WMCNamespace*> namespaces;  // owned, the root namespace first
};
