// Whether one managed class derives from another: the walk up a class's parents, and the evaluator's
// answer to the client by class names.
#pragma once

class WMCClass;

// True when derived has base among its parents; a class is not derived from itself. Parents in other
// modules (TypeRef tokens) are found by name in the current application domain.
bool isDerived(WMCClass* base, WMCClass* derived);
