// Managed code addresses and source positions: address to line, line to address, the lines of a
// source file that have code, and the lookups in a function's IL map that stepping and the
// disassembler share. Map items are three words: IL offset (-2 prolog, -3 epilog), native start,
// native end.
#pragma once

#include <cstdint>

#include "DbkProcAddr.h"
#include "DbkRecords.h"

class WMCEvaluator;
class WMCFuncAuxInfo;
class WMCFuncSymInfo;
class WMCFunction;
class WMCSrcLines;
struct WMCNamedWords;

// Offsets of a managed address with this bit are IL offsets, without it native ones.
constexpr uint32_t wmcILOffsetFlag = 0x80000000u;

WMCFunction* findFunctionAt(WMCEvaluator* eval, const DbkProcAddr_t& addr);
// The source line holding a managed address: its first address, its length (in IL or native
// bytes, as the address) and its code position.
bool wmcFindSourceLine(WMCEvaluator* eval, const DbkProcAddr_t& addr, DbkProcAddr_t* lineStart, uint32_t* lineLength,
                       CodePos* cp);
// The first address of a source line (at most one), native with the flag, else IL.
int32_t findLineCodes(WMCEvaluator* eval, const CodePos& cp, DbkProcAddr_t* addrs, int32_t maxAddrs, bool native);
// The lines with code of the position's file from its line on, or null.
WMCSrcLines* getSrcLines(WMCEvaluator* eval, const CodePos& cp);
// Fetches the function's details when they hold no native code; whether they hold some now.
bool loadNativeCode(WMCFunction* f);
// The map item whose native range holds the offset, by bisection over the map in native order.
const WMCNamedWords* searchNatMapItem(const WMCFuncAuxInfo* aux, uint32_t natOffset);
// The innermost map range holding the native offset, or null.
const WMCNamedWords* natToILMapItem(const WMCFuncAuxInfo* aux, uint32_t natOffset);
// The first map item with the IL offset, or null.
const WMCNamedWords* findILMapItem(const WMCFuncAuxInfo* aux, int32_t ilOffset);
bool offStartsILrange(const WMCFuncSymInfo* info, uint32_t ilOffset);
// -1 below the item's native range, 1 at or above its end, 0 inside.
int matchNatOffset(uint32_t natOffset, const WMCNamedWords* item);
