#pragma once
// Whether the browser shows a routine as a function, and the display texts of standard routines.

struct Symbol;
struct TypeRecord;

// The argument and result texts of a standard routine (null when it has none), as the standard
// routine table keeps them for the IDE, and the procedure type whose parameters code insight lists
// for it; until that table is bound every routine has none.
struct StandardRoutineTexts {
    const char* (*parameters)(const Symbol* routine);
    const char* (*result)(const Symbol* routine);
    TypeRecord* (*procType)(const Symbol* routine);
};
extern StandardRoutineTexts standardRoutineTexts;

const char* StandardRoutineParameterText(const Symbol* routine);
const char* StandardRoutineResultText(const Symbol* routine);
// A routine, method, constructor or destructor whose procedure type's result type is not void;
// a standard routine that has a result text and is none of the few that only look like one
// (Append, Assign, BlockRead, BlockWrite, Close, Dec, Fail, New, AssignFile).
bool RoutineIsFunction(const Symbol* routine);
