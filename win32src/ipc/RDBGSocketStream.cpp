// The record codec of the remote kernel protocol: every record field by field, 32-bit words
// little-endian, addresses as their 16 bytes, texts as counted strings.
#include "RDBGSocketStream.h"

#include <bit>
#include <cstring>

#include "DbkTrace.h"

// Turns debugger records into bytes and back over the buffered stream's writeAll and readAll. Each
// streamOut method has a streamIn partner that must handle the same fields in the same order and
// width, because the wire has no field names to find the place again. Records with variants send a
// type code first, and that code decides what follows. Texts and blocks read in are placed in the
// caller's StringPool. An answer of false can come after part of a record has moved, and the two
// ends are then out of step.
static_assert(std::endian::native == std::endian::little, "the wire is little-endian, as are our targets");

namespace {

// Reports a failed check of peer data and answers false, so that the caller fails the read.
bool refuse(const char* cond, int line) {
    dbkAssertFct(cond, __FILE__, line);
    return false;
}

// A macro, so that __LINE__ gives the line of the check that failed and not a line inside refuse.
// It yields the condition's truth value, so callers can return on it.
#define DBK_CHECK(cond, text) ((cond) ? true : refuse(text, __LINE__))

// The block is copied as it lies in memory in both directions, so a change to the struct changes
// the wire format.
constexpr int excptBlockSize = int(sizeof(DbkExceptDebugInfo32));  // 84
// Size of the text field in event-log records. It is sent whole, however short the text in it is.
constexpr int logTextSize = 1024;

}  // namespace

RDBGSocketStream::RDBGSocketStream(DbkIPCStream* underlying) : DbkBufferedIPCStream(underlying) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("RDBGSocketStream()");
}

RDBGSocketStream::~RDBGSocketStream() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("~RDBGSocketStream()");
}

// The bytes go out as they lie in memory; no swapping is needed because of the little-endian
// assertion above.
bool RDBGSocketStream::putU32(uint32_t v) { return writeAll(&v, 4); }
bool RDBGSocketStream::getU32(uint32_t& v) { return readAll(&v, 4); }
bool RDBGSocketStream::putU64(uint64_t v) { return writeAll(&v, 8); }
bool RDBGSocketStream::getU64(uint64_t& v) { return readAll(&v, 8); }

// ---- strings and environment blocks

bool RDBGSocketStream::streamOut_String(const char* s) {
    // A null text travels as an empty one, so the reader cannot tell the two apart and gets "".
    if (!s) s = "";
    // The length counts the terminator: "abc" goes out as the word 4 and then four bytes, eight in
    // all.
    size_t len = std::strlen(s) + 1;
    return putU32(uint32_t(len)) && writeAll(s, int(len));
}

// Answers text that lies in the pool, or null on failure. Null does not stand for an empty text,
// which arrives as a length of 1 and a single zero byte.
char* RDBGSocketStream::streamIn_String(StringPool& pool) {
    uint32_t len;
    if (!getU32(len)) return nullptr;
    // A length of 0 would make the terminator check below look at the byte before the block.
    if (!DBK_CHECK(len > 0, "len>0")) return nullptr;
    // The length comes from the peer, so it is bounded before any memory is taken for it.
    if (!DBK_CHECK(len <= maxStringBytes, "len <= maxStringBytes")) return nullptr;
    auto* s = static_cast<char*>(pool.addMem(len));
    if (!s || !readAll(s, int(len))) return nullptr;
    // Whoever uses the text looks for its end: one that lacks it stays out.
    if (!DBK_CHECK(s[len - 1] == 0, "s[len-1] == 0")) return nullptr;
    return s;
}

// The caller's pointer is replaced only after the whole text has been read and checked; on failure
// it keeps its old value.
bool RDBGSocketStream::getString(char*& s, StringPool& pool) {
    char* t = streamIn_String(pool);
    if (!t) return false;
    s = t;
    return true;
}

// Needed beside the overload above because a reference to a `char*` cannot bind to a pointer to
// const text.
bool RDBGSocketStream::getString(LPCSTR& s, StringPool& pool) {
    char* t = streamIn_String(pool);
    if (!t) return false;
    s = t;
    return true;
}

// Sends the number of variables, the length of the run in 16-bit characters, and the run itself. A
// block without a run goes out as a single zero character.
bool RDBGSocketStream::streamOut_DbkEnvBlock(const DbkEnvBlock* block) {
    if (!block) {
        dbkAssertFct("buf", __FILE__, __LINE__);
        return false;
    }
    static const DbkEnvChar emptyRun[1] = {0};
    const DbkEnvChar* vec = block->varVec ? block->varVec : emptyRun;
    // Strings each with their terminator, then the terminator of the run.
    uint32_t count = 0;
    // Each outer turn counts one string and its terminator. For "A=1" and "B=2" the count goes to
    // 4, then 8, and the last step makes it 9, so 18 bytes follow the two words.
    while (vec[count] != 0) {
        while (vec[count] != 0) ++count;
        ++count;
    }
    ++count;
    return putU32(uint32_t(block->nVars)) && putU32(count) && writeAll(vec, int(count * 2));
}

bool RDBGSocketStream::streamIn_DbkEnvBlock(DbkEnvBlock* block, StringPool& pool) {
    if (!block) {
        dbkAssertFct("buf", __FILE__, __LINE__);
        return false;
    }
    uint32_t nVars, nW;
    if (!getU32(nVars) || !getU32(nW)) return false;
    block->nVars = int32_t(nVars);
    // One character is the shortest run, the lone zero that the sender uses for an empty block.
    // With none, the terminator check below would index before the start.
    if (!DBK_CHECK(nW != 0, "nW")) return false;
    // nW comes from the peer and is bounded before it is doubled into a byte count and before
    // memory is taken.
    if (!DBK_CHECK(nW <= maxEnvChars, "nW <= maxEnvChars")) return false;
    auto* vec = static_cast<DbkEnvChar*>(pool.addMem(size_t(nW) * 2));
    if (!vec || !readAll(vec, int(nW * 2))) return false;
    // The process starter walks the run to its double terminator: it must lie inside the block.
    if (!DBK_CHECK(vec[nW - 1] == 0 && (nW == 1 || vec[nW - 2] == 0), "envBlockTerminated")) return false;
    // The block gets its run only once the terminators have been checked; after a failure varVec
    // is as the caller left it.
    block->varVec = vec;
    return true;
}

// ---- record arrays

bool RDBGSocketStream::arrayFits(int32_t nMax, int32_t nCopied) {
    // nMax is the room in the array and nCopied the number of entries in use. With nMax 10, counts
    // 0 to 10 pass, while 11 and -1 are refused, so the loops of the callers stay inside their
    // arrays.
    return DBK_CHECK(nCopied >= 0 && nCopied <= nMax, "nCopied <= nMax");
}

// Neither count is written here: the reader must be given nMax and nCopied by its caller, with the
// same nCopied, or the two ends lose step.
bool RDBGSocketStream::streamOut_DbkOsProcInfo(int32_t nMax, int32_t nCopied, const DbkOsProcInfo* a) {
    // With no room for entries nothing is sent, and nCopied is not looked at: 0 and 7 still answer
    // true. The other array writers begin the same way.
    if (nMax == 0) return true;
    if (!arrayFits(nMax, nCopied)) return false;
    for (int32_t i = 0; i < nCopied; ++i)
        if (!streamOut_String(a[i].exePath) || !putU32(a[i].osPid) || !putU32(a[i].procTy)) return false;
    return true;
}

// Entries are filled in place, so after a failure the ones before the failing entry already hold
// new values. The paths point into the pool.
bool RDBGSocketStream::streamIn_DbkOsProcInfo(int32_t nMax, int32_t nCopied, DbkOsProcInfo* a, StringPool& pool) {
    if (!arrayFits(nMax, nCopied)) return false;
    for (int32_t i = 0; i < nCopied; ++i)
        if (!getString(a[i].exePath, pool) || !getWord(a[i].osPid) || !getWord(a[i].procTy)) return false;
    return true;
}

// Each entry is a counted name, a 16-byte address and two words. For the name "f" that makes 4 + 2
// + 16 + 4 + 4 = 30 bytes.
bool RDBGSocketStream::streamOut_DbkFuncEntry(int32_t nMax, int32_t nCopied, const DbkFuncEntry* a) {
    if (nMax == 0) return true;
    if (!arrayFits(nMax, nCopied)) return false;
    for (int32_t i = 0; i < nCopied; ++i)
        if (!streamOut_String(a[i].name) || !putAddr(a[i].addr) || !putU32(a[i].size) || !putU32(a[i].flags))
            return false;
    return true;
}

bool RDBGSocketStream::streamIn_DbkFuncEntry(int32_t nMax, int32_t nCopied, DbkFuncEntry* a, StringPool& pool) {
    if (!arrayFits(nMax, nCopied)) return false;
    for (int32_t i = 0; i < nCopied; ++i)
        if (!getString(a[i].name, pool) || !getAddr(a[i].addr) || !getWord(a[i].size) || !getWord(a[i].flags))
            return false;
    return true;
}

// The indexes are signed and travel as their bit patterns: -1 goes out as 0xFFFFFFFF.
bool RDBGSocketStream::streamOut_DbkCompUnit(int32_t nMax, int32_t nCopied, const DbkCompUnit* a) {
    if (nMax == 0) return true;
    if (!arrayFits(nMax, nCopied)) return false;
    for (int32_t i = 0; i < nCopied; ++i)
        if (!streamOut_String(a[i].compUnitName) || !putU32(uint32_t(a[i].compUnitIndex)) ||
            !putU32(uint32_t(a[i].indexOfFirstSourceFile)) || !putU32(uint32_t(a[i].indexOfLastSourceFile)))
            return false;
    return true;
}

bool RDBGSocketStream::streamIn_DbkCompUnit(int32_t nMax, int32_t nCopied, DbkCompUnit* a, StringPool& pool) {
    if (!arrayFits(nMax, nCopied)) return false;
    for (int32_t i = 0; i < nCopied; ++i)
        if (!getString(a[i].compUnitName, pool) || !getWord(a[i].compUnitIndex) ||
            !getWord(a[i].indexOfFirstSourceFile) || !getWord(a[i].indexOfLastSourceFile))
            return false;
    return true;
}

// The three words follow the name in index order and are passed through without being looked at.
bool RDBGSocketStream::streamOut_DbkCompUnitEntry(int32_t nMax, int32_t nCopied, const DbkCompUnitEntry* a) {
    if (nMax == 0) return true;
    if (!arrayFits(nMax, nCopied)) return false;
    for (int32_t i = 0; i < nCopied; ++i)
        if (!streamOut_String(a[i].name) || !putU32(a[i].words[0]) || !putU32(a[i].words[1]) || !putU32(a[i].words[2]))
            return false;
    return true;
}

bool RDBGSocketStream::streamIn_DbkCompUnitEntry(int32_t nMax, int32_t nCopied, DbkCompUnitEntry* a, StringPool& pool) {
    if (!arrayFits(nMax, nCopied)) return false;
    for (int32_t i = 0; i < nCopied; ++i)
        if (!getString(a[i].name, pool) || !getWord(a[i].words[0]) || !getWord(a[i].words[1]) ||
            !getWord(a[i].words[2]))
            return false;
    return true;
}

// Words already lie in memory as the wire wants them, so the array goes out in one write: five
// words make 20 bytes.
bool RDBGSocketStream::streamOut_Words(int32_t nMax, int32_t nCopied, const uint32_t* words) {
    if (nMax == 0) return true;
    if (!arrayFits(nMax, nCopied)) return false;
    return writeAll(words, nCopied * 4);
}

// arrayFits comes first because it keeps the byte count from going negative or past the caller's
// array.
bool RDBGSocketStream::streamIn_Words(int32_t nMax, int32_t nCopied, uint32_t* words) {
    if (!arrayFits(nMax, nCopied)) return false;
    return readAll(words, nCopied * 4);
}

namespace {

// Reads the address as its wmcil form, so both callers check the form before they trace. Null
// texts are replaced because %s needs a valid pointer.
void traceScopeItem(const char* who, const DbkScopeItemInfo& it) {
    if (!dbkDebugEnabled) return;
    char addr[64];
    Formatter f(addr, sizeof addr);
    f.format("%u:%u:%u", it.addr.u.wmcil.modId, it.addr.u.wmcil.funcTok, it.addr.u.wmcil.off);
    dbkOds("%s num %d type %d name %s value %s type %s addr %s scope %d token 0x%x", who, int(it.itemNum),
           int(it.itemType), it.name ? it.name : "", it.value ? it.value : "", it.typeName ? it.typeName : "", addr,
           int(uintptr_t(it.scope)), it.token);
}

}  // namespace

// A scope is a handle of this process and means nothing to the other side, so an id from scopeMap
// travels in its place.
bool RDBGSocketStream::streamOut_DbkScopeItemInfo(int32_t nMax, int32_t nCopied, const DbkScopeItemInfo* items,
                                                  RDbgScopeMap& scopeMap) {
    if (nMax == 0) return true;
    if (!arrayFits(nMax, nCopied)) return false;
    for (int32_t i = 0; i < nCopied; ++i) {
        const DbkScopeItemInfo& it = items[i];
        // Checked before any byte of this item is written, though the items before it have already
        // gone out.
        if (!DBK_CHECK(it.addr.form == DAF_WMCIL, "addr.form == DAF_WMCIL")) return false;
        traceScopeItem("streamOut_DbkScopeItemInfo()", it);
        // Id 0 stands for an item without a scope; the map is asked only about real ones.
        uint32_t scopeId = it.scope ? scopeMap.add(it.scope) : 0;
        if (!putU32(it.itemNum) || !putU32(it.itemType) || !streamOut_String(it.name) || !streamOut_String(it.value) ||
            !streamOut_String(it.typeName) || !putAddr(it.addr) || !putU32(scopeId) || !putU32(it.token))
            return false;
    }
    return true;
}

bool RDBGSocketStream::streamIn_DbkScopeItemInfo(int32_t nMax, int32_t nCopied, DbkScopeItemInfo* items,
                                                 StringPool& pool) {
    if (!arrayFits(nMax, nCopied)) return false;
    for (int32_t i = 0; i < nCopied; ++i) {
        DbkScopeItemInfo& it = items[i];
        uint32_t scopeId = 0;
        if (!getWord(it.itemNum) || !getWord(it.itemType) || !getString(it.name, pool) || !getString(it.value, pool) ||
            !getString(it.typeName, pool) || !getAddr(it.addr) || !getWord(scopeId) || !getWord(it.token))
            return false;
        // The server's id stands for the scope on this side, as the other scope handles do.
        it.scope = DbkScope(uintptr_t(scopeId));
        // The form arrives as part of the address, so it can be checked only after the item has
        // been read. The trace waits for this check.
        if (!DBK_CHECK(it.addr.form == DAF_WMCIL, "addr.form == DAF_WMCIL")) return false;
        traceScopeItem("streamIn_DbkScopeItemInfo()", it);
    }
    return true;
}

// ---- options

namespace {

// What follows the option code on the wire. Reader and writer both go through optionShape, so they
// agree on the layout.
enum class OptionShape { nothing, word, ranges, evaluator, text, refused };

OptionShape optionShape(uint32_t code) {
    switch (code) {
        case DbkOpt_NONE: return OptionShape::nothing;
        case DbkProcOpt_STOP_ON_1STCHANCE_EXCPT: return OptionShape::ranges;
        case DbkProcOpt_EVALUATOR_OPTION: return OptionShape::evaluator;
        case DbkProcOpt_DISASM_HEX_CONST_OPTION: return OptionShape::text;
        case DbkOpt_JAVA_VM_PARAMS:
        case DbkOpt_JAVA_LAUNCHER_PATH:
        case DbkProcOpt_CORBARPC_ATTACH:
        case DbkOpt_JAVA_VM_IGNOREDPACKAGES: return OptionShape::refused;
        // Codes up to this bound that have no case above carry one word. A new option with a
        // different payload needs its own case, and one beyond the bound is refused until the
        // bound moves.
        default: return code <= DbkProcOpt_QUALIFY_METHODS ? OptionShape::word : OptionShape::refused;
    }
}

}  // namespace

// Both refusals come before the code is written, so a rejected option leaves the stream in step
// and the connection usable.
bool RDBGSocketStream::streamOut_DbkOption(const DbkOption* o) {
    const DbkOptionSetting& s = o->optionSetting;
    OptionShape shape = optionShape(o->optionCode);
    if (shape == OptionShape::refused) {
        // A caller's code, not this end's fault: the request is refused before it leaves.
        if (dbkDebugEnabled) dbkOds("streamOut_DbkOption - invalid option 0x%x", unsigned(o->optionCode));
        return false;
    }
    if (shape == OptionShape::evaluator && s.evaluatorOpt.kind != EOK_SEARCH_PATH &&
        s.evaluatorOpt.kind != EOK_SRC_PATH) {
        if (dbkDebugEnabled) dbkOds("streamOut_DbkOption - invalid evaluator option kind %d", int(s.evaluatorOpt.kind));
        return false;
    }
    if (!putU32(o->optionCode)) return false;
    switch (shape) {
        case OptionShape::nothing: return true;
        // One-word options share this member of the setting, whichever option the code names.
        case OptionShape::word: return putU32(uint32_t(s.monitorSpawnedProcs.onOff));
        case OptionShape::ranges: {
            // nRangesSet is sent along, but nRanges alone says how many pairs follow. Two ranges
            // make seven words with the option code: code, nRangesSet, 2 and four bounds.
            const auto& r = s.stopOn1stChanceExcpt;
            if (!putU32(uint32_t(r.nRangesSet)) || !putU32(uint32_t(r.nRanges))) return false;
            for (int32_t i = 0; i < r.nRanges; ++i)
                if (!putU32(r.ranges[i].lowVal) || !putU32(r.ranges[i].highVal)) return false;
            return true;
        }
        case OptionShape::evaluator: return putU32(s.evaluatorOpt.kind) && streamOut_String(s.evaluatorOpt.searchPath);
        case OptionShape::text: return streamOut_String(s.disasmHexConstOption_t.formatSpecifier);
        case OptionShape::refused: break;
    }
    return false;
}

bool RDBGSocketStream::streamIn_DbkOption(DbkOption* o, StringPool& pool) {
    // The struct size does not travel; it is set to this side's own layout.
    o->dbkOptionStructSize = int32_t(sizeof(DbkOption));
    uint32_t code;
    if (!getU32(code)) return false;
    o->optionCode = DbkOption_t(code);
    DbkOptionSetting& s = o->optionSetting;
    switch (optionShape(code)) {
        case OptionShape::nothing: return true;
        case OptionShape::word: return getWord(s.monitorSpawnedProcs.onOff);
        case OptionShape::ranges: {
            auto& r = s.stopOn1stChanceExcpt;
            uint32_t nSet, n;
            if (!getU32(nSet) || !getU32(n)) return false;
            // n comes from the peer and sizes the allocation below, so it is bounded first.
            if (!DBK_CHECK(n <= maxExcptRanges, "nRanges <= maxExcptRanges")) return false;
            r.nRangesSet = int32_t(nSet);
            r.nRanges = int32_t(n);
            // Cleared first, so that an empty list or a failure further down does not leave an
            // older pointer beside the new count.
            r.ranges = nullptr;
            if (n == 0) return true;
            auto* ranges = static_cast<DbkExcptRange_t*>(pool.addMem(n * sizeof(DbkExcptRange_t)));
            if (!ranges) return false;
            for (uint32_t i = 0; i < n; ++i)
                if (!getU32(ranges[i].lowVal) || !getU32(ranges[i].highVal)) return false;
            // Attached after the last pair has arrived, so the option does not point at a
            // half-read array.
            r.ranges = ranges;
            return true;
        }
        case OptionShape::evaluator: {
            uint32_t kind;
            if (!getU32(kind)) return false;
            s.evaluatorOpt.kind = EvaluatorOptionKind_t(kind);
            // The text that follows is defined for these two kinds alone, so another kind ends the
            // read.
            if (kind != EOK_SEARCH_PATH && kind != EOK_SRC_PATH) {
                dbkAssertFct("!\"streamIn_DbkOption - invalid evaluator opt kind\"", __FILE__, __LINE__);
                return false;
            }
            return getString(s.evaluatorOpt.searchPath, pool);
        }
        case OptionShape::text: return getString(s.disasmHexConstOption_t.formatSpecifier, pool);
        case OptionShape::refused: break;
    }
    // Reached for refused codes. How many bytes would follow such a code is not known here, so it
    // cannot be skipped and the read fails.
    if (dbkDebugEnabled) dbkOds("streamIn_DbkOption - invalid option 0x%x", code);
    dbkAssertFct("!\"streamIn_DbkOption - invalid option\"", __FILE__, __LINE__);
    return false;
}

// ---- event-log records

namespace {

// What follows the three common words of a log record; `header` means that nothing does.
enum class LogShape { header, text, procStartExit, modLoad, wmSent, refused };

LogShape logShape(uint32_t evTy) {
    switch (evTy) {
        case DbkEv_ODS:
        case DbkEv_MOD_UNLOAD:
        case DbkEv_SYSTEM_OUTPUT:
        case DbkEv_SYSTEM_ERROR: return LogShape::text;
        case DbkEv_PROC_START:
        case DbkEv_PROC_EXIT: return LogShape::procStartExit;
        case DbkEv_MOD_LOAD: return LogShape::modLoad;
        case DbkEv_WM_SENT: return LogShape::wmSent;
        case DbkEv_OLE_CROSSPROC_CLIENT_START:
        case DbkEv_ORB: return LogShape::refused;
        // Unlike unknown options, event types without a case are accepted, as bare headers. A new
        // event that carries data therefore needs a case here, or its data is silently left out.
        default: return LogShape::header;
    }
}

}  // namespace

bool RDBGSocketStream::streamOut_LogEvent(const DbkLogEvent* ev) {
    LogShape shape = logShape(ev->evTy);
    // Refused before the first word goes out, so the stream stays in step.
    if (shape == LogShape::refused) {
        dbkAssertFct("!\"streamOut_LogEvent - unsupported event type\"", __FILE__, __LINE__);
        return false;
    }
    if (!putU32(ev->evTy) || !putU32(ev->evNum) || !putU32(ev->tId)) return false;
    switch (shape) {
        // With the 12 bytes of common words a text record is 1036 bytes, a process record 1040 and
        // a module record 1056, the last with a flag and a 16-byte address.
        case LogShape::text: return writeAll(ev->data.raw, logTextSize);
        // Start and exit events share one layout and both go through the procStart member.
        case LogShape::procStartExit:
            return writeAll(ev->data.procStart.exePath, logTextSize) &&
                   putU32(uint32_t(ev->data.procStart.primaryThreadId));
        case LogShape::modLoad:
            return writeAll(ev->data.modLoad.modName, logTextSize) && putU32(uint32_t(ev->data.modLoad.hasDbgInfo)) &&
                   putAddr(ev->data.modLoad.baseAddress);
        case LogShape::wmSent: {
            // Five words, so a message record takes 32 bytes with its header. The window handle
            // and both parameters are cut to their low 32 bits.
            const WmEv_t& w = ev->data.wmEv;
            return putU32(uint32_t(w.isSent)) && putU32(uint32_t(reinterpret_cast<uintptr_t>(w.hWnd))) &&
                   putU32(uint32_t(w.msgNum)) && putU32(uint32_t(w.wParam)) && putU32(uint32_t(w.lParam));
        }
        default: return true;
    }
}

bool RDBGSocketStream::streamIn_LogEvent(DbkLogEvent* ev) {
    // Like the option's size, this is filled in locally and is not read from the wire.
    ev->structSize = DBK_LOG_EVENT_SIZE;
    uint32_t evTy;
    if (!getU32(evTy) || !getWord(ev->evNum) || !getWord(ev->tId)) return false;
    ev->evTy = DbkEvTy_t(evTy);
    switch (logShape(evTy)) {
        case LogShape::text:
            if (!readAll(ev->data.raw, logTextSize)) return false;
            // The text is used as a C string: it ends inside its field whatever the peer sent.
            ev->data.raw[logTextSize - 1] = 0;
            return true;
        case LogShape::procStartExit:
            if (!readAll(ev->data.procStart.exePath, logTextSize)) return false;
            // Terminated here for the same reason as the plain text above: the peer may have
            // filled all 1024 bytes.
            ev->data.procStart.exePath[logTextSize - 1] = 0;
            return getWord(ev->data.procStart.primaryThreadId);
        case LogShape::modLoad:
            if (!readAll(ev->data.modLoad.modName, logTextSize)) return false;
            ev->data.modLoad.modName[logTextSize - 1] = 0;
            return getWord(ev->data.modLoad.hasDbgInfo) && getAddr(ev->data.modLoad.baseAddress);
        case LogShape::wmSent: {
            WmEv_t& w = ev->data.wmEv;
            uint32_t hWnd, wParam, lParam;
            if (!getWord(w.isSent) || !getU32(hWnd) || !getWord(w.msgNum) || !getU32(wParam) || !getU32(lParam))
                return false;
            // The handle is widened with zeros, whereas lParam below is taken as signed:
            // 0xFFFFFFFF arrives as -1 there.
            w.hWnd = reinterpret_cast<DbkHWND>(uintptr_t(hWnd));
            w.wParam = wParam;
            w.lParam = int32_t(lParam);
            return true;
        }
        case LogShape::refused:
            dbkAssertFct("!\"streamIn_LogEvent - unsupported event type\"", __FILE__, __LINE__);
            return false;
        case LogShape::header: break;
    }
    return true;
}

// ---- thread OS information

namespace {

void traceExcept(const char* head, uint32_t base, uint32_t handle, const DbkExceptDebugInfo32& x) {
    if (!dbkDebugEnabled) return;
    const DbkExceptionRecord32& r = x.ExceptionRecord;
    dbkOds(
        "%s threadOsInfo base 0x%x handle 0x%x code 0x%x flags 0x%x record 0x%x addr 0x%x numParm 0x%x "
        "firstChance 0x%x",
        head, base, handle, r.ExceptionCode, r.ExceptionFlags, r.ExceptionRecord, r.ExceptionAddress,
        r.NumberParameters, x.dwFirstChance);
    // Prints the whole parameter array, whatever NumberParameters says, since the block travels
    // whole as well.
    for (int i = 0; i < 15; ++i) dbkOds("parm[%d] 0x%x", i, r.ExceptionInformation[i]);
}

}  // namespace

// Type and thread id go out for any thread type; one that is neither WIN32 nor WIN64 ends after
// these two words.
bool RDBGSocketStream::streamOut_threadOsInfo(const DbkThreadOsInfo* info) {
    if (!putU32(info->threadTy) || !putU32(info->threadId)) return false;
    if (info->threadTy == ThreadOsInfoTy_WIN32) {
        const DbkThreadOsInfoWin32& w = info->os.win32;
        static const DbkExceptDebugInfo32 noException = {};
        // A thread without exception data sends a zeroed block, which keeps the record at a fixed
        // 100 bytes: 8 for type and id, 8 for handle and base, 84 for the block. The reader then
        // gets a pointer to zeros and not null.
        const DbkExceptDebugInfo32& x = w.threadExceptInfo ? *w.threadExceptInfo : noException;
        uint32_t handle = uint32_t(reinterpret_cast<uintptr_t>(w.threadHandle));
        traceExcept("streamout", w.threadInfoBase, handle, x);
        return putU32(handle) && putU32(w.threadInfoBase) && writeAll(&x, excptBlockSize);
    }
    if (info->threadTy == ThreadOsInfoTy_WIN64) {
        const DbkThreadOsInfoWin64& w = info->os.win64;
        if (!putU64(w.threadHandle) || !putU64(w.stackStart) || !putU64(w.stackEnd) || !putU32(w.exceptionCode) ||
            !putAddr(w.exceptionAddress) || !putU32(w.numberParameters))
            return false;
        // The whole array is sent, not just the first numberParameters values, so the reader needs
        // no count to find the end.
        for (uint64_t v : w.exceptionInformation)
            if (!putU64(v)) return false;
    }
    return true;
}

bool RDBGSocketStream::streamIn_threadOsInfo(DbkThreadOsInfo* info, StringPool& pool) {
    // Cleared first because a type without a branch below fills in nothing more, and its OS part
    // must then read as zeros.
    std::memset(static_cast<void*>(info), 0, sizeof *info);
    uint32_t ty;
    if (!getU32(ty) || !getWord(info->threadId)) return false;
    info->threadTy = ThreadOsInfoTy_t(ty);
    if (ty == ThreadOsInfoTy_WIN32) {
        DbkThreadOsInfoWin32& w = info->os.win32;
        uint32_t handle;
        if (!getU32(handle) || !getWord(w.threadInfoBase)) return false;
        w.threadHandle = reinterpret_cast<void*>(uintptr_t(handle));
        // The record holds only a pointer to the exception block, so the block is placed in the
        // pool, where it outlasts this call.
        auto* dbgInfoPtr = static_cast<DbkExceptDebugInfo32*>(pool.addMem(excptBlockSize));
        if (!DBK_CHECK(dbgInfoPtr, "dbgInfoPtr")) return false;
        if (!readAll(dbgInfoPtr, excptBlockSize)) return false;
        // Set after the block has been read in full; after a failed read it is still null from the
        // clearing above.
        w.threadExceptInfo = dbgInfoPtr;
        traceExcept("streamin", w.threadInfoBase, handle, *dbgInfoPtr);
        return true;
    }
    if (ty == ThreadOsInfoTy_WIN64) {
        DbkThreadOsInfoWin64& w = info->os.win64;
        if (!getU64(w.threadHandle) || !getU64(w.stackStart) || !getU64(w.stackEnd) || !getU32(w.exceptionCode) ||
            !getAddr(w.exceptionAddress) || !getU32(w.numberParameters))
            return false;
        for (uint64_t& v : w.exceptionInformation)
            if (!getU64(v)) return false;
    }
    return true;
}

// ---- breakpoint occurrences

bool RDBGSocketStream::streamOut_DbkXEvInfo(const DbkXEvInfo_t* info) {
    // The && chain fixes the order of the fields on the wire and stops at the first failed write.
    // The reader below must name them in the same order.
    return putU32(info->evType) && putU32(info->evLang) && putAddr(info->evAddr) && putAddr(info->evObject) &&
           streamOut_String(info->evTypeName);
}

bool RDBGSocketStream::streamIn_DbkXEvInfo(DbkXEvInfo_t* info, StringPool& pool) {
    return getWord(info->evType) && getWord(info->evLang) && getAddr(info->evAddr) && getAddr(info->evObject) &&
           getString(info->evTypeName, pool);
}

// ---- error and completion records

bool RDBGSocketStream::streamOut_DbkErrInfo(const DbkErrInfo* e, RDbgObjMgr* objMgr) {
    const auto& u = e->errInfo;
    RDbgObj* rsInsp = nullptr;
    // This first switch only checks, so that an unknown type or an unregistered inspect object is
    // refused before any byte is written. The second one writes the payload. A new info type needs
    // a case in both, and one in the reader.
    switch (e->errInfoTy) {
        case DbkErrInfoTy_NONE:
        case DbkErrInfoTy_OS_ERR:
        case DbkErrInfoTy_EVAL_RESULT:
        case DbkErrInfoTy_MODIFY_RESULT:
        case DbkErrInfoTy_EVAL_CONDITION_RESULT:
        case DbkErrInfoTy_INSPECT_MEMBER_RESULT:
        case DbkErrInfoTy_INSPECT_PROPERTY_RESULT:
        case DbkErrInfoTy_INSPECT_CHANGE_PROPERTY_RESULT:
        case DbkErrInfoTy_INSPECT_CHANGE_VALUE_RESULT: break;
        case DbkErrInfoTy_INSPECT_RESULT:
            // The interface pointer has no meaning on the other side; the object found for it here
            // supplies the server id that travels.
            rsInsp = objMgr ? objMgr->findObjByIntf(u.inspectResultInfo.insp) : nullptr;
            if (!DBK_CHECK(rsInsp, "rsInsp")) return false;
            break;
        default:
            if (dbkDebugEnabled) dbkOds("streamOut_DbkErrInfo - invalid info type %d", int(e->errInfoTy));
            dbkAssertFct("!\"streamOut_DbkErrInfo - invalid info type\"", __FILE__, __LINE__);
            return false;
    }
    // These four words begin each error record. For a type without a payload they are the whole of
    // it, 16 bytes.
    if (!putU32(e->errVal) || !putU32(e->errCode) || !putU32(e->errInfoTy) || !putU32(uint32_t(e->errNum)))
        return false;
    switch (e->errInfoTy) {
        case DbkErrInfoTy_OS_ERR: return putU32(uint32_t(u.osErrInfo.osErrNum));
        case DbkErrInfoTy_INSPECT_CHANGE_PROPERTY_RESULT:
            return putU32(uint32_t(u.inspectChangePropertyInfo.returnCode));
        case DbkErrInfoTy_INSPECT_CHANGE_VALUE_RESULT: return putU32(uint32_t(u.inspectChangeValueInfo.returnCode));
        case DbkErrInfoTy_EVAL_RESULT: {
            const auto& r = u.evalResultInfo;
            return putU32(uint32_t(r.returnCode)) && streamOut_String(r.exprStr) && streamOut_String(r.resultStr) &&
                   putU32(uint32_t(r.canModify)) && putAddr(r.address) && putU32(uint32_t(r.resultSize));
        }
        case DbkErrInfoTy_MODIFY_RESULT: {
            const auto& r = u.modifyResultInfo;
            return putU32(uint32_t(r.returnCode)) && streamOut_String(r.exprStr) && streamOut_String(r.resultStr);
        }
        case DbkErrInfoTy_EVAL_CONDITION_RESULT: {
            const auto& r = u.evalConditionResultInfo;
            return putU32(uint32_t(r.returnCode)) && streamOut_String(r.exprStr) && streamOut_String(r.errStr);
        }
        // rsInsp cannot be null here: the first switch has returned for an inspect result without
        // an object.
        case DbkErrInfoTy_INSPECT_RESULT: return putU32(rsInsp->getSrvId());
        case DbkErrInfoTy_INSPECT_MEMBER_RESULT: {
            const auto& r = u.inspectGetMemberInfo;
            return putU32(uint32_t(r.memberRC)) && putU32(uint32_t(r.memberIndex)) && streamOut_String(r.memberName) &&
                   streamOut_String(r.memberType) && streamOut_String(r.memberValue) && putAddr(r.memberAddr) &&
                   putU32(r.memberFlags);
        }
        case DbkErrInfoTy_INSPECT_PROPERTY_RESULT: {
            const auto& r = u.inspectGetPropertyInfo;
            // Close to the member result above but without an address; reading one as the other
            // would lose step by 16 bytes.
            return putU32(uint32_t(r.memberRC)) && putU32(uint32_t(r.memberIndex)) && streamOut_String(r.memberName) &&
                   streamOut_String(r.memberType) && streamOut_String(r.memberValue) && putU32(r.memberFlags);
        }
        default: return true;
    }
}

bool RDBGSocketStream::streamIn_DbkErrInfo(DbkErrInfo* e, RDbgObjMgr* objMgr, StringPool& pool) {
    e->dbkErrInfoStructSize = DBK_ERR_INFO_SIZE;
    // The info type has to be read before the switch, as it alone tells which payload follows.
    if (!getWord(e->errVal) || !getWord(e->errCode) || !getWord(e->errInfoTy) || !getWord(e->errNum)) return false;
    auto& u = e->errInfo;
    switch (e->errInfoTy) {
        case DbkErrInfoTy_NONE: return true;
        case DbkErrInfoTy_OS_ERR: return getWord(u.osErrInfo.osErrNum);
        case DbkErrInfoTy_INSPECT_CHANGE_PROPERTY_RESULT: return getWord(u.inspectChangePropertyInfo.returnCode);
        case DbkErrInfoTy_INSPECT_CHANGE_VALUE_RESULT: return getWord(u.inspectChangeValueInfo.returnCode);
        case DbkErrInfoTy_EVAL_RESULT: {
            auto& r = u.evalResultInfo;
            r.typeStr = nullptr;  // the type text does not travel
            // The texts point into the pool, so the record must not be used after the pool's
            // memory is gone.
            return getWord(r.returnCode) && getString(r.exprStr, pool) && getString(r.resultStr, pool) &&
                   getWord(r.canModify) && getAddr(r.address) && getWord(r.resultSize);
        }
        case DbkErrInfoTy_MODIFY_RESULT: {
            auto& r = u.modifyResultInfo;
            return getWord(r.returnCode) && getString(r.exprStr, pool) && getString(r.resultStr, pool);
        }
        case DbkErrInfoTy_EVAL_CONDITION_RESULT: {
            auto& r = u.evalConditionResultInfo;
            return getWord(r.returnCode) && getString(r.exprStr, pool) && getString(r.errStr, pool);
        }
        case DbkErrInfoTy_INSPECT_RESULT: {
            uint32_t id;
            if (!getU32(id)) return false;
            // The reverse of the writer's lookup: the id is turned back into this side's object.
            // It must already be known to objMgr; an unknown id, or no manager, fails the read.
            RDbgObj* insp = objMgr ? objMgr->findObj(id) : nullptr;
            if (!DBK_CHECK(insp, "insp")) return false;
            u.inspectResultInfo.insp = static_cast<IDbkInspect*>(insp->getApi());
            return true;
        }
        case DbkErrInfoTy_INSPECT_MEMBER_RESULT: {
            auto& r = u.inspectGetMemberInfo;
            return getWord(r.memberRC) && getWord(r.memberIndex) && getString(r.memberName, pool) &&
                   getString(r.memberType, pool) && getString(r.memberValue, pool) && getAddr(r.memberAddr) &&
                   getWord(r.memberFlags);
        }
        case DbkErrInfoTy_INSPECT_PROPERTY_RESULT: {
            auto& r = u.inspectGetPropertyInfo;
            return getWord(r.memberRC) && getWord(r.memberIndex) && getString(r.memberName, pool) &&
                   getString(r.memberType, pool) && getString(r.memberValue, pool) && getWord(r.memberFlags);
        }
        // The length of an unknown payload cannot be told, so the read fails after the four common
        // words.
        default: dbkAssertFct("!\"streamIn_DbkErrInfo - invalid info type\"", __FILE__, __LINE__); return false;
    }
}

// ---- register state

namespace {

// Bytes of register data for a CPU type, or 0 for a type that is not supported. Both directions
// take the length from here, so it is not sent.
int regBlockSize(uint32_t cpuTy) {
    switch (cpuTy) {
        case DbkCpu_IA32: return int(sizeof(regs32));        // 176
        case DbkCpu_AMD64: return int(sizeof(regs64));       // 676
        case DbkCpu_WMC: return int(sizeof(WMCVMRegState));  // 52
        default: return 0;
    }
}

}  // namespace

bool RDBGSocketStream::streamOut_RegState(const RegState* regs) {
    int n = regBlockSize(regs->cpuTy);
    if (n == 0) {
        dbkAssertFct("!\"RDBGSocketStream::streamOut_RegState\"", __FILE__, __LINE__);
        return false;
    }
    // The block starts at r32 whichever CPU it is for, and n decides how much goes out. With the
    // type word that makes 180, 680 or 56 bytes.
    return putU32(regs->cpuTy) && writeAll(&regs->r32, n);
}

bool RDBGSocketStream::streamIn_RegState(RegState* regs) {
    uint32_t cpuTy;
    if (!getU32(cpuTy)) return false;
    regs->cpuTy = DbkCpuTy_t(cpuTy);
    // The peer chooses only the type; the number of bytes read into regs comes from this side's
    // own struct sizes.
    int n = regBlockSize(cpuTy);
    // An unknown type fails before any register data is read, though cpuTy has already been
    // stored.
    if (n == 0) {
        dbkAssertFct("!\"RDBGSocketStream::streamIn_RegState\"", __FILE__, __LINE__);
        return false;
    }
    if (cpuTy == DbkCpu_AMD64 && dbkDebugEnabled)
        dbkOds("XYZ read %d %d %d", int(sizeof(regs64)), int(sizeof(DbkFloatSave)), int(sizeof(uint32_t)));
    return readAll(&regs->r32, n);
}
