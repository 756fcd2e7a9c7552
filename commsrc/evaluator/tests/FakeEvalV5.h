// The stand-in library's evaluator in the version-5 layout.
#pragma once

#include "dbeval32v5.h"

dbeval32::DbEval32V5* fakeEvalV5Make();
