// The remote kernel protocol's stream: a buffered stream with the wire encoding of every kernel
// record. Records travel field by field in their 32-bit layouts, whatever the build's own layout.
#pragma once

#include <cstdint>

#include "DbkBufferedIPCStream.h"
#include "DbkErrInfo.h"
#include "DbkRecords.h"
#include "DbkRegs.h"
#include "RDbgObjMgr.h"
#include "StringPool.h"

class RDBGSocketStream : public DbkBufferedIPCStream {
public:
    // Bounds on what a peer may announce; a larger value fails the read before anything is
    // allocated. A counted string (with its terminator) is at most 16 MB, an environment block
    // at most 8 M characters, an exception-range option at most 65536 ranges.
    static constexpr uint32_t maxStringBytes = 16u << 20;
    static constexpr uint32_t maxEnvChars = 8u << 20;
    static constexpr uint32_t maxExcptRanges = 65536;
    // Bounds on what a request may ask for: a result buffer's size, an array's maximum.
    static constexpr uint32_t maxResultBytes = 16u << 20;
    static constexpr uint32_t maxArrayElems = 65536;

    // Takes ownership of the underlying stream (a socket stream in the protocol).
    explicit RDBGSocketStream(DbkIPCStream* underlying);
    ~RDBGSocketStream() override;

    // Every encoder answers whether the stream took all its bytes; every decoder answers whether
    // the whole record arrived and was well formed. A decoder that fails may leave the record
    // partly filled.

    // [u32 length + 1][text and its 0]; a null text goes out as the empty one.
    bool streamOut_String(const char* s);
    // The text in pool memory, never null on success; null when the read failed.
    char* streamIn_String(StringPool& pool);

    bool streamOut_DbkEnvBlock(const DbkEnvBlock* block);
    bool streamIn_DbkEnvBlock(DbkEnvBlock* block, StringPool& pool);

    // Record arrays: nCopied records of an array with room for nMax.
    bool streamOut_DbkOsProcInfo(int32_t nMax, int32_t nCopied, const DbkOsProcInfo* array);
    bool streamIn_DbkOsProcInfo(int32_t nMax, int32_t nCopied, DbkOsProcInfo* array, StringPool& pool);
    bool streamOut_DbkFuncEntry(int32_t nMax, int32_t nCopied, const DbkFuncEntry* array);
    bool streamIn_DbkFuncEntry(int32_t nMax, int32_t nCopied, DbkFuncEntry* array, StringPool& pool);
    bool streamOut_DbkCompUnit(int32_t nMax, int32_t nCopied, const DbkCompUnit* array);
    bool streamIn_DbkCompUnit(int32_t nMax, int32_t nCopied, DbkCompUnit* array, StringPool& pool);
    bool streamOut_DbkCompUnitEntry(int32_t nMax, int32_t nCopied, const DbkCompUnitEntry* array);
    bool streamIn_DbkCompUnitEntry(int32_t nMax, int32_t nCopied, DbkCompUnitEntry* array, StringPool& pool);
    bool streamOut_Words(int32_t nMax, int32_t nCopied, const uint32_t* words);
    bool streamIn_Words(int32_t nMax, int32_t nCopied, uint32_t* words);
    // Each item's scope handle goes out as a fresh id of the scope map (0 for no scope).
    bool streamOut_DbkScopeItemInfo(int32_t nMax, int32_t nCopied, const DbkScopeItemInfo* items,
                                    RDbgScopeMap& scopeMap);
    bool streamIn_DbkScopeItemInfo(int32_t nMax, int32_t nCopied, DbkScopeItemInfo* items, StringPool& pool);

    // Single records.
    bool streamOut_DbkOption(const DbkOption* option);
    bool streamIn_DbkOption(DbkOption* option, StringPool& pool);
    bool streamOut_LogEvent(const DbkLogEvent* ev);
    bool streamIn_LogEvent(DbkLogEvent* ev);
    bool streamOut_threadOsInfo(const DbkThreadOsInfo* info);
    bool streamIn_threadOsInfo(DbkThreadOsInfo* info, StringPool& pool);
    bool streamOut_DbkXEvInfo(const DbkXEvInfo_t* info);
    bool streamIn_DbkXEvInfo(DbkXEvInfo_t* info, StringPool& pool);
    // An inspector travels as the id of its object in the end's table; without a table
    // (the client end) it cannot travel.
    bool streamOut_DbkErrInfo(const DbkErrInfo* info, RDbgObjMgr* objMgr);
    bool streamIn_DbkErrInfo(DbkErrInfo* info, RDbgObjMgr* objMgr, StringPool& pool);
    bool streamOut_RegState(const RegState* regs);
    bool streamIn_RegState(RegState* regs);
    bool streamOut_XmmRegs(const DbkXmmRegs_t* regs) { return writeString260(regs); }
    bool streamIn_XmmRegs(DbkXmmRegs_t* regs) { return readString260(regs); }
    bool streamOut_Regs32(const regs32* regs) { return writeBlock176(regs); }
    bool streamIn_Regs32(regs32* regs) { return readBlock176(regs); }
    bool streamOut_Regs64(const regs64* regs) { return writeBlock(regs); }
    bool streamIn_Regs64(regs64* regs) { return readBlock(regs); }

private:
    bool putU32(uint32_t v);
    bool getU32(uint32_t& v);
    bool putU64(uint64_t v);
    bool getU64(uint64_t& v);
    template <typename T>
    bool getWord(T& field) {
        uint32_t v;
        if (!getU32(v)) return false;
        field = T(v);
        return true;
    }
    bool putAddr(const DbkProcAddr_t& a) { return writeAll(&a, 16); }
    bool getAddr(DbkProcAddr_t& a) { return readAll(&a, 16); }
    bool getString(LPCSTR& s, StringPool& pool);
    bool getString(char*& s, StringPool& pool);
    bool arrayFits(int32_t nMax, int32_t nCopied);
};
