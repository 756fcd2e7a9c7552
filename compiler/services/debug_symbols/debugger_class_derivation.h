// Whether one class derives from another, both named as the debuggee's execution point sees them.
#pragma once

// The answers of IsClassDerived.
enum : int {
    kClassNotDerived = 1,
    kClassDerived = 2,
    kParentClassUnknown = 4,
    kChildClassUnknown = 8,
};

// kClassDerived when the type named child derives from the type named parent, else
// kClassNotDerived; kChildClassUnknown or kParentClassUnknown when a name denotes nothing.
int IsClassDerived(char* parentClass, char* childClass);
