#pragma once
// The actual parameters of a call whose routine is known: each argument parsed the way its
// formal wants it and turned into what code generation expects (a converted value, an address,
// an address and a high bound for an open array, a promoted varargs value), defaults appended
// for the formals left out at the end; the open-array constructor [...] with the items of an
// array of const, and the standard routine Slice.

#include <cstdint>

#include "standard_routine_ids.h"

struct DefaultParam;
struct Node;
struct Symbol;
struct TypeRecord;

// Flags of ParseParameters.
enum : std::uint32_t {
    kParseParamsVarargs = 0x01,             // the routine is varargs
    kParseParamsStopAfterOpenArray = 0x02,  // parsing ends after the first open-array formal
};

// The mark an argument cell takes from its formal's flag byte (an out parameter), and the one
// of the range check over a Slice count; both in the node flags.
enum : std::uint8_t { kArgCellOut = 0x80, kSliceBoundChecked = 0x80 };

// The marker of the save-in-temporary nodes (kind 186) that share one temporary between an open
// array's data and its high bound: the spare byte holds -1.
constexpr std::uint8_t kSharedSaveMark = 0xFF;

// Whether a formal of the type takes a routine value uncalled: a procedural type or a
// method-reference interface.
bool IsRoutineValueType(TypeRecord* t);

// Asked before each argument: non-zero ends argument parsing.
using ArgumentStopTest = int (*)();

// What passing parameters needs of code emission and code insight. Each may be null; the
// comment says what is done then.
struct ParameterPassingServices {
    // The tree of High of a dynamic-array value (null: a standard-routine call node, kind 172,
    // over the value, whose routine number code emission fills).
    Node* (*callDynArrayHigh)(Node* value);
    // At the code-insight point before an argument (null: nothing).
    void (*argumentInsight)();
    // The routine of a call whose name the code-insight point follows (null: nothing).
    void (*calleeInsight)(Symbol* callee);
};
extern ParameterPassingServices parameterPassingServices;

// A call's code-insight context (kind 3), active while its arguments are parsed in code-insight
// mode: the argument index (1 for the first, one more per argument or comma met) and the places
// of the routine's name and of the commas at indexes 2 to 32; the type the routine is reached
// through, the routine (a routine value's type symbol), and the arguments parsed so far of an
// overloaded call.
constexpr std::uint8_t kArgumentInsightKind = 3;

// At the code-insight point with a call's context active: code insight takes over for the
// argument.
void ArgumentInsightAtPoint();
// The current token's 0-based column, as the context holds places.
std::int32_t ArgumentInsightColumn();
// In code-insight mode with a call's context active: the next argument's index, and the current
// token's place recorded for the first 32.
void AdvanceArgumentInsight();

// At the first token of the first argument: parses the arguments against the formals from
// formal on, with the routine's default values (or none); returns the first argument cell, the
// list in formal order. The token after the arguments (normally ")") stays current.
Node* ParseParameters(Node* call, DefaultParam* defaults, Symbol* formal, std::uint32_t flags, ArgumentStopTest stop);

// A static array indexed from 0 whose elements have the given character form: an item of an array of
// const passes it as a pointer to its characters.
bool IsZeroBasedArrayOf(TypeRecord* t, std::uint8_t charForm);

// Appends the data and high-bound cells of an open-array formal of type t at *link, for the
// argument e (parsed here when null); varFlags is the formal's flag byte for a by-reference
// formal, else 0. Returns the link after the high-bound cell.
Node** PassOpenArray(Node** link, Symbol* formal, TypeRecord* t, std::uint8_t varFlags, Node* e);

// After "[": the items up to "]" as an array constructor of element type elem (kind 201).
Node* OpenArrayConstructor(TypeRecord* elem);
// A kind-201 node typed array[0..n-1] of elem over the n argument cells.
Node* MakeOpenArrayConstructorNode(TypeRecord* elem, Node* items);

// At an identifier naming the standard routine Slice: its call (kind 173) with the array and
// the count as arguments; at any other token null, nothing consumed.
Node* ParseSliceIntoFakeCall();

// Appends an argument cell of the formal's type (e's for the varargs pseudo parameter) holding
// e at *link; returns the link of its next field.
Node** NewArg(Node** link, Symbol* formal, Node* e);
// A constant node of a default value.
Node* MakeDefValueNode(DefaultParam* entry);
// The address of a converted argument of a const parameter passed by reference.
Node* PassAsConstParam(Node* call, Symbol* formal, Node* e);
// The address of the argument of a var, out or untyped const formal after its checks.
Node* PassAsVarOrUntypedConstParam(Symbol* formal, Node* e);

// Internal-error numbers (tag "E").
enum : int {
    kEOpenArrayFormalForm = 1340,
    kEVarConstantNotString = 1341,
};
