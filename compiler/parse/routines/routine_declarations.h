#pragma once
// Routine declarations: one routine heading (global or nested routine, method implementation,
// class operator, class constructor or destructor) matched with its forward, interface or class
// declaration or entered as a new routine or overload, then its directives and, where one
// follows, its body; and the standard routines declared from their built-in texts.

#include <cstdint>

struct Symbol;

// Heading forms of ProcDecl.
enum : int {
    kHeadingOrdinary = 0,
    kHeadingClassInitializer = 1,  // class constructor or destructor
    kHeadingOperator = 2,          // class operator
};

// At the token after PROCEDURE, FUNCTION, CONSTRUCTOR, DESTRUCTOR or OPERATOR. kind: 10 routine,
// 16 method, 17 constructor, 18 destructor; flags: the routine-type bits of the heading (class,
// function, constructor, destructor).
void ProcDecl(std::uint8_t kind, int inInterface, std::uint32_t flags, int form);
// One built-in declaration text, already opened as the source: optional attributes, then a
// PROCEDURE or FUNCTION heading; returns the routine.
Symbol* StdProcDecl();
// A "<...>" list of type parameters from the current "<": through the generics parser when one is
// installed, else as names without constraints.
Symbol* ParseTypeParams();

// Member name of a class operator by its directive-word code (59 to 93); null outside.
const char* OperatorMemberName(int directiveCode);

// Internal-error numbers (tag "D") of malformed built-in declarations.
enum : int {
    kDStdProcHeading = 4451,
    kDStdProcForward = 4452,
};
