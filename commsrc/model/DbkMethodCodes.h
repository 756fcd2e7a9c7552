// Method codes of the remote kernel protocol: one number from 1 to 288 for every method and
// client callback, shared by the proxies and the server stubs. They follow from the interface
// table: one group per interface in a fixed order; inside a group the interface's own methods
// in ASCII order of their names, then the inherited ones, nearest base first, each base's in
// slot order. A proxy sends an inherited method under its own interface's code.
#pragma once

#include <cstddef>
#include <cstdint>

struct DbkMethodCode {
    uint32_t code;
    const char* interfaceName;
    const char* method;
    uint32_t slot;  // the method's slot in interfaceName
};

constexpr uint32_t DBK_METHOD_CODE_COUNT = 288;

// All codes in order: entry i has code i + 1.
const DbkMethodCode* dbkMethodCodes();

// The code of a method as called through an interface (inherited methods included); 0 when
// the interface has no such method.
uint32_t dbkMethodCode(const char* interfaceName, const char* method);
// The entry of a code, or null.
const DbkMethodCode* dbkMethodByCode(uint32_t code);
