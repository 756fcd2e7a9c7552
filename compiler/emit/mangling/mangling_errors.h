#pragma once
// Internal-error numbers of C++ names and link-name mangling (tag "MA").

enum : int {
    kMaNoNormalisedType = 357,             // a type replacement produced nothing
    kMaGlobalSymbolWithoutUnit = 1035,     // a global symbol whose unit is not found
    kMaPackageNameWithoutDot = 1386,       // a package's name without its leading '.'
    kMaIntegerRangeSet = 1948,             // an integer type with an unexpected range set
    kMaTypeForm = 2297,                    // a type form above the last
    kMaUntypedNotVar = 2980,               // an untyped parameter that is not a var entry
    kMaOpenArrayWithoutHigh = 3329,        // an open array without its high-bound entry
    kMaNoFreeAlternativeName = 3448,       // no free alternative name after 0x100000 tries
    kMaAlternativeNameOutsideType = 3454,  // an alternative name asked for a routine without a declaring type
};
