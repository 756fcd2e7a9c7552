#pragma once
// The standard routines declared in System's scope while System itself is compiled.

// Every row of the standard routine table: its built-in declarations parsed in the current (System)
// scope, each made a standard routine (kind 13) of the row's id marked predefined (0x40), an
// overload set for several; a row without declarations is a predefined name of the void type.
void InitStdProc();

// Internal-error numbers (tag "STDPROC").
enum : int {
    kStdProcDeclNotRoutine = 227,
    kStdProcDeclOtherName = 228,
};
