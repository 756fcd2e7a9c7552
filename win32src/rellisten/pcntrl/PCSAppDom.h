// An application domain of a debuggee.
#pragma once

#include <cstdint>
#include <string>

#include "CorDebug.h"
#include "DbkList.h"

class PCSProcState;

class PCSAppDom : public ListLink {
public:
    // Takes a reference of its own on the domain and reads its name.
    PCSAppDom(PCSProcState& owner, ICorDebugAppDomain* iAppDom, int32_t appDomId);
    ~PCSAppDom() override;
    void getName();

    PCSProcState& owner;
    ICorDebugAppDomain* iAppDom;
    std::string name;
    int32_t appDomId;
};
