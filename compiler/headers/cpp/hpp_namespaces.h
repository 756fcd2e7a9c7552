#pragma once
// The C++ namespaces of a header: one nested namespace per dotted part of the unit's name, closed
// and entered again around emitted lines, and the using-directives written after the last close.

#include <cstdint>

struct UnitRecord;

namespace hpp {

struct NamespaceLevel {
    NamespaceLevel* outer;  // null for the outermost
    const char* name;       // this level's part of the dotted name
    std::uint8_t open;      // the opening is written and not closed yet
    std::int8_t depth;      // 0 for the outermost
};

// Whether the header is written with namespaces (the N of -JPHNE, also part of -JL).
bool NamespacesOn();
// Opens the unit's namespaces: the levels made and opened on the first call, reopened later
// (E2576 for each level still open). Without force nothing is written while namespaces are off.
void OpenNamespaceOfUnit(UnitRecord* unit, bool force);
// Closes every open level innermost first ("}\t/* namespace X */"); with withUsing the
// using-directives follow, innermost first. Nothing is written while namespaces are off.
void CloseAllNamespaces(bool withUsing);

}  // namespace hpp
