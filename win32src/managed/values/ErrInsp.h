// The inspector of an expression or frame that cannot be inspected: no value, no members, and the
// evaluator's error as its error text.
#pragma once

#include "CLRInspect.h"

class ErrInsp : public CLRInspect {
public:
    ErrInsp(WMCThread* thread, WMCEvaluator* eval, const char* exprText, const CodePos& scopePos, int32_t rec);
    ~ErrInsp() override;
    WMCVal* val() override { return nullptr; }
    void valRefresh() override {}
    bool toStr(char*, int32_t) override { return false; }

protected:
    HRESULT doErrStr(LPSTR* errStrPtr) override;
};
