// Names of event codes and handler operations for traces, as this build numbers them.
#pragma once

#include "DbgEvent.h"
#include "EvHndlr.h"

const char* evCodeName(DbgEv_t code);
const char* evHndlrOpName(EvHndlrOp_t op);
