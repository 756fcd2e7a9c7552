// The inspectors of one single value: a scalar (an element value that is not a string) with the
// value as its one member, and a string whose members are its characters.
#pragma once

#include "CLRInspect.h"

class SingleVal;

class SingleValInsp : public CLRInspect {
public:
    // The value is copied.
    SingleValInsp(WMCThread* thread, WMCEvaluator* eval, const char* exprText, const CodePos& scopePos, int32_t rec,
                  const SingleVal* value);
    ~SingleValInsp() override;
    WMCVal* val() override;
    // The value's text cut to the buffer; false without a value or room.
    bool toStr(char* buf, int32_t size) override;

    SingleVal* value;

protected:
    // The value as the evaluation just fetched it on the first refresh, else fetched again.
    bool refreshValue();
};

class ScalarInsp : public SingleValInsp {
public:
    ScalarInsp(WMCThread* thread, WMCEvaluator* eval, const char* exprText, const CodePos& scopePos, int32_t rec,
               const SingleVal* value);
    void valRefresh() override;
};

class StringInsp : public SingleValInsp {
public:
    StringInsp(WMCThread* thread, WMCEvaluator* eval, const char* exprText, const CodePos& scopePos, int32_t rec,
               const SingleVal* value);
    void valRefresh() override;

protected:
    HRESULT doAddress(LPSTR* addressPtr) override;
    HRESULT doGetMember(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                        InspectItemFlags_t* flags, int32_t* rc) override;
};

// The UTF-8 characters of a text of at most size bytes (it may end earlier at a 0): their count,
// and where character index starts with its byte length (false past the end).
int32_t utf8CharCount(const char* text, int32_t size);
bool utf8CharAt(const char* text, int32_t size, int32_t index, int32_t* start, int32_t* length);
