#pragma once
// Places in the standard-name table of the operator methods' internal names and of ToString.

enum : int {
    kStdNameOpExplicit = 76,
    kStdNameOpImplicit = 77,
    kStdNameOpFirst = 78,  // "&op_Addition"; the operators run on to "&op_In"
    kStdNameOpTrue = 106,
    kStdNameOpIn = 110,
    kStdNameToString = 128,
};

// The place of an operator's internal name ("&op_Addition") in the table, or -1.
int OperatorStdNameIndex(const char* name);
