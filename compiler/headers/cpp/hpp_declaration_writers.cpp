// The header's declaration writers, filled by the parts that write declarations.

#include "hpp_declaration_writers.h"

HppDeclarationWriters hppDeclarationWriters;
