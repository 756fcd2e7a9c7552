// The process-control channel end and its field codec.
#include "WMCPCntrlEndPoint.h"

#include <cstring>

#include "DbkTrace.h"

WMCPCntrlEndPoint::WMCPCntrlEndPoint(DbkIPCStream* s) : stream(s), pool(StdAlloc::get()) {}

WMCPCntrlEndPoint::~WMCPCntrlEndPoint() {
    delete stream;
    pool.empty();
}

bool WMCPCntrlEndPoint::putU32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return stream->writeAll(b, 4);
}

bool WMCPCntrlEndPoint::putString(const char* s) {
    if (!s) s = "";
    size_t n = std::strlen(s) + 1;
    return putU32(uint32_t(n)) && stream->writeAll(s, int(n));
}

bool WMCPCntrlEndPoint::putBlock(const void* data, int32_t size) {
    if (!putU32(uint32_t(size))) return false;
    return size <= 0 || stream->writeAll(data, size);
}

bool WMCPCntrlEndPoint::getU32(uint32_t& v) {
    uint8_t b[4];
    if (!stream->readAll(b, 4)) return false;
    v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

bool WMCPCntrlEndPoint::countFits(int64_t n, int64_t minBytes) const {
    if (n < 0) return false;
    int64_t left = stream->bytesLeftToRead();
    if (left < 0) left = maxUnknownBytes;
    bool fits = n * (minBytes > 0 ? minBytes : 1) <= left;
    if (!fits && dbkDebugEnabled) dbkOds("WMCPCntrlEndPoint: count %lld beyond message", (long long)n);
    return fits;
}

void* WMCPCntrlEndPoint::poolBytes(int64_t n) {
    if (!countFits(n, 1)) return nullptr;
    return readPool().addMem(size_t(n));
}

bool WMCPCntrlEndPoint::getString(const char*& s) {
    uint32_t u;
    s = nullptr;
    if (!getU32(u)) return false;
    int32_t len = int32_t(u);
    if (len <= 0) return true;
    auto* p = static_cast<char*>(poolBytes(len));
    if (!p || !stream->readAll(p, len)) return false;
    p[len - 1] = 0;  // a peer that forgot the terminator still gives a text that ends
    s = p;
    return true;
}

bool WMCPCntrlEndPoint::getBlock(PcBlock& b) {
    uint32_t u;
    b = PcBlock{};
    if (!getU32(u)) return false;
    int32_t n = int32_t(u);
    if (n <= 0) return true;
    void* p = poolBytes(n);
    if (!p || !stream->readAll(p, n)) return false;
    b.size = n;
    b.data = p;
    return true;
}

bool WMCPCntrlEndPoint::putEvent(const WMCEventRecord& ev) {
    return putU32(PCS_EVENT_READY) && putU32(ev.dbkPId) && putU32(ev.appDomId) && putU32(ev.dbkTId) &&
           putU32(ev.kind) && putU32(ev.clientData);
}

bool WMCPCntrlEndPoint::getEvent(WMCEventRecord& ev) {
    return getU32(ev.code) && ev.code == PCS_EVENT_READY && getU32(ev.dbkPId) && getU32(ev.appDomId) &&
           getU32(ev.dbkTId) && getU32(ev.kind) && getU32(ev.clientData);
}
