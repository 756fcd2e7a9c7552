// Writing and reading process-control replies.
#include "WMCPCntrlReply.h"

bool WMCPCntrlReply::put(WMCPCntrlEndPoint& ep) {
    if (!ep.putU32(code) || !ep.putU32(rc.hr()) || !ep.putU32(val1) || !ep.putU32(val2)) return false;
    if (!alwaysPayload() && !rc.isOk()) return true;
    PcOut out(ep);
    return putPayload(out);
}

bool WMCPCntrlReply::readRest(WMCPCntrlEndPoint& ep) {
    uint32_t r;
    if (!ep.getU32(r) || !ep.getU32(val1) || !ep.getU32(val2)) return false;
    rc = DbkRetVal(r);
    if (!alwaysPayload() && !rc.isOk()) return true;
    PcIn in(ep);
    return readPayload(in);
}

WMCPCntrlReply* WMCPCntrlReply::create(uint32_t code) {
    switch (code) {
        case PCS_PROC_START: return new WMCProcStartReply();
        case PCS_PROC_GET_CACHED_VAL:
        case PCS_THREAD_GET_STACK_VAL:
        case PCS_THREAD_GET_EXCEPT_VAL:
        case PCS_CLASS_GET_FIELD_VAL:
        case PCS_ARRAY_GET_VAL: return new WMCValueReply(code);
        case PCS_THREAD_GET_CONTEXT: return new WMCContextReply();
        case PCS_THREAD_GET_STACK: return new WMCStackReply();
        case PCS_THREAD_GET_LOG_DATA: return new WMCLogReply();
        case PCS_THREAD_GET_GPARM_TYPE: return new WMCGParmReply();
        case PCS_MODULE_INFO: return new WMCModuleReply();
        case PCS_MODULE_PATH: return new WMCPathReply();
        case PCS_MODULE_RESOLVE_TYPEREF: return new WMCResolveReply();
        case PCS_GET_FIELD_ATTR: return new WMCFieldAttrReply();
        case PCS_FUNC_INFO: return new WMCFuncReply();
        case PCS_FUNC_ILDIS: return new WMCILDisReply();
        case PCS_CLASS_INFO: return new WMCClassReply();
        case PCS_ARRAY_GET_DIMS: return new WMCDimsReply();
        case PCS_ENUM_PROCS: return new WMCProcListReply();
        case PCS_APP_DOM_INFO: return new WMCAppDomReply();
        case PCS_NONE:
        case PCS_DESTRUCT:
        case PCS_THREAD_STOP:
        case PCS_EVENT_READY: return nullptr;
        default: return code <= PCS_LAST ? new WMCGenericReply(code) : nullptr;
    }
}

bool WMCModuleReply::putPayload(PcOut& s) { return payload(s); }
bool WMCModuleReply::readPayload(PcIn& s) { return payload(s); }

template <class IO>
bool WMCModuleReply::payload(IO& s) {
    if (!s.str(name) || !s.flag(symsPresent) || !s.str(name2)) return false;
    // The counts come first, the entries after; each count is checked against what is left.
    if (!s.count(classes, 32) || !s.count(methods, 16) || !s.count(sources, 4) || !s.count(namespaces, 4) ||
        !s.count(third, 4) || !s.words(words, 3))
        return false;
    for (auto& n : namespaces)
        if (!s.str(n)) return false;
    for (auto& c : classes)
        if (!s.u32(c.token) || !s.str(c.name) || !s.words(c.w, 6)) return false;
    for (auto& m : methods) {
        int32_t e = int32_t(m.entries.size() / 3);
        if (!s.words(m.w, 3) || !s.i32(e)) return false;
        if (IO::reading) {
            m.entries.clear();
            if (e > 0) {
                if (!s.ep.countFits(e, 12)) return false;
                m.entries.resize(size_t(e) * 3);
            }
        }
        if (!s.words(m.entries.data(), int(m.entries.size()))) return false;
    }
    for (auto& t : sources)
        if (!s.str(t)) return false;
    for (auto& t : third)
        if (!s.str(t)) return false;
    return true;
}

bool WMCFuncReply::putPayload(PcOut& s) { return payload(s); }
bool WMCFuncReply::readPayload(PcIn& s) { return payload(s); }

template <class IO>
bool WMCFuncReply::payload(IO& s) {
    int32_t sigSize = sig.size;
    if (!s.u32(word) || !s.i32(sigSize) || !s.block(sig)) return false;
    if (!s.i32(nativeSize) || !s.i32(ilSize)) return false;
    if (nativeSize > 0 && !s.block(native)) return false;
    if (ilSize > 0 && !s.block(il)) return false;
    if (!s.count(map, 12)) return false;
    for (auto& m : map)
        if (!s.words(m.w, 3)) return false;
    if (!s.count(locals, 28) || !s.u32(localWord)) return false;
    for (auto& l : locals)
        if (!s.words(l.w, 5)) return false;
    for (auto& l : locals)
        if (!s.block(l.name)) return false;
    for (auto& l : locals)
        if (!s.block(l.sig)) return false;
    if (!s.count(args, 20)) return false;
    for (auto& a : args)
        if (!s.words(a.w, 3)) return false;
    for (auto& a : args)
        if (!s.block(a.name)) return false;
    for (auto& a : args)
        if (!s.block(a.sig)) return false;
    return true;
}

bool WMCClassReply::putPayload(PcOut& s) { return payload(s); }
bool WMCClassReply::readPayload(PcIn& s) { return payload(s); }

template <class IO>
bool WMCClassReply::payload(IO& s) {
    if (!s.u32(word1) || !s.str(className) || !s.u32(word2) || !s.count(fields, 32)) return false;
    for (auto& f : fields)
        if (!s.u32(f.token) || !s.words(f.w, 4) || !pcCountedBlock(s, f.constant)) return false;
    for (auto& f : fields)
        if (!s.block(f.name)) return false;
    for (auto& f : fields)
        if (!s.block(f.sig)) return false;
    if (!s.count(methods, 28)) return false;
    for (auto& m : methods)
        if (!s.words(m.w, 5)) return false;
    for (auto& m : methods)
        if (!s.block(m.name)) return false;
    for (auto& m : methods)
        if (!s.block(m.sig)) return false;
    if (!s.count(props, 8)) return false;
    for (auto& p : props)
        if (!s.words(p.w, 2)) return false;
    return true;
}
