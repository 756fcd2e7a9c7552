// Iterators over what the evaluator knows of one link unit: the source lines with code of a
// file, the function entries and the compile units.
#pragma once

#include <vector>

#include "IteratorBases.h"
#include "StringPool.h"

class LinkUnit32;

class SrcLines32 : public ISrcLines {
public:
    SrcLines32(LinkUnit32& lu, uint32_t fileIndex);
    ~SrcLines32() override;
    HRESULT DBK_CALL skip(int32_t n) override;
    HRESULT DBK_CALL next(uint32_t* buf, int32_t max, int32_t* got) override;

    LinkUnit32& linkUnit;
    uint32_t _curIndex = 0;
    uint32_t _fileIndex;
    int32_t _nMax = 0;
    int32_t _nSeen = 0;
    uint32_t* _buf = nullptr;

private:
    int collect(int (*cb)(unsigned));
};

class FuncEntries32 : public IFuncEntries {
public:
    explicit FuncEntries32(LinkUnit32& lu);
    ~FuncEntries32() override;
    HRESULT DBK_CALL skip(int32_t n) override;
    HRESULT DBK_CALL next(DbkFuncEntry* buf, int32_t max, int32_t* got) override;

    StringPool names;
    std::vector<DbkFuncEntry> _entries;
    int32_t _nEntries = -1;
    int32_t _curIndex = 0;
    LinkUnit32& linkUnit;

private:
    void collectOnce();
};

class CompUnits32 : public ICompUnits {
public:
    explicit CompUnits32(LinkUnit32& lu);
    ~CompUnits32() override;
    HRESULT DBK_CALL skip(int32_t n) override;
    HRESULT DBK_CALL next(DbkCompUnit* buf, int32_t max, int32_t* got) override;

    std::vector<DbkCompUnit> _compUnits;
    int32_t _nCompUnits = -1;
    int32_t _curIndex = 0;
    StringPool names;
    LinkUnit32& linkUnit;

private:
    void collectOnce();
};
