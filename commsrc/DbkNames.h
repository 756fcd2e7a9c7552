// Names of kernel values for traces. Each answers a fixed fallback for values it does not know.
#pragma once

#include <cstdint>

#include "DbkRetVal.h"

const char* hndlrStateStr(int v);
const char* errInfoTyStr(int v);
const char* dbkErrStr(int v);
const char* threadStateStr(int v);
const char* contValStr(int v);
const char* evalTypeStr(int v);
const char* evalOpStr(int v);
const char* xxEvStr(int v);
const char* xxLangStr(int v);
const char* evalOptStr(int v);
const char* dbgEvBaseStr(int v);
const char* dbgEvStr(int v);
const char* hndlrOpStr(int v);
const char* wmcOsEvStr(int v);
const char* pcsCmdStr(int v);
const char* valIAggrStr(int v);
const char* valIRuleStr(int v);
// Name of the lowest set bit of a managed stack-chain reason mask.
const char* chainReasonStr(uint32_t mask);

// A result as text, in one static buffer valid until the next call.
const char* retValToStr(DbkRetVal rv);

struct DbkDebugFlagDesc {
    uint32_t bit;
    const char* name;
};

// Names of the table's bits that are in mask, in table order, joined by "|", cut to fit.
char* dbkDebugFlagsStr(char* buffer, int length, uint32_t mask, const DbkDebugFlagDesc* table);
// Reports when the names of the table and their separators do not fit length.
void dbkDebugFlagsCheck(int length, const DbkDebugFlagDesc* table);
// Names of a thread's why-stopped bits, in one static buffer valid until the next call.
const char* whyStoppedStr(uint32_t mask);
