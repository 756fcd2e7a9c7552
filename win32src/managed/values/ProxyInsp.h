// The inspector a managed evaluator hands out for an expression at once: while the evaluation waits
// for a call in the debuggee it answers that the result is pending; once the evaluation has made
// the real inspector, every call goes to it.
#pragma once

#include <cstdint>

#include "IInspect.h"

class CLRInspect;
class IDbk;
class WMCEvaluator;

class ProxyInsp : public IInspect {
public:
    ProxyInsp(IThread* thread, WMCEvaluator* eval);
    ~ProxyInsp() override;

    HRESULT DBK_CALL resultsAvailable() override;
    HRESULT DBK_CALL inspkind(InspectKind_t* kindPtr) override;
    HRESULT DBK_CALL flags(InspectFlags_t* flagsPtr) override;
    HRESULT DBK_CALL memberCount(int32_t* countPtr) override;
    HRESULT DBK_CALL propertyCount(int32_t* countPtr) override;
    HRESULT DBK_CALL methodCount(int32_t* countPtr) override;
    HRESULT DBK_CALL baseCount(int32_t* countPtr) override;
    HRESULT DBK_CALL titleLine(LPSTR* titleLinePtr) override;
    HRESULT DBK_CALL typeName(LPSTR* typeNamePtr) override;
    HRESULT DBK_CALL address(LPSTR* addressPtr) override;
    HRESULT DBK_CALL value(LPSTR* valuePtr) override;
    HRESULT DBK_CALL originalString(LPSTR* originalStringPtr) override;
    HRESULT DBK_CALL errStr(LPSTR* errStrPtr) override;
    HRESULT DBK_CALL setInspectRange(int32_t start, int32_t count) override;
    HRESULT DBK_CALL inspectRangeStartIndex(int32_t* startIndexPtr) override;
    HRESULT DBK_CALL objectSourcePos(CodePos* cpPtr) override;
    HRESULT DBK_CALL getBaseInfo(int32_t index, LPSTR* typeName, int32_t* membStart, int32_t* membCount,
                                 int32_t* methStart, int32_t* methCount, int32_t* propStart,
                                 int32_t* propCount) override;
    HRESULT DBK_CALL getMember(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                               InspectItemFlags_t* flags, DbkVarTy_t* varType, int32_t* rc) override;
    HRESULT DBK_CALL getProperty(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, InspectItemFlags_t* flags,
                                 int32_t* rc) override;
    HRESULT DBK_CALL getMeth(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                             InspectItemFlags_t* flags, int32_t* rc) override;
    HRESULT DBK_CALL inspRc(int32_t* rcPtr) override;
    HRESULT DBK_CALL refreshInspector() override;
    HRESULT DBK_CALL verifyInspector(int32_t* retCodePtr) override;
    HRESULT DBK_CALL changeInspectValue(int32_t index, LPSTR valueString, int32_t* retCodePtr) override;
    HRESULT DBK_CALL changePropertyValue(int32_t index, LPSTR valueString, int32_t* rc) override;
    HRESULT DBK_CALL setDisplayFlags(InspectDisplayFlags_t newFlags, InspectDisplayFlags_t* oldFlags) override;
    HRESULT DBK_CALL subInsp(int32_t membMethFlag, int32_t index, IDbkInspect** inspPtr) override;
    // Releases the proxy first, then passes the call on to the real inspector.
    HRESULT DBK_CALL delInsp() override;
    HRESULT DBK_CALL bindToLocation(int32_t* outWord) override;
    void DbkRelease() override;

    // Binds the real inspector, lets it load its values and makes this proxy its carrier; a null
    // inspector leaves the proxy pending.
    void setInsp(CLRInspect* insp);

    WMCEvaluator* evaluator;
    CLRInspect* inner = nullptr;

private:
    IDbk* session() const;
};
