// The code-insight record of a standard routine's arguments.

#include "standard_argument_insight.h"

StdArgInsightContext* stdArgInsightContext = nullptr;
