// NSObject+HVDescribable.h: descriptions at four levels of detail (the
// platform's NSObject category HVDescribable and its collection hooks),
// tree descriptions of model objects, and the process-wide cache of
// frequently tested classes.
//
// Levels: 0 f_description (short, for logs), 1 f_debugDescription (the
// debugger), 2 f_bugDescription (bug reports), 3 f_infoDescription (full);
// levels above 3 count as 3. Collections describe their elements at the
// same level, indented four spaces a step, one per line. Any thread, as
// far as the described objects allow.
#pragma once

#include <Foundation/NSString.h>

class NSArray;
class NSDictionary;
class NSHashTable;
class NSIndexSet;
class NSMutableString;
class NSOrderedSet;
class NSSet;

using HVDescriptionLevel = NSUInteger;

// Hooks a class may implement. Each is optional, and whether a class
// overrides one decides how its objects are described.
class HVDescribable {
    OBJC_PROTOCOL(HVDescribable)
public:
    virtual ~HVDescribable() = default;
    // f_describeLevel:indent: (indent in four-space steps); nil to fall back.
    virtual Ref<NSString> f_describeLevelIndent(HVDescriptionLevel level, NSUInteger indent) const { return nullptr; }
    // f_describeLevel:; nil to fall back.
    virtual Ref<NSString> f_describeLevel(HVDescriptionLevel level) const { return nullptr; }
    // addRecursiveDescriptionToString:indentLevel: appends the object's tree.
    virtual void addRecursiveDescriptionToString(NSMutableString* string, NSUInteger indentLevel) const { }
};
OBJC_METHOD_SELECTORS(HVDescribable,
    (f_describeLevelIndent, "f_describeLevel:indent:"),
    (f_describeLevel, "f_describeLevel:"),
    (addRecursiveDescriptionToString, "addRecursiveDescriptionToString:indentLevel:"))

namespace hv {

// MARK: - NSObject(HVDescribable)

// The description at the method's level: a string is itself; collections
// give their list description; other objects answer through their hooks,
// else (above level 0) their debugDescription, else their description.
// Nil for nil.
Ref<NSString> f_description(NSObject* object);
Ref<NSString> f_debugDescription(NSObject* object);
Ref<NSString> f_bugDescription(NSObject* object);
Ref<NSString> f_infoDescription(NSObject* object);
// Level 3, as f_infoDescription.
Ref<NSString> f_recursiveDescription(NSObject* object);
// The level methods under their selectors (f_recursiveDescription is level
// 3); any other selector is an assertion and level 0.
Ref<NSString> HVDescribeWithSelector(NSObject* object, SEL selector);
// The object's tree (addRecursiveDescriptionToString:indentLevel: from
// indent 0), else its recursiveDescription, else its description.
Ref<NSString> hv_recursiveDescription(NSObject* object);

// MARK: - Collection hooks (f_describeLevel:indent:)

// "(" ... ")" with the elements one per line.
Ref<NSString> f_describeLevelIndent(NSArray* array, HVDescriptionLevel level, NSUInteger indent);
// "{(" ... ")}"; the indent is ignored (sets always start at 0).
Ref<NSString> f_describeLevelIndent(NSSet* set, HVDescriptionLevel level, NSUInteger indent);
Ref<NSString> f_describeLevelIndent(NSOrderedSet* orderedSet, HVDescriptionLevel level, NSUInteger indent);
// "{" ... "}"; the indent is ignored likewise.
Ref<NSString> f_describeLevelIndent(NSHashTable* table, HVDescriptionLevel level, NSUInteger indent);
// "{" key " = " value ";" ... "}".
Ref<NSString> f_describeLevelIndent(NSDictionary* dictionary, HVDescriptionLevel level, NSUInteger indent);
// f_describeLevel: of index sets: nil below level 2, else
// "[count:3 indexes:1 2 5]".
Ref<NSString> f_describeLevel(NSIndexSet* indexSet, HVDescriptionLevel level);

// MARK: - Functions for implementers of the hooks

// A string unchanged; else the object's f_describeLevel:indent:; else its
// level method for the level.
Ref<NSString> HVDescribeObjectAtLevel(NSObject* object, HVDescriptionLevel level, NSUInteger indent);
// A new string "<ClassName:0x...".
Ref<NSMutableString> HVDescriptionBegin(const NSObject* object);
// Appends ">" and returns the same string.
Ref<NSMutableString> HVDescriptionEnd(NSMutableString* string);
// Appends 2 x indentLevel spaces and "name:", then the value's tree at
// indentLevel + 1 when it has one, else its description and a line feed.
// Nothing for a nil value.
void HVDescriptionAppendField(NSMutableString* string, NSUInteger indentLevel, const char* fieldName, NSObject* value);

} // namespace hv

// MARK: - Class cache

// Filled once when the library is loaded, never changed: for kind-of tests
// that would otherwise look each class up anew.
extern Class HVNSArrayClass;
extern Class HVNSDataClass;
extern Class HVNSDateClass;
extern Class HVNSDictionaryClass;
extern Class HVNSHashTableClass;
extern Class HVNSMutableArrayClass;
extern Class HVNSMutableDictionaryClass;
extern Class HVNSMutableSetClass;
extern Class HVNSNullClass;
extern Class HVNSNumberClass;
extern Class HVNSOrderedSetClass;
extern Class HVNSSetClass;
extern Class HVNSStringClass;
