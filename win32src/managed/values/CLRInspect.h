// The base of every inspector of a managed value: the answers common to all kinds, the defaults of
// the member slots for kinds without members, the display flags and the refresh of an inspector.
// The kinds (ErrInsp, SingleValInsp, ClassInsp, LVarsInsp, ArrayInsp) supply the inspected value,
// its counts, title and kind, and its one-line text.
#pragma once

#include <cstdint>

#include "DbkRecords.h"
#include "DbkTypes.h"
#include "IInspect.h"
#include "StringPool.h"

class IDbk;
class WMCEvaluator;
class WMCThread;
class WMCVal;

// The kernel's texts of inspectors.
constexpr unsigned wmcInspLocalVarsRes = 2060;    // "local variables"
constexpr unsigned wmcInspUnknownTypeRes = 2071;  // "Unknown Type"
constexpr unsigned wmcInspErrorRes = 2073;        // "inspect error"
constexpr unsigned wmcInspEvaluatingRes = 2075;   // "evaluating %s"
constexpr unsigned wmcInspNoVariableRes = 2076;   // "variable not available"
constexpr unsigned wmcInspSetElementsRes = 2077;  // "set elements:"

class CLRInspect : public IInspect {
public:
    CLRInspect(WMCThread* thread, WMCEvaluator* eval, const char* exprText, const CodePos& scopePos, int32_t rec);
    ~CLRInspect() override;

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
    HRESULT DBK_CALL bindToLocation(int32_t* outWord) override;

    // The inspected value, or null.
    virtual WMCVal* val() = 0;
    // Recomputes the kind's counts, title and kind from its value.
    virtual void valRefresh() = 0;
    // The kind's one-line text of its value into the buffer; false when it has none.
    virtual bool toStr(char* buf, int32_t size) = 0;

    WMCThread* thread() const;
    IDbk* session() const;
    // A copy of the text that lives as long as the inspector.
    LPSTR pooled(const char* text);
    // Sets the evaluator's expression engine to a scope on the inspector's thread.
    void setEvalScope(const CodePos& cp, int32_t recursion);
    // The text of the evaluator's last error, or the empty text.
    const char* evalErrText() const;
    // Writes each out-parameter the caller gave.
    static void putText(LPSTR* out, LPSTR text) {
        if (out) *out = text;
    }
    template <class T>
    static void put(T* out, T v) {
        if (out) *out = v;
    }

    WMCEvaluator* evaluator;
    CodePos scopePos;
    int32_t rec;
    int32_t _memberCount = 0;
    int32_t _methodCount = 0;
    int32_t _propertyCount = 0;
    int32_t rangeStart = 0;
    int32_t nBases = 0;
    LPSTR titleText = nullptr;
    uint32_t inspFlags = IF_LANG_CSHARP;
    uint32_t displayFlags = IDF_NONE;
    int32_t inspKind = IK_ERROR;
    StringPool strPool;
    char* exprText;
    IDbkInspect* proxy = nullptr;
    bool haveFreshVal = false;

protected:
    // The slots a kind replaces run their body through these, inside the API frame.
    virtual HRESULT doTypeName(LPSTR* typeNamePtr);
    virtual HRESULT doAddress(LPSTR* addressPtr);
    virtual HRESULT doValue(LPSTR* valuePtr);
    virtual HRESULT doErrStr(LPSTR* errStrPtr);
    virtual HRESULT doGetBaseInfo(int32_t index, LPSTR* typeName, int32_t* membStart, int32_t* membCount,
                                  int32_t* methStart, int32_t* methCount, int32_t* propStart, int32_t* propCount);
    virtual HRESULT doGetMember(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                                InspectItemFlags_t* flags, int32_t* rc);
    virtual HRESULT doGetProperty(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, InspectItemFlags_t* flags,
                                  int32_t* rc);
    virtual HRESULT doGetMeth(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                              InspectItemFlags_t* flags, int32_t* rc);
    virtual HRESULT doInspRc(int32_t* rcPtr);
    virtual HRESULT doSetDisplayFlags(InspectDisplayFlags_t newFlags, InspectDisplayFlags_t* oldFlags);
    virtual HRESULT doSubInsp(int32_t membMethFlag, int32_t index, IDbkInspect** inspPtr);
    // The title on the first refresh: the expression text.
    void titleFromExpr();
};

// The managed IL address of a method: module id, token, offset.
DbkProcAddr_t wmcInspAddr(uint32_t modId, uint32_t token, uint32_t offset);
