// The inspector of the local variables and arguments of one stack frame: the named locals first,
// then the parameters, read as the frame's values.
#pragma once

#include <cstdint>

#include "ObjInsp.h"

class AutoVal;
class WMCFunction;
struct WMCNamedWords;

class LVarsInsp : public ObjInsp {
public:
    LVarsInsp(WMCThread* thread, WMCEvaluator* eval, const CodePos& scopePos, int32_t frIx);
    ~LVarsInsp() override;
    WMCVal* val() override { return nullptr; }
    void valRefresh() override;
    bool toStr(char*, int32_t) override { return false; }
    // The frame index still names a frame that runs func.
    bool frameInScope();

    int32_t frIx;
    WMCFunction* func = nullptr;
    int32_t nVars = 0;
    int32_t recDepth = 0;
    CodePos cp{0, 0, 0};

protected:
    HRESULT doTypeName(LPSTR* typeNamePtr) override;
    HRESULT doInspRc(int32_t* rcPtr) override;
    HRESULT doGetMember(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                        InspectItemFlags_t* flags, int32_t* rc) override;
    HRESULT doSubInsp(int32_t membMethFlag, int32_t index, IDbkInspect** inspPtr) override;

private:
    // The variable's record: a named local or a parameter; null for an invalid index.
    const WMCNamedWords* varRecord(int32_t index, bool* isLocal);
    AutoVal* autoVal(int32_t index);
};
