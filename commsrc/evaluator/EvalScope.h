// A timed trace scope with an explicit name, for the evaluator host's traces.
#pragma once

#include "DbkTrace.h"

#define EVAL_SCOPE(var, name)                                  \
    static DbkTimingInfo var##_site(name, __FILE__, __LINE__); \
    EntryTrace var(var##_site)
