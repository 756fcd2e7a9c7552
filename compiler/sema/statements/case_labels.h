#pragma once
// The label ranges of a case statement: each branch's labels are read as constants of the
// selector's label type and entered into one list of non-overlapping 32-bit ranges, kept in
// descending order while the statement is parsed (a new label usually lands at the head) and
// turned ascending once all branches are read. Adjacent ranges of one branch are merged, so
// that the code generator sees 1..6 where the source wrote 1..3, 4..6.

#include <cstdint>

struct CaseBranch;
struct CaseLabel;
struct TypeRecord;

// Enters low..high for branch into the descending list; a range that overlaps one already
// there reports E2030 and is not entered.
void AddCaseLabelRange(std::int32_t low, std::int32_t high, CaseBranch* branch, CaseLabel** list);
// Turns the descending list into ascending order.
CaseLabel* ReverseLabelList(CaseLabel* list);
// Reads the labels of one branch up to and including its ":" at the current token: constants
// compatible with the selector's type rangeType, checked against its bounds (x1018) at their full
// value, cut to 32 bits and entered; a range that then wraps past 2147483647 becomes two.
void CaseLabelList(TypeRecord* rangeType, CaseBranch* branch, CaseLabel** list);
// Without an else part a branch whose statement is empty does nothing: its ranges are removed,
// so that those values leave the statement as any unlisted value does.
void DropEmptyBranchLabels(CaseLabel** list);
// The branch whose range holds value, or null; for a selector known at compile time.
CaseBranch* CaseBranchForValue(CaseLabel* list, std::int32_t value);
