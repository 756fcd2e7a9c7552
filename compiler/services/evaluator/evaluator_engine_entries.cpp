// The empty answers of the engine entries still to come.

#include "evaluator_engine_entries.h"
