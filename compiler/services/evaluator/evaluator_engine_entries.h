// Engine entries whose own modules (symbol tables, address queries, the call stack) are not in
// the library yet: each answers as the library does when it knows nothing, so that
// the evaluator object's operations have their empty results.
#pragma once

#include "evaluator_client.h"
#include "inspector_items.h"

using EvalEngineAddress = dbeval32::ADDRESS;

EvalEngineAddress GetFunctionAddress(EvalEngineAddress addr);
