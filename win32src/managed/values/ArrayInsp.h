// The inspector of an array: its elements named by their row-major index lists from the lower
// bounds, a set as one member with the set's text, a short string stored as bytes by its characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ObjInsp.h"

class ArrayVal;
class ArrayItemVal;

class ArrayInsp : public ObjInsp {
public:
    // The aggregate must be an array.
    ArrayInsp(WMCThread* thread, WMCEvaluator* eval, const char* exprText, const CodePos& scopePos,
              const AggrVal* arrayAggr);
    ~ArrayInsp() override;
    void valRefresh() override;
    bool toStr(char* buf, int32_t size) override;

    // The element a member index shows (one further on for a short string, past its length byte),
    // with its index list; null outside the array or without its dimensions.
    ArrayItemVal* element(int32_t index, std::string* indexList);

    ArrayVal* arrayVal = nullptr;

protected:
    HRESULT doGetMember(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                        InspectItemFlags_t* flags, int32_t* rc) override;
    HRESULT doSubInsp(int32_t membMethFlag, int32_t index, IDbkInspect** inspPtr) override;
};

// One index per dimension of a flat row-major position: the last dimension varies fastest and
// each index counts from its dimension's lower bound.
std::vector<int32_t> rowMajorIndices(int32_t flat, const std::vector<int32_t>& lowBounds,
                                     const std::vector<int32_t>& lengths);
