// The inspector stub's requests: the inspected value's texts and counts, its members, methods,
// properties and bases, value changes, display flags, ranges and sub-inspectors. Texts come out
// of the kernel through a pointer it may set; every one goes out as a string, none as empty.
#include "DbkTrace.h"
#include "StubClasses.h"
#include "StubMethodTable.h"

namespace {

#define INSPECT_TRACE(op)   \
    DBK_ENTRY_TRACE(scope); \
    if (dbkDebugEnabled) scope.trace("RS_IDbkInspect::invoke_" #op)

}  // namespace

bool RS_IDbkInspect::serve(uint32_t code) {
    static const StubMethodTable<RS_IDbkInspect> table(
        "IDbkInspect", {
                           {"address", &RS_IDbkInspect::invoke_address},
                           {"baseCount", &RS_IDbkInspect::invoke_baseCount},
                           {"bindToLocation", &RS_IDbkInspect::invoke_bindToLocation},
                           {"changeInspectValue", &RS_IDbkInspect::invoke_changeInspectValue},
                           {"changePropertyValue", &RS_IDbkInspect::invoke_changePropertyValue},
                           {"delInsp", &RS_IDbkInspect::invoke_delInsp},
                           {"errStr", &RS_IDbkInspect::invoke_errStr},
                           {"flags", &RS_IDbkInspect::invoke_flags},
                           {"getBaseInfo", &RS_IDbkInspect::invoke_getBaseInfo},
                           {"getMember", &RS_IDbkInspect::invoke_getMember},
                           {"getMeth", &RS_IDbkInspect::invoke_getMeth},
                           {"getProperty", &RS_IDbkInspect::invoke_getProperty},
                           {"inspRc", &RS_IDbkInspect::invoke_inspRc},
                           {"inspectRangeStartIndex", &RS_IDbkInspect::invoke_inspectRangeStartIndex},
                           {"inspkind", &RS_IDbkInspect::invoke_inspkind},
                           {"memberCount", &RS_IDbkInspect::invoke_memberCount},
                           {"methodCount", &RS_IDbkInspect::invoke_methodCount},
                           {"objectSourcePos", &RS_IDbkInspect::invoke_objectSourcePos},
                           {"originalString", &RS_IDbkInspect::invoke_originalString},
                           {"propertyCount", &RS_IDbkInspect::invoke_propertyCount},
                           {"refreshInspector", &RS_IDbkInspect::invoke_refreshInspector},
                           {"resultsAvailable", &RS_IDbkInspect::invoke_resultsAvailable},
                           {"setDisplayFlags", &RS_IDbkInspect::invoke_setDisplayFlags},
                           {"setInspectRange", &RS_IDbkInspect::invoke_setInspectRange},
                           {"subInsp", &RS_IDbkInspect::invoke_subInsp},
                           {"titleLine", &RS_IDbkInspect::invoke_titleLine},
                           {"typeName", &RS_IDbkInspect::invoke_typeName},
                           {"value", &RS_IDbkInspect::invoke_value},
                           {"verifyInspector", &RS_IDbkInspect::invoke_verifyInspector},
                       });
    return table.serve(this, code);
}

void RS_IDbkInspect::invokeText(HRESULT (DBK_CALL IDbkInspect::*op)(LPSTR*)) {
    endRequest();
    KernelText text;
    reply(apiPtr ? (apiPtr->*op)(text.slot()) : noApi);
    writeString(text.text());
}

template <class T>
void RS_IDbkInspect::invokeWord(HRESULT (DBK_CALL IDbkInspect::*op)(T*)) {
    endRequest();
    T v{};
    reply(apiPtr ? (apiPtr->*op)(&v) : noApi);
    writeU32(uint32_t(v));
}

void RS_IDbkInspect::invokePlain(HRESULT (DBK_CALL IDbkInspect::*op)()) {
    endRequest();
    reply(apiPtr ? (apiPtr->*op)() : noApi);
}

void RS_IDbkInspect::invokeChange(HRESULT (DBK_CALL IDbkInspect::*op)(int32_t, LPSTR, int32_t*)) {
    int32_t index = int32_t(readU32());
    char* value = readString();
    endRequest();
    int32_t rc = 0;
    reply(apiPtr ? (apiPtr->*op)(index, value, &rc) : noApi);
    writeU32(uint32_t(rc));
}

void RS_IDbkInspect::invoke_address() {
    INSPECT_TRACE(address);
    invokeText(&IDbkInspect::address);
}

void RS_IDbkInspect::invoke_errStr() {
    INSPECT_TRACE(errStr);
    invokeText(&IDbkInspect::errStr);
}

void RS_IDbkInspect::invoke_originalString() {
    INSPECT_TRACE(originalString);
    invokeText(&IDbkInspect::originalString);
}

void RS_IDbkInspect::invoke_titleLine() {
    INSPECT_TRACE(titleLine);
    invokeText(&IDbkInspect::titleLine);
}

void RS_IDbkInspect::invoke_typeName() {
    INSPECT_TRACE(typeName);
    invokeText(&IDbkInspect::typeName);
}

void RS_IDbkInspect::invoke_value() {
    INSPECT_TRACE(value);
    invokeText(&IDbkInspect::value);
}

void RS_IDbkInspect::invoke_baseCount() {
    INSPECT_TRACE(baseCount);
    invokeWord(&IDbkInspect::baseCount);
}

void RS_IDbkInspect::invoke_bindToLocation() {
    INSPECT_TRACE(bindToLocation);
    invokeWord(&IDbkInspect::bindToLocation);
}

void RS_IDbkInspect::invoke_flags() {
    INSPECT_TRACE(flags);
    invokeWord(&IDbkInspect::flags);
}

void RS_IDbkInspect::invoke_inspRc() {
    INSPECT_TRACE(inspRc);
    invokeWord(&IDbkInspect::inspRc);
}

void RS_IDbkInspect::invoke_inspectRangeStartIndex() {
    INSPECT_TRACE(inspectRangeStartIndex);
    invokeWord(&IDbkInspect::inspectRangeStartIndex);
}

void RS_IDbkInspect::invoke_inspkind() {
    INSPECT_TRACE(inspkind);
    invokeWord(&IDbkInspect::inspkind);
}

void RS_IDbkInspect::invoke_memberCount() {
    INSPECT_TRACE(memberCount);
    invokeWord(&IDbkInspect::memberCount);
}

void RS_IDbkInspect::invoke_methodCount() {
    INSPECT_TRACE(methodCount);
    invokeWord(&IDbkInspect::methodCount);
}

void RS_IDbkInspect::invoke_propertyCount() {
    INSPECT_TRACE(propertyCount);
    invokeWord(&IDbkInspect::propertyCount);
}

void RS_IDbkInspect::invoke_verifyInspector() {
    INSPECT_TRACE(verifyInspector);
    invokeWord(&IDbkInspect::verifyInspector);
}

void RS_IDbkInspect::invoke_delInsp() {
    // The kernel's inspector goes; its stub stays, as every stub does.
    INSPECT_TRACE(delInsp);
    invokePlain(&IDbkInspect::delInsp);
}

void RS_IDbkInspect::invoke_refreshInspector() {
    INSPECT_TRACE(refreshInspector);
    invokePlain(&IDbkInspect::refreshInspector);
}

void RS_IDbkInspect::invoke_resultsAvailable() {
    INSPECT_TRACE(resultsAvailable);
    invokePlain(&IDbkInspect::resultsAvailable);
}

void RS_IDbkInspect::invoke_changeInspectValue() {
    INSPECT_TRACE(changeInspectValue);
    invokeChange(&IDbkInspect::changeInspectValue);
}

void RS_IDbkInspect::invoke_changePropertyValue() {
    INSPECT_TRACE(changePropertyValue);
    invokeChange(&IDbkInspect::changePropertyValue);
}

void RS_IDbkInspect::invoke_getBaseInfo() {
    INSPECT_TRACE(getBaseInfo);
    int32_t index = int32_t(readU32());
    endRequest();
    KernelText typeName;
    int32_t words[6] = {};
    reply(apiPtr ? apiPtr->getBaseInfo(index, typeName.slot(), &words[0], &words[1], &words[2], &words[3], &words[4],
                                       &words[5])
                 : noApi);
    writeString(typeName.text());
    for (int32_t w : words) writeU32(uint32_t(w));
}

void RS_IDbkInspect::invoke_getMember() {
    INSPECT_TRACE(getMember);
    int32_t index = int32_t(readU32());
    endRequest();
    KernelText name, type, value;
    DbkProcAddr_t addr{};
    InspectItemFlags_t flags{};
    DbkVarTy_t varType{};
    int32_t rc = 0;
    reply(apiPtr ? apiPtr->getMember(index, name.slot(), type.slot(), value.slot(), &addr, &flags, &varType, &rc)
                 : noApi);
    writeString(name.text());
    writeString(type.text());
    writeString(value.text());
    writeBytes(&addr, 16);
    writeU32(uint32_t(flags));
    writeU32(uint32_t(varType));
    writeU32(uint32_t(rc));
}

void RS_IDbkInspect::invoke_getMeth() {
    INSPECT_TRACE(getMeth);
    int32_t index = int32_t(readU32());
    endRequest();
    KernelText name, type, value;
    DbkProcAddr_t addr{};
    InspectItemFlags_t flags{};
    int32_t rc = 0;
    reply(apiPtr ? apiPtr->getMeth(index, name.slot(), type.slot(), value.slot(), &addr, &flags, &rc) : noApi);
    writeString(name.text());
    writeString(type.text());
    writeString(value.text());
    writeBytes(&addr, 16);
    writeU32(uint32_t(flags));
    writeU32(uint32_t(rc));
}

void RS_IDbkInspect::invoke_getProperty() {
    INSPECT_TRACE(getProperty);
    int32_t index = int32_t(readU32());
    endRequest();
    KernelText name, type, value;
    InspectItemFlags_t flags{};
    int32_t rc = 0;
    reply(apiPtr ? apiPtr->getProperty(index, name.slot(), type.slot(), value.slot(), &flags, &rc) : noApi);
    writeString(name.text());
    writeString(type.text());
    writeString(value.text());
    writeU32(uint32_t(flags));
    writeU32(uint32_t(rc));
}

void RS_IDbkInspect::invoke_objectSourcePos() {
    INSPECT_TRACE(objectSourcePos);
    endRequest();
    CodePos pos{};
    reply(apiPtr ? apiPtr->objectSourcePos(&pos) : noApi);
    writeBytes(&pos, 12);
}

void RS_IDbkInspect::invoke_setDisplayFlags() {
    INSPECT_TRACE(setDisplayFlags);
    uint32_t newFlags = readU32();
    endRequest();
    InspectDisplayFlags_t oldFlags{};
    reply(apiPtr ? apiPtr->setDisplayFlags(InspectDisplayFlags_t(newFlags), &oldFlags) : noApi);
    writeU32(uint32_t(oldFlags));
}

void RS_IDbkInspect::invoke_setInspectRange() {
    INSPECT_TRACE(setInspectRange);
    int32_t start = int32_t(readU32());
    int32_t count = int32_t(readU32());
    endRequest();
    reply(apiPtr ? apiPtr->setInspectRange(start, count) : noApi);
}

void RS_IDbkInspect::invoke_subInsp() {
    INSPECT_TRACE(subInsp);
    int32_t membMeth = int32_t(readU32());
    int32_t index = int32_t(readU32());
    endRequest();
    IDbkInspect* sub = nullptr;
    reply(apiPtr ? apiPtr->subInsp(membMeth, index, &sub) : noApi);
    writeU32(idOf(sub, &RDbgSrvObjFactory::make_RS_IDbkInspect, "RS_IDbkInspect"));
}
