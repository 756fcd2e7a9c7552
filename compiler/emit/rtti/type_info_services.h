#pragma once
// Run-time type information behind the hooks of the parser, the generics and the package
// information table: requests for records, which types get one and references to them, and
// which private members extended information keeps. Filled once when the library starts.

void InstallTypeInfoServices();
