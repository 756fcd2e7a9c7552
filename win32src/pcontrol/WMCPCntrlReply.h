// The process-control replies: the common head (code, rc, two values) and one class per payload
// shape, each describing its payload once for both writing (server) and reading (client).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "DbkRetVal.h"
#include "PCntrlCodes.h"
#include "WMCPCntrlEndPoint.h"

class WMCPCntrlReply {
public:
    explicit WMCPCntrlReply(uint32_t c) : code(c) {}
    virtual ~WMCPCntrlReply() = default;

    bool put(WMCPCntrlEndPoint& ep);
    // The empty reply object of a code (its code set, rc 0, vectors empty); none for codes that
    // are never answered.
    static WMCPCntrlReply* create(uint32_t code);
    // Reads rc, the two values and the payload of a reply whose code was read.
    bool readRest(WMCPCntrlEndPoint& ep);

    // The payload follows whatever rc says.
    virtual bool alwaysPayload() const { return false; }
    virtual bool putPayload(PcOut&) { return true; }
    virtual bool readPayload(PcIn&) { return true; }

    uint32_t code;
    DbkRetVal rc;
    uint32_t val1 = 0;
    uint32_t val2 = 0;
    StringPool* callerPool = nullptr;  // where the payload's strings live, when the caller chose
};

#define PCNTRL_PAYLOAD                                        \
    bool putPayload(PcOut& s) override { return payload(s); } \
    bool readPayload(PcIn& s) override { return payload(s); } \
    template <class IO>                                       \
    bool payload(IO& s)

// u32 n, then when n is not 0 a block of n bytes.
template <class IO>
bool pcCountedBlock(IO& s, PcBlock& b) {
    int32_t n = b.size;
    if (!s.i32(n)) return false;
    if (n == 0) {
        b = PcBlock{};
        return true;
    }
    if (!s.block(b)) return false;
    return !IO::reading || b.size == n;
}

// i32 n, then when n > 0 a block of n bytes.
template <class IO>
bool pcSizedBlock(IO& s, int32_t& n, PcBlock& b) {
    if (!s.i32(n)) return false;
    if (n <= 0) {
        if (IO::reading) b = PcBlock{};
        return true;
    }
    if (!s.block(b)) return false;
    return !IO::reading || b.size == n;
}

// n words travelling as one block of 4n bytes.
template <class IO>
bool pcWordBlock(IO& s, std::vector<uint32_t>& v, int32_t n) {
    PcBlock b{int32_t(v.size() * 4), v.data()};
    if (!s.block(b)) return false;
    if (!IO::reading) return true;
    if (b.size != n * 4) return false;
    v.resize(size_t(n));
    if (n > 0) std::memcpy(v.data(), b.data, size_t(b.size));
    return true;
}

// No payload: codes 1, 3, 5 to 12, 14, 15, 17, 21 to 25 and 27.
class WMCGenericReply : public WMCPCntrlReply {
public:
    using WMCPCntrlReply::WMCPCntrlReply;
};

class WMCProcStartReply : public WMCPCntrlReply {
public:
    WMCProcStartReply() : WMCPCntrlReply(PCS_PROC_START) {}
    bool alwaysPayload() const override { return true; }
    PCNTRL_PAYLOAD { return s.u32(osPid) && s.u32(procValue); }
    uint32_t osPid = 0;
    uint32_t procValue = 0;  // the process object's first OS information value
};

// PROC_GET_CACHED_VAL, THREAD_GET_STACK_VAL, THREAD_GET_EXCEPT_VAL, CLASS_GET_FIELD_VAL, ARRAY_GET_VAL.
class WMCValueReply : public WMCPCntrlReply {
public:
    using WMCPCntrlReply::WMCPCntrlReply;
    PCNTRL_PAYLOAD {
        return pcSizedBlock(s, valSize, value) && s.u32(refAddr) && s.u32(valHandle) && s.str(msg) && s.words(words, 4);
    }
    int32_t valSize = 0;
    PcBlock value;
    uint32_t refAddr = 0;
    uint32_t valHandle = 0;  // an aggregate the server registered, or 0
    const char* msg = nullptr;
    uint32_t words[4] = {};  // [2] the dereferenced STRING type, [3] a generic instance's element type
};

struct WMCFrameDesc {
    // kind, module id, function token, managed flag, IL offset, IL map kind, native flag, native
    // offset, internal frame kind, internal frame value
    uint32_t w[10] = {};
    const char* name = nullptr;
    template <class IO>
    bool io(IO& s) {
        return s.words(w, 10) && s.str(name);
    }
};

class WMCContextReply : public WMCPCntrlReply {
public:
    WMCContextReply() : WMCPCntrlReply(PCS_THREAD_GET_CONTEXT) {}
    bool alwaysPayload() const override { return true; }
    PCNTRL_PAYLOAD {
        return s.u32(cacheSerial) && s.u32(chain) && s.flag(chainPresent) && s.u32(chainReason) && s.u32(frameCount) &&
               frame.io(s) && s.u32(regCount) && s.words(regs, 9);
    }
    uint32_t cacheSerial = 0, chain = 0;
    bool chainPresent = false;
    uint32_t chainReason = 0, frameCount = 0;
    WMCFrameDesc frame;
    uint32_t regCount = 0;
    uint32_t regs[9] = {};
};

class WMCStackReply : public WMCPCntrlReply {
public:
    WMCStackReply() : WMCPCntrlReply(PCS_THREAD_GET_STACK) {}
    PCNTRL_PAYLOAD {
        if (!s.count(frames, 44)) return false;
        for (auto& f : frames)
            if (!f.io(s)) return false;
        return true;
    }
    std::vector<WMCFrameDesc> frames;
};

class WMCLogReply : public WMCPCntrlReply {
public:
    WMCLogReply() : WMCPCntrlReply(PCS_THREAD_GET_LOG_DATA) {}
    bool alwaysPayload() const override { return true; }
    PCNTRL_PAYLOAD {
        return s.u32(level) && s.u32(word1) && s.str(switchName) && s.u32(word2) && s.str(name2) && s.str(message);
    }
    uint32_t level = 0, word1 = 0;
    const char* switchName = nullptr;
    uint32_t word2 = 0;
    const char* name2 = nullptr;
    const char* message = nullptr;
};

class WMCGParmReply : public WMCPCntrlReply {
public:
    WMCGParmReply() : WMCPCntrlReply(PCS_THREAD_GET_GPARM_TYPE) {}
    PCNTRL_PAYLOAD { return pcCountedBlock(s, sig); }
    PcBlock sig;
};

struct WMCClassRec {
    uint32_t token = 0;
    const char* name = nullptr;
    uint32_t w[6] = {};
};
struct WMCMethodRec {
    uint32_t w[3] = {};
    std::vector<uint32_t> entries;  // three words per entry
};

// Also the in-memory form of a module's information on the client.
class WMCModuleReply : public WMCPCntrlReply {
public:
    WMCModuleReply() : WMCPCntrlReply(PCS_MODULE_INFO) {}
    bool putPayload(PcOut& s) override;
    bool readPayload(PcIn& s) override;
    const char* name = nullptr;
    bool symsPresent = false;
    const char* name2 = nullptr;
    uint32_t words[3] = {};
    std::vector<const char*> namespaces;
    std::vector<WMCClassRec> classes;
    std::vector<WMCMethodRec> methods;
    std::vector<const char*> sources;
    std::vector<const char*> third;

private:
    template <class IO>
    bool payload(IO& s);
};

class WMCPathReply : public WMCPCntrlReply {
public:
    WMCPathReply() : WMCPCntrlReply(PCS_MODULE_PATH) {}
    PCNTRL_PAYLOAD { return s.str(path) && s.words(words, 2); }
    const char* path = nullptr;
    uint32_t words[2] = {};  // one of them the dynamic-module flag
};

class WMCResolveReply : public WMCPCntrlReply {
public:
    WMCResolveReply() : WMCPCntrlReply(PCS_MODULE_RESOLVE_TYPEREF) {}
    PCNTRL_PAYLOAD { return s.str(modName) && s.u32(token) && pcCountedBlock(s, sig); }
    const char* modName = nullptr;
    uint32_t token = 0;
    PcBlock sig;
};

class WMCFieldAttrReply : public WMCPCntrlReply {
public:
    WMCFieldAttrReply() : WMCPCntrlReply(PCS_GET_FIELD_ATTR) {}
    PCNTRL_PAYLOAD { return s.u32(classTok) && s.u32(attrs); }
    uint32_t classTok = 0, attrs = 0;
};

struct WMCNamedWords {
    uint32_t w[5] = {};
    PcBlock name;
    PcBlock sig;
};

class WMCFuncReply : public WMCPCntrlReply {
public:
    WMCFuncReply() : WMCPCntrlReply(PCS_FUNC_INFO) {}
    bool putPayload(PcOut& s) override;
    bool readPayload(PcIn& s) override;
    uint32_t word = 0;
    PcBlock sig;
    int32_t nativeSize = 0, ilSize = 0;
    PcBlock native, il;
    std::vector<WMCNamedWords> map;  // three words each
    uint32_t localWord = 0;
    std::vector<WMCNamedWords> locals;  // five words, name and signature
    std::vector<WMCNamedWords> args;    // three words, name and signature

private:
    template <class IO>
    bool payload(IO& s);
};

struct WMCILLine {
    uint32_t offset = 0;
    const char* text = nullptr;
};

class WMCILDisReply : public WMCPCntrlReply {
public:
    WMCILDisReply() : WMCPCntrlReply(PCS_FUNC_ILDIS) {}
    PCNTRL_PAYLOAD {
        if (!s.count(lines, 8)) return false;
        for (auto& l : lines)
            if (!s.u32(l.offset) || !s.str(l.text)) return false;
        return true;
    }
    std::vector<WMCILLine> lines;
};

struct WMCFieldRec {
    uint32_t token = 0;
    uint32_t w[4] = {};
    PcBlock constant;
    PcBlock name;
    PcBlock sig;
};

class WMCClassReply : public WMCPCntrlReply {
public:
    WMCClassReply() : WMCPCntrlReply(PCS_CLASS_INFO) {}
    bool putPayload(PcOut& s) override;
    bool readPayload(PcIn& s) override;
    uint32_t word1 = 0;
    const char* className = nullptr;
    uint32_t word2 = 0;
    std::vector<WMCFieldRec> fields;
    std::vector<WMCNamedWords> methods;  // five words, then two blocks
    std::vector<WMCNamedWords> props;    // two words

private:
    template <class IO>
    bool payload(IO& s);
};

class WMCDimsReply : public WMCPCntrlReply {
public:
    WMCDimsReply() : WMCPCntrlReply(PCS_ARRAY_GET_DIMS) {}
    PCNTRL_PAYLOAD {
        int32_t n = int32_t(lengths.size());
        if (!s.u32(elemTy) || !s.i32(n)) return false;
        if (n <= 0) {
            lengths.clear();
            lowBounds.clear();
            return true;
        }
        if (IO::reading && !s.ep.countFits(n, 8)) return false;
        return pcWordBlock(s, lengths, n) && pcWordBlock(s, lowBounds, n);
    }
    uint32_t elemTy = 0;
    std::vector<uint32_t> lengths, lowBounds;
};

struct WMCProcRec {
    uint32_t pid = 0;
    const char* name = nullptr;
    uint32_t flags = 0;
};

class WMCProcListReply : public WMCPCntrlReply {
public:
    WMCProcListReply() : WMCPCntrlReply(PCS_ENUM_PROCS) {}
    PCNTRL_PAYLOAD {
        if (!s.count(procs, 12)) return false;
        for (auto& p : procs)
            if (!s.u32(p.pid) || !s.str(p.name) || !s.u32(p.flags)) return false;
        return true;
    }
    std::vector<WMCProcRec> procs;
};

class WMCAppDomReply : public WMCPCntrlReply {
public:
    WMCAppDomReply() : WMCPCntrlReply(PCS_APP_DOM_INFO) {}
    PCNTRL_PAYLOAD { return s.str(name) && s.u32(id); }
    const char* name = nullptr;
    uint32_t id = 0;
};
