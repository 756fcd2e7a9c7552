#pragma once
// Internal-error numbers of the classic link names (tag "MA").

enum : int {
    kMaClassicBufferFull = 4101,     // a character past the name buffer's last byte
    kMaClassicNameTooLong = 4102,    // the finished name filled the whole buffer
    kMaClassicLengthSlot = 4103,     // a length-prefixed name of 1000 bytes or more
    kMaClassicUntypedNotVar = 4104,  // an untyped parameter that is not a var parameter
    kMaClassicIntegerRange = 4105,   // an integer type of an unexpected range class
    kMaClassicTypeForm = 4106,       // a type form that has no code
};
