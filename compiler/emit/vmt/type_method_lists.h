#pragma once
// A class's extended method list: the methods its extended method table describes, in table
// order, and its array properties with the table positions of their getters and setters. The
// method table builds it; the class's type information takes it out of the list of pending ones
// (a class whose type information is written before its table finds none).

#include <cstdint>
#include <memory>
#include <vector>

#include "class_type_records.h"

struct Symbol;

struct TypeMethodList {
    Symbol* typeSym;
    std::vector<Symbol*> methods;
    std::vector<ArrayPropertyEntry> arrayProperties;
    // The view the class records read.
    ClassMethodList view;
};

// Builds the list of a class under its RTTI visibility mask and keeps it until it is taken.
TypeMethodList* BuildTypeMethodList(Symbol* typeSym);
// Takes the kept list of a class out; null when there is none.
std::unique_ptr<TypeMethodList> ExtractTypeMethodList(const Symbol* typeSym);
