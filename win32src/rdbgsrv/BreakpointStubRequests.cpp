// The requests of the breakpoint stubs: state, options, enabling and conditions, which every kind
// answers alike, and the occurrence records and event message of address, run-time checker and
// request-broker event breakpoints. A stub whose breakpoint the kernel did not make answers each
// request as invalid, its out values zero.
#include <cstring>

#include "BreakpointStubs.h"
#include "DbkTrace.h"

#define BKPT_TRACE(I, op)   \
    DBK_ENTRY_TRACE(scope); \
    if (dbkDebugEnabled) scope.trace("RS_" #I "::invoke_" #op)

const DbkMethodCode* methodServedBy(const RS_Stub& stub, uint32_t code) {
    if (code < stub.codes.first || code > stub.codes.last) return nullptr;
    return dbkMethodByCode(code);
}

bool serveSharedBkPtRequest(RS_Stub& stub, const DbkMethodCode& m, IDbkBkPt70* bkPt70, IDbkBkPt* bkPt) {
    DBK_ENTRY_TRACE(scope);
    auto is = [&m](const char* name) { return std::strcmp(m.method, name) == 0; };
    bool shared = is("getFlags") || is("setOpt") || is("setEnable") || is("isVerified") || is("isInvalid") ||
                  is("setCondition") || is("conditionResult");
    if (!shared) return false;
    if (dbkDebugEnabled) scope.trace("RS_%s::invoke_%s", m.interfaceName, m.method);
    if (is("getFlags")) {
        stub.endRequest();
        DbkBkPtState_t state{};
        int32_t mask = 0;
        stub.reply(bkPt70 ? bkPt70->getFlags(&state, &mask) : RS_Stub::noApi);
        stub.writeU32(uint32_t(state));
        stub.writeU32(uint32_t(mask));
    } else if (is("setOpt") || is("setEnable")) {
        uint32_t value = stub.readU32();
        stub.endRequest();
        HRESULT r = RS_Stub::noApi;
        if (bkPt70) r = is("setOpt") ? bkPt70->setOpt(DbkBkPtOpts_t(value)) : bkPt70->setEnable(BOOL(value));
        stub.reply(r);
    } else if (is("isVerified") || is("isInvalid")) {
        stub.endRequest();
        BOOL answer = FALSE;
        HRESULT r = RS_Stub::noApi;
        if (bkPt70) r = is("isVerified") ? bkPt70->isVerified(&answer) : bkPt70->isInvalid(&answer);
        stub.reply(r);
        stub.writeU32(uint32_t(answer));
    } else if (is("setCondition")) {
        char* condition = stub.readString();
        stub.endRequest();
        stub.reply(bkPt ? bkPt->setCondition(condition) : RS_Stub::noApi);
    } else {
        uint32_t size = stub.readBounded(RS_Stub::maxResultBytes, "condition buffer size");
        stub.endRequest();
        // A buffer of exactly the client's size, none for 0; the result word goes before the text.
        int32_t result = 0;
        auto buf = size ? RS_Stub::resultBuffer(size) : nullptr;
        stub.reply(bkPt ? bkPt->conditionResult(&result, buf.get(), size) : RS_Stub::noApi);
        stub.writeU32(uint32_t(result));
        stub.writeResultText(buf ? buf.get() : "", size);
    }
    return true;
}

bool RS_IDbkAddrBkPt::serveOwn(const char* method) {
    if (std::strcmp(method, "occurInfo") != 0) return false;
    invoke_occurInfo();
    return true;
}

void RS_IDbkAddrBkPt::invoke_occurInfo() {
    BKPT_TRACE(IDbkAddrBkPt, occurInfo);
    endRequest();
    DbkProcAddr_t accessAddr{};
    BOOL wasWrite = FALSE, detailed = FALSE;
    reply(apiPtr ? apiPtr->occurInfo(&accessAddr, &wasWrite, &detailed) : noApi);
    writeBytes(&accessAddr, 16);
    writeU32(uint32_t(wasWrite));
    writeU32(uint32_t(detailed));
}

bool RS_IDbkHLEvBkPt::serveOwn(const char* method) {
    if (std::strcmp(method, "occurInfo") == 0)
        invoke_occurInfo();
    else if (std::strcmp(method, "eventMessage") == 0)
        invoke_eventMessage();
    else
        return false;
    return true;
}

void RS_IDbkHLEvBkPt::invoke_occurInfo() {
    BKPT_TRACE(IDbkHLEvBkPt, occurInfo);
    endRequest();
    DbkHLEvInfo_t info{};
    reply(apiPtr ? apiPtr->occurInfo(&info) : noApi);
    writeBytes(&info, sizeof info);
}

void RS_IDbkHLEvBkPt::invoke_eventMessage() {
    BKPT_TRACE(IDbkHLEvBkPt, eventMessage);
    uint32_t size = readBounded(maxResultBytes, "event message buffer size");
    endRequest();
    auto buf = size ? resultBuffer(size) : nullptr;
    reply(apiPtr ? apiPtr->eventMessage(buf.get(), size) : noApi);
    writeResultText(buf ? buf.get() : "", size);
}

bool RS_IDbkOrbEvBkPt::serveOwn(const char* method) {
    if (std::strcmp(method, "occurInfo") != 0) return false;
    invoke_occurInfo();
    return true;
}

// The record holds texts and a union the protocol has no form for, so it does not travel. The
// client sends the request and waits for its result: the request is read whole and refused,
// which keeps the connection usable.
void RS_IDbkOrbEvBkPt::invoke_occurInfo() {
    BKPT_TRACE(IDbkOrbEvBkPt, occurInfo);
    endRequest();
    if (dbkDebugEnabled) dbkOds("RS_IDbkOrbEvBkPt::invoke_occurInfo: Not implemented remotely");
    reply(HRESULT(0xE0000000u | DbkErr_INVALID_REQUEST));
}
