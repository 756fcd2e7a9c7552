#pragma once
// The constructor arguments of a custom attribute, made into constant parameter symbols, and the
// skipping of the arguments of an attribute that is not used.

struct Symbol;
struct TypeRecord;

// At "(" or the token after the attribute's name: the arguments of a call of the attribute
// class's constructor, up to and past ")". Parsing stops before an identifier that names a
// field or property of the class (a named argument). The parameter symbols in source order.
Symbol* ParseAttributeArguments(TypeRecord* attributeClass);
// The arguments of an overloaded constructor, parsed as a call of it through the attribute class:
// the overload they fit is put in chosen (none after an error), and the parameter symbols made from
// the call's arguments are returned in source order. The same stop test as above.
Symbol* ParseAttributeCall(TypeRecord* attributeClass, Symbol* constructor, Symbol** chosen);
// Internal-error number (tag "D") of a call argument that is no argument node.
enum : int { kDAttributeArgumentNode = 4462 };
// Passes over an argument expression without evaluating it.
void SkipCAExpr();
// Passes over elements separated by "," up to, not past, the closing token.
void SkipCAExprList();
// True when the class is the System unit's TCustomAttribute or derives from it.
bool IsDerivedFromCustomAttribute(TypeRecord* type);
