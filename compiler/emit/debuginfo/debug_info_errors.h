// Internal errors of the symbolic debug information (tag "DBG"); each ends the link.
#pragma once

constexpr const char* kDbgTag = "DBG";

enum : int {
    kDbgCallingConvention = 621,  // a procedure type's convention has no debug code
    kDbgDamagedBuffer = 911,      // a record buffer's check word was overwritten
    kDbgVarParamUnnamed = 1224,   // a var parameter of an unnamed type of known size has no reference
    kDbgFixedSlotTaken = 1295,    // one of the fixed reference slots holds a type
    kDbgSubrangeRootSize = 1471,  // a root subrange of a size no integer primitive has
    kDbgFormInTable = 1988,       // a type of a form that never gets a record reached the table
    kDbgNullType = 2281,          // a type index asked for no type
};
