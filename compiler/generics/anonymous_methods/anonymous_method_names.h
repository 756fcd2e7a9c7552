#pragma once
// The names the anonymous-method conversion gives what it generates: the base name, local name
// and path of a routine block, the method-reference interface of an anonymous method with its one
// method, the activation-record class of a block, its link fields and the locals of the entry
// code. Every name contains a character no source identifier has, so none can clash with a
// declared one.

#include <cstdint>

struct ProcBlock;
struct StrBuf;

// The fields and locals of activation records.
inline constexpr const char kActRecParentField[] = "___Parent";
inline constexpr const char kActRecParentLifeField[] = "___ParentLife";
inline constexpr const char kActRecFrameLocal[] = "$frame";
inline constexpr const char kActRecLifeLocal[] = "$life";
inline constexpr const char kUnnamedTempLocal[] = "$";

// A named block: its parent's base name, "." and the routine's name when nested, the routine's
// name alone at level 0, "[n]" for an overload with n overloads after it; an unnamed block: its
// parent's base name and "$" with its anonymous index.
void AppendBlockBaseName(StrBuf* sb, const ProcBlock* block);
// A named block: its routine's declaring class's local name, else the routine's name; an unnamed
// block: its parent's local name and "$[[n]]" with a tab.
void AppendBlockLocalName(StrBuf* sb, const ProcBlock* block);
// Empty for the root and a named block; else the parent's path and "$" with the anonymous index.
void AppendBlockPath(StrBuf* sb, const ProcBlock* block);

// Whether the tree's root is a generic routine body whose generated types are generic.
int IsGenericRootBlock();
// The number of the root routine's own type parameters (0 outside a generic root).
std::int32_t RootOwnTypeParamCount();

// "." in a generic root, the base name, "$Intf" and the arity suffix of the root's parameters.
void AppendMethRefIntfName(StrBuf* sb, const ProcBlock* anon);
// The path and "$Body".
void AppendMethRefBodyName(StrBuf* sb, const ProcBlock* anon);
// "@" in a generic root, the base name, "$ActRec" and the arity suffix.
void AppendActRecName(StrBuf* sb, const ProcBlock* block);
