// The inspector an evaluator without an expression engine hands out: every question has an
// empty answer, and those no client should ask are reported as unexpected.
#pragma once

#include "IInspect.h"

// Declares an inspector that adds no fields of its own to IInspect: the thread given at
// construction goes straight to that base, and any state a question needs has to be found there.
// Answers travel through the caller's pointers, while the HRESULT tells how the call went. As each
// question is marked override, a changed signature in the interface shows up here as a compile
// error and not as a separate method that nobody calls.
class InspectNull : public IInspect {
public:
    // Being explicit, the constructor keeps an IThread pointer from turning silently into an
    // inspector where one is expected.
    explicit InspectNull(IThread* thread) : IInspect(thread) {}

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
    // This class has no field for start and count, so the object can remember a range only through
    // its base.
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
    // The result is a pointer to the interface IDbkInspect, so a caller need not know which class
    // answers.
    HRESULT DBK_CALL subInsp(int32_t membMethFlag, int32_t index, IDbkInspect** inspPtr) override;
};
