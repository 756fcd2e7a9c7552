#include "EvalAsmContract.h"

#include <cstring>

#include "DbkAssert.h"
#include "EvalAsm.h"

namespace {
CodePos zeroPos() {
    CodePos cp;
    std::memset(&cp, 0, sizeof cp);
    return cp;
}
}  // namespace

CodePos EvalAsmContract::findSourceLine(ADDRESS, ADDRESS*, int*) { return zeroPos(); }

const char* EvalAsmContract::getFileName(int, unsigned) {
    dbkAssertFct("DBK call of stub unexpected: EvalAsm::getFileName", __FILE__, __LINE__);
    return nullptr;
}

void EvalAsmContract::setFileName(int, unsigned, char*) {
    dbkAssertFct("DBK call of stub unexpected: EvalAsm::setFileName", __FILE__, __LINE__);
}

int EvalAsmContract::getFileIndex(int, char*) {
    dbkAssertFct("DBK call of stub unexpected: EvalAsm::getFileIndex", __FILE__, __LINE__);
    return 0;
}

int EvalAsmContract::getCompUnitNames(int, int, int (*)(char*, int, int, int)) {
    dbkAssertFct("DBK call of stub unexpected: EvalAsm::getCompUnitNames", __FILE__, __LINE__);
    return 0;
}

int EvalAsmContract::getNearestSymName(ADDRESS addr, char* buf, int len) {
    return eval.getNearestSymName(eval.makeAddr(addr), buf, len);
}

int EvalAsmContract::getCallHeader(unsigned, char*, unsigned, ADDRESS*, int) {
    dbkAssertFct("!\"invalid call to EvalAsm::getCallHeader\"", __FILE__, __LINE__);
    return 0;
}

CodePos EvalAsmContract::getCallPos(unsigned, CodePos*, CodePos*, int*) { return zeroPos(); }

CodePos EvalAsmContract::InspectObjectSourcePos(void*) { return zeroPos(); }
