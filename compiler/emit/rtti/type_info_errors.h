/*
 * Gives each internal check on type information its own number, passed to InternalError together
 * with the tag, so that a reported number leads back to the one condition that failed.
 */
#pragma once
// Internal-error numbers of run-time type information (tag "TI").

enum : int {
    kTiDeclUnitForm = 405,
    kTiStringArgumentLength = 426,
    kTiConstantAccessor = 566,
    kTiAccessorKind = 587,
    kTiParamTypeForm = 1398,
    kTiSignatureSize = 1875,
    kTiSetWithoutElement = 2575,
    kTiClassMainPartSize = 2642,
    kTiAppendedPropertiesSize = 2647,
    kTiArgumentKindSize = 3064,
    kTiOrdinalArgumentSize = 3153,
    kTiRealArgumentSubtype = 3171,
    kTiArgumentKindWrite = 3214,
    kTiAttributeBlockTooLarge = 3233,
    kTiAttributeArgumentsTooLarge = 3253,
    kTiAttributeBlockSize = 3260,
};

constexpr const char* kTiTag = "TI";
