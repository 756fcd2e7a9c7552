// The link unit's iterator proxies (function entries, compilation units and their entries) and
// the plain iterator: next reads the records the far side copied, their names kept in the
// proxy's pool; skip moves on the far side.
#include <vector>

#include "DbkMethodCodes.h"
#include "ProxyClasses.h"
#include "ProxyWireFields.h"
#include "RDbgConn.h"

namespace {

// The reader of one record kind: RDBGSocketStream::streamIn_DbkFuncEntry and its kin.
template <class Record>
using RecordReader = bool (RDBGSocketStream::*)(int32_t, int32_t, Record*, StringPool&);

template <class Record>
HRESULT nextRecords(LP_Base* self, DbkTimingInfo& timing, uint32_t code, RecordReader<Record> read, Record* buf,
                    int32_t nMax, int32_t* nCopied) {
    return self->remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return withinElems(uint32_t(nMax)) && putU32(s, uint32_t(nMax)); },
        [&](RDBGSocketStream& s) {
            uint32_t n = 0;
            if (!getU32(s, n)) return false;
            // More records than asked for: the reader reports it and nothing is stored beyond
            // the caller's array; the call fails with the connection, whose stream is no longer
            // in step.
            if (n > uint32_t(nMax > 0 ? nMax : 0)) return (s.*read)(nMax, int32_t(n), nullptr, self->pool);
            std::vector<Record> scratch;
            Record* into = buf;
            if (!into) {
                scratch.resize(n);
                into = scratch.data();
            }
            if (!(s.*read)(nMax, int32_t(n), into, self->pool)) return false;
            if (nCopied) *nCopied = int32_t(n);
            return true;
        });
}

HRESULT skipRecords(LP_Base* self, DbkTimingInfo& timing, uint32_t code, int32_t nToSkip) {
    return self->remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, uint32_t(nToSkip)); }, nullptr);
}

}  // namespace

#define LP_ITERATOR_TIMING(I, method)                                       \
    static DbkTimingInfo timing("LP_" #I "::" #method, __FILE__, __LINE__); \
    static const uint32_t code = dbkMethodCode(#I, #method)

HRESULT DBK_CALL LP_IDbkCompUnitEntries::next(DbkCompUnitEntry* buf, int32_t nMax, int32_t* nCopied) {
    LP_ITERATOR_TIMING(IDbkCompUnitEntries, next);
    return nextRecords(this, timing, code, &RDBGSocketStream::streamIn_DbkCompUnitEntry, buf, nMax, nCopied);
}

HRESULT DBK_CALL LP_IDbkCompUnitEntries::skip(int32_t nToSkip) {
    LP_ITERATOR_TIMING(IDbkCompUnitEntries, skip);
    return skipRecords(this, timing, code, nToSkip);
}

HRESULT DBK_CALL LP_IDbkCompUnits::next(DbkCompUnit* buf, int32_t nMax, int32_t* nCopied) {
    LP_ITERATOR_TIMING(IDbkCompUnits, next);
    return nextRecords(this, timing, code, &RDBGSocketStream::streamIn_DbkCompUnit, buf, nMax, nCopied);
}

HRESULT DBK_CALL LP_IDbkCompUnits::skip(int32_t nToSkip) {
    LP_ITERATOR_TIMING(IDbkCompUnits, skip);
    return skipRecords(this, timing, code, nToSkip);
}

HRESULT DBK_CALL LP_IDbkFuncEntries::next(DbkFuncEntry* buf, int32_t nMax, int32_t* nCopied) {
    LP_ITERATOR_TIMING(IDbkFuncEntries, next);
    return nextRecords(this, timing, code, &RDBGSocketStream::streamIn_DbkFuncEntry, buf, nMax, nCopied);
}

HRESULT DBK_CALL LP_IDbkFuncEntries::skip(int32_t nToSkip) {
    LP_ITERATOR_TIMING(IDbkFuncEntries, skip);
    return skipRecords(this, timing, code, nToSkip);
}

HRESULT DBK_CALL LP_IDbkIterator::skip(int32_t nToSkip) {
    LP_ITERATOR_TIMING(IDbkIterator, skip);
    return skipRecords(this, timing, code, nToSkip);
}

#undef LP_ITERATOR_TIMING
