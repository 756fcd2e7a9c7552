// The inspector of a class, value type or object instance: its fields, methods and properties
// with those of its base classes, optionally sorted by name and qualified by the declaring class,
// and the texts of enumerations, currency, TBcd and the Ostrel string records.
#pragma once

#include <cstdint>
#include <vector>

#include "ObjInsp.h"

class WMCClass;
class WMCFunction;
class FieldVal;
struct WMCFieldRec;
struct WMCNamedWords;

class ClassInsp : public ObjInsp {
public:
    // Shows inherited members unless told otherwise.
    ClassInsp(WMCThread* thread, WMCEvaluator* eval, const char* exprText, const CodePos& scopePos, WMCClass* cls,
              const SingleVal* value);
    ClassInsp(WMCThread* thread, WMCEvaluator* eval, const char* exprText, const CodePos& scopePos, WMCClass* cls,
              const AggrVal* aggr);
    ~ClassInsp() override;

    void valRefresh() override;
    bool toStr(char* buf, int32_t size) override;

    // The counts of ourClass and, with inherited, of its base classes, which it collects.
    void countFields(bool inherited);
    // The display order of each member kind by its sort key.
    void mkAlphaVecs();
    void dropAlphaVecs();

    // Members by kind, counted over ourClass and then each base class.
    enum MemberKind { fieldKind, methodKind, propKind };
    struct MemberRef {
        WMCClass* cls = nullptr;  // the declaring class
        int32_t ix = 0;           // in that class
        bool inherited = false;
    };
    // A display position (through the sort vector while it is valid) as a member; false outside.
    bool memberAt(MemberKind kind, int32_t displayPos, MemberRef* out);
    // The member's name as shown: qualified by its class when inherited and asked to.
    LPSTR memberName(MemberKind kind, const MemberRef& m);
    // A field's value with the aggregate as its owner (none for a static field); the caller deletes it.
    FieldVal* fieldVal(const MemberRef& m);
    // A field's name and value texts; false when the aggregate could not be had.
    bool fieldTexts(int32_t displayPos, LPSTR* name, LPSTR* type, LPSTR* value, InspectItemFlags_t* flags);
    // The enumeration, currency or record text; nothing for other classes.
    bool recordText(char* buf, int32_t size);
    bool isValueRecord();

    WMCClass* ourClass;
    std::vector<WMCClass*> superClasses;
    int32_t totFields = 0;
    int32_t totMethods = 0;
    int32_t totProps = 0;
    bool alphaValid = false;
    std::vector<int32_t> fieldAlpha, methAlpha, propAlpha;
    bool isEnum = false;
    bool isCurrency = false;

protected:
    HRESULT doValue(LPSTR* valuePtr) override;
    HRESULT doGetBaseInfo(int32_t index, LPSTR* typeName, int32_t* membStart, int32_t* membCount, int32_t* methStart,
                          int32_t* methCount, int32_t* propStart, int32_t* propCount) override;
    HRESULT doGetMember(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                        InspectItemFlags_t* flags, int32_t* rc) override;
    // A property's value through its getter, called on the inspected object on the evaluator
    // thread: the value now, or "evaluating <getter>" and the deferred result while it runs.
    HRESULT readProperty(const MemberRef& m, const WMCNamedWords& prop, WMCFunction* getter, int32_t index,
                         LPSTR nameText, LPSTR typeText, LPSTR* value, uint32_t memberFlags);
    HRESULT doGetProperty(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, InspectItemFlags_t* flags,
                          int32_t* rc) override;
    HRESULT doGetMeth(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                      InspectItemFlags_t* flags, int32_t* rc) override;
    HRESULT doSetDisplayFlags(InspectDisplayFlags_t newFlags, InspectDisplayFlags_t* oldFlags) override;
    HRESULT doSubInsp(int32_t membMethFlag, int32_t index, IDbkInspect** inspPtr) override;

private:
    // The count of a kind in one class.
    static int32_t countOf(WMCClass* c, MemberKind kind);
    int32_t totalOf(MemberKind kind) const;
};

// The text of a TBcd: precision digits of the fraction's nibbles, the sign and decimals byte.
void formatTBcd(int32_t precision, uint8_t signSpecialPlaces, const uint8_t* fraction, int32_t fractionLen, char* buf,
                int32_t size);
