// Names of this kernel's values for its trace lines. Each answers a fixed text for values it does
// not know; the texts built from several parts live in one buffer per thread until its next call.
#pragma once

#include <cstdint>

#include "ComPlatform.h"

namespace kvn {

const char* contValStr(int v);
const char* reduceValStr(int v);
const char* runDoneStr(int v);
const char* tSuspendStr(int v);
const char* evalTypeStr(int v);
const char* threadStateStr(int v);
const char* errInfoTyStr(int v);
const char* orbEvTyStr(int v);
const char* xxdnStr(int v);
// The names of the why-stopped bits set in mask, in bit order.
const char* whyStoppedStr(uint32_t mask);
// A kernel result: its kind, the deferred-call number and the error code.
const char* retValToStr(uint32_t rv);
const char* iidStr(REFIID iid);

}  // namespace kvn
