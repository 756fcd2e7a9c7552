#pragma once
// Calls of methods, constructors, destructors and class methods reached through an instance, a
// class reference, a type name or Self: dispatched or static, Self and the hidden constructor or
// destructor flag passed, the result type of a constructor; the side effects an instance keeps
// when the method does not need it, and the result variable a function's name stands for.

#include <cstdint>

#include "argument_passing.h"

struct Node;
struct Symbol;
struct TypeRecord;

// The call of method through instance (none; a variable or expression; a class's VMT symbol; a
// type parameter's type symbol; a zero constant of a value type). staticCall non-zero asks for a
// call that is not dispatched; flagArg is the allocation flag of a constructor or the outermost
// flag of a destructor (1, 0 or -1).
Node* MakeMethodCall(Node* instance, int staticCall, int flagArg, Symbol* method, ArgumentStopTest stop);

// A method named after a dot on an instance, or reached through a with scope: a call, or where a
// routine value is wanted a method pointer or the routine.
Node* ParseDotMethod(Node* instance, Symbol* method, std::uint8_t context);

// A method named after a dot on a type name; on an ancestor object type inside a descendant's
// method.
Node* MakeClassMethodCall(TypeRecord* type, Symbol* method);
Node* MakeInheritedMethodCall(TypeRecord* ancestorType, Symbol* method);

// The call after the side effects of the instance it does not pass; the call when there are none.
Node* FixSelfSideEffects(Node* instance, Node* call);
bool HasSideEffects(Node* tree);

// The result variable the routine symbol (or its overloads) stands for in the bodies being
// compiled, innermost first; or null.
Symbol* ReturnValue(Symbol* symbol);

// The method, constructor or destructor of the structured type that the routine implements, or
// null.
Symbol* MethodOfRoutine(TypeRecord* owner, Symbol* routine);

// The routine whose body is compiled now is a constructor, a destructor: the kind of the method
// (16 to 18) it implements, or 0.
std::uint8_t CurrentMethodKind();

// What method calls need of code emission, built elsewhere. Null: the instance as it stands.
struct MethodCallServices {
    // The run-time class of a type parameter reached through its type symbol.
    Node* (*makeGetClassTypeValueNode)(Node* typeParamSym);
};
extern MethodCallServices methodCallServices;

// Installs the method calls, the dispatch-interface and helper redirections, the inherited calls
// and the abstract-method enumeration into the parser's hooks.
void InstallMethodCalls();

// Internal-error numbers (tag "E").
enum : int {
    kEMethodValueTypeSelf = 1461,
    kEMethodDestructorFlag = 1462,
    kEMethodHelperAttr = 1463,
    kEMethodHelperMember = 1464,
    kEMethodGetHelperIntf = 1465,
    kEMethodDispatchCallee = 1466,
    kEInheritedArgumentType = 1471,
};
