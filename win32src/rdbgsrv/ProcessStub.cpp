// The process stub's requests served so far. A stub whose create or attach failed has no
// process and answers each request as invalid, with its out values zero.
#include "DbkMethodCodes.h"
#include "StubClasses.h"

bool RS_IDbkProc::serve(uint32_t code) {
    static const uint32_t dbkProcIdCode = dbkMethodCode("IDbkProc", "dbkProcId");
    if (code == dbkProcIdCode) {
        invoke_dbkProcId();
        return true;
    }
    return false;
}

void RS_IDbkProc::invoke_dbkProcId() {
    endRequest();
    DbkProcId_t id = 0;
    reply(apiPtr ? apiPtr->dbkProcId(&id) : noApi);
    writeU32(id);
}
