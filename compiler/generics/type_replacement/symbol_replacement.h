#pragma once
// Symbols referred to by generic code, mapped to their counterparts in an instance: members by
// their position in the instance's member list, routines and class variables to their
// implementation or storage, enumeration constants through the copied enumeration, and a typed
// constant declared in a generic method to a new constant named after the instance.

#include <cstdint>

struct CloneTypeContext;
struct StrBuf;
struct Symbol;
struct TypeList;

// The counterpart of sym under the context, or sym itself when it has none.
Symbol* ReplaceSymbol(CloneTypeContext* ctx, Symbol* sym);
// Appends the name path of a routine: its enclosing routines first, then its member name, each
// generic one followed by "<", its arguments taken in turn from typeArgs, and ">". Returns the
// number of arguments taken.
std::int32_t AppendNestedProcName(StrBuf* sb, Symbol* routine, TypeList* typeArgs);
