/*
 * Binds the argumentPassing table to the parameter-passing rules, including the slice parser that
 * CbParseArgument tries.
 */
#include "argument_passing.h"

#include "parameter_passing.h"
#include "real_types.h"

ArgumentPassing argumentPassing = {ParseParameters,    PassOpenArray,
                                   PassAsConstParam,   PassAsVarOrUntypedConstParam,
                                   PassAsVarargsParam, ParseSliceIntoFakeCall};
