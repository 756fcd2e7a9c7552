#pragma once
// Implements clauses of properties (property P: TSome read GetP implements IName;): the
// interfaces a property delegates, checked against the property and attached to the class's
// entries for them.

struct Symbol;
struct TypeRecord;

// From the first interface name after IMPLEMENTS up to, not including, the ";" that ends the list.
// The property's descriptor, read accessor and type are complete; type declares it.
void ParseImplementsClause(Symbol* property, TypeRecord* type);
