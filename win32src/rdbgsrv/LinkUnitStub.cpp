// The link-unit stub's requests (the module's identity, addresses and names, its file list, its
// iterators of function entries and compilation units) and its client op: a change of the
// module's compilation units forwarded to the client's link-unit callbacks.
#include "DbkTrace.h"
#include "StubClasses.h"
#include "StubMethodTable.h"

namespace {

#define LINK_UNIT_TRACE(op) \
    DBK_ENTRY_TRACE(scope); \
    if (dbkDebugEnabled) scope.trace("RS_IDbkLinkUnit::invoke_" #op)

}  // namespace

bool RS_IDbkLinkUnit::serve(uint32_t code) {
    // setClntOps is not carried: the client keeps its link-unit callbacks with its proxy.
    static const StubMethodTable<RS_IDbkLinkUnit> table(
        "IDbkLinkUnit", {
                            {"appDomainInfo", &RS_IDbkLinkUnit::invoke_appDomainInfo},
                            {"baseAddress", &RS_IDbkLinkUnit::invoke_baseAddress},
                            {"entryPoint", &RS_IDbkLinkUnit::invoke_entryPoint},
                            {"findEntryPointAddr", &RS_IDbkLinkUnit::invoke_findEntryPointAddr},
                            {"getCompUnitEntries", &RS_IDbkLinkUnit::invoke_getCompUnitEntries},
                            {"getCompUnitIndex", &RS_IDbkLinkUnit::invoke_getCompUnitIndex},
                            {"getCompUnits", &RS_IDbkLinkUnit::invoke_getCompUnits},
                            {"getFileCnt", &RS_IDbkLinkUnit::invoke_getFileCnt},
                            {"getFileIndex", &RS_IDbkLinkUnit::invoke_getFileIndex},
                            {"getFileName", &RS_IDbkLinkUnit::invoke_getFileName},
                            {"getFuncEntries", &RS_IDbkLinkUnit::invoke_getFuncEntries},
                            {"hasDbgInfo", &RS_IDbkLinkUnit::invoke_hasDbgInfo},
                            {"linkUnitId", &RS_IDbkLinkUnit::invoke_linkUnitId},
                            {"moduleName", &RS_IDbkLinkUnit::invoke_moduleName},
                            {"pathName", &RS_IDbkLinkUnit::invoke_pathName},
                            {"setFileName", &RS_IDbkLinkUnit::invoke_setFileName},
                            {"symFileNames", &RS_IDbkLinkUnit::invoke_symFileNames},
                        });
    return table.serve(this, code);
}

void RS_IDbkLinkUnit::invokeAddr(HRESULT (DBK_CALL IDbkLinkUnit::*op)(DbkProcAddr_t*)) {
    endRequest();
    DbkProcAddr_t addr{};
    reply(apiPtr ? (apiPtr->*op)(&addr) : noApi);
    writeBytes(&addr, 16);
}

void RS_IDbkLinkUnit::invokeText(HRESULT (DBK_CALL IDbkLinkUnit::*op)(LPSTR*)) {
    endRequest();
    KernelText text;
    reply(apiPtr ? (apiPtr->*op)(text.slot()) : noApi);
    writeString(text.text());
}

void RS_IDbkLinkUnit::invoke_appDomainInfo() {
    LINK_UNIT_TRACE(appDomainInfo);
    endRequest();
    KernelText name;
    int32_t id = 0;
    reply(apiPtr ? apiPtr->appDomainInfo(name.slot(), &id) : noApi);
    writeString(name.text());
    writeU32(uint32_t(id));
}

void RS_IDbkLinkUnit::invoke_baseAddress() {
    LINK_UNIT_TRACE(baseAddress);
    invokeAddr(&IDbkLinkUnit::baseAddress);
}

void RS_IDbkLinkUnit::invoke_entryPoint() {
    LINK_UNIT_TRACE(entryPoint);
    invokeAddr(&IDbkLinkUnit::entryPoint);
}

void RS_IDbkLinkUnit::invoke_findEntryPointAddr() {
    LINK_UNIT_TRACE(findEntryPointAddr);
    char* name = readString();
    endRequest();
    DbkProcAddr_t addr{};
    reply(apiPtr ? apiPtr->findEntryPointAddr(name, &addr) : noApi);
    writeBytes(&addr, 16);
}

void RS_IDbkLinkUnit::invoke_getCompUnitEntries() {
    LINK_UNIT_TRACE(getCompUnitEntries);
    int32_t index = int32_t(readU32());
    endRequest();
    IDbkCompUnitEntries* entries = nullptr;
    reply(apiPtr ? apiPtr->getCompUnitEntries(index, &entries) : noApi);
    writeU32(idOf(entries, &RDbgSrvObjFactory::make_RS_IDbkCompUnitEntries, "RS_IDbkCompUnitEntries"));
}

void RS_IDbkLinkUnit::invoke_getCompUnitIndex() {
    LINK_UNIT_TRACE(getCompUnitIndex);
    DbkProcAddr_t addr{};
    readBytes(&addr, 16);
    endRequest();
    int32_t index = 0;
    reply(apiPtr ? apiPtr->getCompUnitIndex(&addr, &index) : noApi);
    writeU32(uint32_t(index));
}

void RS_IDbkLinkUnit::invoke_getCompUnits() {
    LINK_UNIT_TRACE(getCompUnits);
    endRequest();
    IDbkCompUnits* units = nullptr;
    reply(apiPtr ? apiPtr->getCompUnits(&units) : noApi);
    writeU32(idOf(units, &RDbgSrvObjFactory::make_RS_IDbkCompUnits, "RS_IDbkCompUnits"));
}

void RS_IDbkLinkUnit::invoke_getFileCnt() {
    LINK_UNIT_TRACE(getFileCnt);
    endRequest();
    int32_t n = 0;
    reply(apiPtr ? apiPtr->getFileCnt(&n) : noApi);
    writeU32(uint32_t(n));
}

void RS_IDbkLinkUnit::invoke_getFileIndex() {
    LINK_UNIT_TRACE(getFileIndex);
    char* name = readString();
    endRequest();
    int32_t index = 0;
    reply(apiPtr ? apiPtr->getFileIndex(name, &index) : noApi);
    writeU32(uint32_t(index));
}

void RS_IDbkLinkUnit::invoke_getFileName() {
    LINK_UNIT_TRACE(getFileName);
    int32_t index = int32_t(readU32());
    endRequest();
    KernelText name;
    reply(apiPtr ? apiPtr->getFileName(index, name.slot()) : noApi);
    writeString(name.text());
}

void RS_IDbkLinkUnit::invoke_getFuncEntries() {
    LINK_UNIT_TRACE(getFuncEntries);
    endRequest();
    IDbkFuncEntries* entries = nullptr;
    reply(apiPtr ? apiPtr->getFuncEntries(&entries) : noApi);
    writeU32(idOf(entries, &RDbgSrvObjFactory::make_RS_IDbkFuncEntries, "RS_IDbkFuncEntries"));
}

void RS_IDbkLinkUnit::invoke_hasDbgInfo() {
    LINK_UNIT_TRACE(hasDbgInfo);
    endRequest();
    BOOL has = FALSE;
    reply(apiPtr ? apiPtr->hasDbgInfo(&has) : noApi);
    writeU32(uint32_t(has));
}

void RS_IDbkLinkUnit::invoke_linkUnitId() {
    LINK_UNIT_TRACE(linkUnitId);
    endRequest();
    DbkLinkUnitId_t id = 0;
    reply(apiPtr ? apiPtr->linkUnitId(&id) : noApi);
    writeU32(uint32_t(id));
}

void RS_IDbkLinkUnit::invoke_moduleName() {
    LINK_UNIT_TRACE(moduleName);
    invokeText(&IDbkLinkUnit::moduleName);
}

void RS_IDbkLinkUnit::invoke_pathName() {
    LINK_UNIT_TRACE(pathName);
    endRequest();
    KernelText path;
    uint32_t age = 0;
    reply(apiPtr ? apiPtr->pathName(path.slot(), &age) : noApi);
    writeString(path.text());
    writeU32(age);
}

void RS_IDbkLinkUnit::invoke_setFileName() {
    LINK_UNIT_TRACE(setFileName);
    int32_t index = int32_t(readU32());
    char* name = readString();
    endRequest();
    reply(apiPtr ? apiPtr->setFileName(index, name) : noApi);
}

void RS_IDbkLinkUnit::invoke_symFileNames() {
    LINK_UNIT_TRACE(symFileNames);
    invokeText(&IDbkLinkUnit::symFileNames);
}

// The two words and the text pass through unchanged; the client's word goes back to the kernel.
HRESULT DBK_CALL RS_IDbkLinkUnit::ntfyCompUnitDelta(uint32_t word1, LPSTR text, uint32_t word2, uint32_t* outWord) {
    static const uint32_t code = dbkMethodCode("IDbkLinkUnitClntOps", "ntfyCompUnitDelta");
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("callback RS_IDbkLinkUnit::ntfyCompUnitDelta");
    startCallback(code);
    writeU32(word1);
    writeString(text);
    writeU32(word2);
    HRESULT r = finishCallback();
    uint32_t answer = readU32();
    if (outWord) *outWord = answer;
    return r;
}
