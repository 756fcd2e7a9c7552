#include "SrcLines32.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ApiLock.h"
#include "Eval32.h"
#include "EvalProcAddr.h"
#include "IDbk.h"
#include "IProc.h"
#include "LinkUnit32.h"

namespace {
// The collectors in progress; the evaluator's callbacks have no context of their own.
SrcLines32* srcLinesThis = nullptr;
FuncEntries32* funcEntriesThis = nullptr;
CompUnits32* compUnitsThis = nullptr;

// The iterators' cursor over the first count collected records: a skip moves it, never past the end; a
// read hands out up to max records from it.
int32_t skipped(int32_t cursor, int32_t n, int32_t count) { return std::min(cursor + std::max(n, int32_t(0)), count); }

// Without a buffer nothing is handed out and the cursor stays where it is.
template <class Record>
int32_t handOut(const std::vector<Record>& records, int32_t count, int32_t& cursor, Record* buf, int32_t max) {
    int32_t k = std::min(max, count - cursor);
    if (k <= 0) return 0;
    dbkAssert(buf);
    if (!buf) return 0;
    std::memcpy(buf, &records[size_t(cursor)], sizeof(Record) * size_t(k));
    cursor += k;
    return k;
}

IDbk* sessionOf(LinkUnit32& lu) { return lu.eval && lu.eval->_ourProc ? lu.eval->_ourProc->iDbk : nullptr; }

int storeLine(unsigned line) {
    SrcLines32* s = srcLinesThis;
    if (s->_nSeen >= s->_nMax) return 0;
    s->_buf[s->_nSeen++] = line;
    s->_curIndex = line;
    return s->_nSeen < s->_nMax;
}

int countLine(unsigned line) {
    SrcLines32* s = srcLinesThis;
    s->_curIndex = line;
    ++s->_nSeen;
    return s->_nSeen < s->_nMax;
}

int addFuncEntry(char* name, dbeval32::ADDRESS addr, unsigned long size, unsigned long flags) {
    FuncEntries32* f = funcEntriesThis;
    DbkFuncEntry e;
    std::memset(&e, 0, sizeof e);
    e.name = f->names.addString(name ? name : "");
    e.addr = evalProcAddr(addr);
    e.size = uint32_t(size);
    e.flags = uint32_t(flags);
    f->_entries.push_back(e);
    return 1;
}

int addCompUnit(char* name, int index, int firstFile, int lastFile) {
    CompUnits32* c = compUnitsThis;
    DbkCompUnit u{c->names.addString(name ? name : ""), index, firstFile, lastFile};
    c->_compUnits.push_back(u);
    return 1;
}
}  // namespace

SrcLines32::SrcLines32(LinkUnit32& lu, uint32_t fileIndex) : linkUnit(lu), _fileIndex(fileIndex) {}
SrcLines32::~SrcLines32() = default;

int SrcLines32::collect(int (*cb)(unsigned)) {
    if (!linkUnit.eval || !linkUnit.eval->bound()) return 0;
    CodePos pos{_fileIndex, _curIndex + 1, uint32_t(linkUnit.stabIndex)};
    SrcLines32* saved = srcLinesThis;
    srcLinesThis = this;
    int n = linkUnit.eval->compEval(nullptr)->getSrcLines(pos, cb);
    srcLinesThis = saved;
    return n;
}

HRESULT DBK_CALL SrcLines32::skip(int32_t n) {
    _nMax = std::max(n, int32_t(0));
    _nSeen = 0;
    collect(countLine);
    return S_OK;
}

HRESULT DBK_CALL SrcLines32::next(uint32_t* buf, int32_t max, int32_t* got) {
    DBK_API_ENTER(sessionOf(linkUnit), "SrcLines32::next");
    _buf = buf;
    _nMax = buf ? std::max(max, int32_t(0)) : 0;
    _nSeen = 0;
    // Nothing is asked for: nothing is stored, and no line is passed over.
    int n = _nMax > 0 ? collect(storeLine) : 0;
    if (got) *got = std::min(n, _nSeen);
    return S_OK;
    DBK_API_LEAVE
}

FuncEntries32::FuncEntries32(LinkUnit32& lu) : linkUnit(lu) {
    _entries.reserve(128);
    linkUnit.AddRef();
}
FuncEntries32::~FuncEntries32() {
    if (dbkDebugEnabled) dbkOds("FuncEntries32::~FuncEntries32() ");
    linkUnit.Release();
}

void FuncEntries32::collectOnce() {
    if (_nEntries >= 0) return;
    if (linkUnit.orphaned() || !linkUnit.eval || !linkUnit.eval->bound()) {
        _nEntries = 0;
        return;
    }
    FuncEntries32* saved = funcEntriesThis;
    funcEntriesThis = this;
    linkUnit.eval->compEval(nullptr)->getFuncEntryPoints(linkUnit.stabIndex, addFuncEntry);
    funcEntriesThis = saved;
    // The entries delivered, whatever count the evaluator answers.
    _nEntries = int32_t(_entries.size());
}

HRESULT DBK_CALL FuncEntries32::skip(int32_t n) {
    DBK_API_ENTER(sessionOf(linkUnit), "FuncEntries32::skip");
    collectOnce();
    _curIndex = skipped(_curIndex, n, _nEntries);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL FuncEntries32::next(DbkFuncEntry* buf, int32_t max, int32_t* got) {
    DBK_API_ENTER(sessionOf(linkUnit), "FuncEntries32::next");
    collectOnce();
    int32_t k = handOut(_entries, _nEntries, _curIndex, buf, max);
    if (got) *got = k;
    return S_OK;
    DBK_API_LEAVE
}

CompUnits32::CompUnits32(LinkUnit32& lu) : linkUnit(lu) {
    _compUnits.reserve(128);
    linkUnit.AddRef();
}
CompUnits32::~CompUnits32() {
    if (dbkDebugEnabled) dbkOds("CompUnits32::~CompUnits32() ");
    linkUnit.Release();
}

void CompUnits32::collectOnce() {
    if (dbkDebugEnabled) dbkOds("CompUnits32::collect() sz %d _nCompUnits %d", int(_compUnits.size()), _nCompUnits);
    if (_nCompUnits >= 0) return;
    if (linkUnit.orphaned() || !linkUnit.eval || !linkUnit.eval->bound()) {
        if (dbkDebugEnabled && linkUnit.orphaned()) dbkOds("CompUnits32::collect() isOrphaned");
        _nCompUnits = 0;
        return;
    }
    CompUnits32* saved = compUnitsThis;
    compUnitsThis = this;
    int n = linkUnit.eval->compEval(nullptr)->getCompUnitNames(linkUnit.stabIndex, 1, addCompUnit);
    compUnitsThis = saved;
    // The evaluator's count, but never more units than it delivered: the records end there.
    _nCompUnits = std::min(std::max(n, 0), int32_t(_compUnits.size()));
}

HRESULT DBK_CALL CompUnits32::skip(int32_t n) {
    DBK_API_ENTER(sessionOf(linkUnit), "CompUnits32::skip");
    collectOnce();
    _curIndex = skipped(_curIndex, n, _nCompUnits);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL CompUnits32::next(DbkCompUnit* buf, int32_t max, int32_t* got) {
    DBK_API_ENTER(sessionOf(linkUnit), "CompUnits32::next");
    collectOnce();
    int32_t k = handOut(_compUnits, _nCompUnits, _curIndex, buf, max);
    if (got) *got = k;
    return S_OK;
    DBK_API_LEAVE
}
