#include "DbkGuid.h"

#include <cstdio>

void dbkGuidText(REFGUID g, char (&out)[37]) {
    std::snprintf(out, sizeof out, "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned long>(g.Data1), unsigned(g.Data2), unsigned(g.Data3), unsigned(g.Data4[0]),
                  unsigned(g.Data4[1]), unsigned(g.Data4[2]), unsigned(g.Data4[3]), unsigned(g.Data4[4]),
                  unsigned(g.Data4[5]), unsigned(g.Data4[6]), unsigned(g.Data4[7]));
}

void dbkGuidRegistryForm(REFGUID g, char (&out)[39]) {
    char text[37];
    dbkGuidText(g, text);
    std::snprintf(out, sizeof out, "{%s}", text);
}
