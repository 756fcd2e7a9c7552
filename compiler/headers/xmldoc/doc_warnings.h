#pragma once
// The warnings about documentation comments, by their index in the warning table (each can be
// switched by its identifier: XML_EXPECTED_CHARACTER, XML_CREF_NO_RESOLVE, XML_NO_PARM,
// XML_NO_MATCHING_PARM).

enum : int {
    kWarnXmlExpectedCharacter = 78,  // x1205
    kWarnXmlCrefNoResolve = 79,      // x1206
    kWarnXmlNoParm = 80,             // x1207
    kWarnXmlNoMatchingParm = 81,     // x1208
};
