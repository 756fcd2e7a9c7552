// Internal errors of the symbolic debug information (tag "DBG"); each ends the link.
#pragma once

constexpr const char* kDbgTag = "DBG";

enum : int {
    kDbgObjPublicUnnamed = 599,       // a public type of the object form has no named symbol
    kDbgCallingConvention = 621,      // a procedure type's convention has no debug code
    kDbgObjExternalUnnamed = 656,     // an external type of the object form has no named symbol
    kDbgDamagedBuffer = 911,          // a record buffer's check word was overwritten
    kDbgVarParamUnnamed = 1224,       // a var parameter of an unnamed type of known size has no reference
    kDbgFixedSlotTaken = 1295,        // one of the fixed reference slots holds a type
    kDbgSubrangeRootSize = 1471,      // a root subrange of a size no integer primitive has
    kDbgFormInTable = 1988,           // a type of a form that never gets a record reached the table
    kDbgVarLocBlockEmpty = 2113,      // a routine's variable-location block claims no bytes
    kDbgImportedTypeInImage = 2217,   // the imported-type test asked outside the object form
    kDbgNullType = 2281,              // a type index asked for no type
    kDbgTooManyPairs = 2744,          // the line walk made more pairs than the table has entries
    kDbgTooManyRanges = 2842,         // more line ranges than the unit has stretches
    kDbgWithUnitUnknown = 3051,       // an imported with temporary's unit is none the unit uses
    kDbgProcLinesMismatch = 3495,     // a routine's line record belongs to another routine
    kDbgProcLinesAfterNested = 3581,  // the same, after the routine's nested routines
    kDbgScopeTableSize = 3849,        // a unit's scope table is no whole number of records
    kDbgObjTooManyPairs = 4266,       // the object form's line walk made too many pairs
};
