// NSPredicate.h: logical conditions on objects, made from a format string
// or from parts (NSComparisonPredicate, NSCompoundPredicate), evaluated on
// objects through key-value coding.
//
//   Ref<NSPredicate> p = NSPredicate::predicateWithFormat("%K == %@ AND age > %d", NSSTR("name"), name, 21);
//   p->evaluateWithObject(person);
//
// The format syntax: comparisons with ==, =, !=, <>, <, <=, =<, >, >=, =>,
// IN, BETWEEN, BEGINSWITH, ENDSWITH, CONTAINS, LIKE and MATCHES, the
// options [c], [d], [n] (and combinations) after the operator, the
// modifiers ANY, SOME, ALL and NONE before it; AND (&&), OR (||), NOT (!)
// and parentheses; TRUEPREDICATE and FALSEPREDICATE. Operands: key paths
// (with @count and the other collection keys; a key that is a reserved word
// is written with a leading #), SELF, nil and NULL, TRUE/YES and FALSE/NO,
// numbers, quoted strings ('...' or "..."), $variables, {aggregates} and the
// arguments %@ (an object), %K (a key path), %d %i %ld %lld %u %lu %llu %hd
// (integers), %f %lf %g (doubles) and %s (a C string). A format that does not
// parse raises NSInvalidArgumentException with the reason
// "Unable to parse the format string \"<format>\"".
//
// Predicates are immutable and may be shared between threads.
#pragma once

#include <Foundation/NSString.h>

#include <span>

class NSArray;
class NSDictionary;

class NSPredicate : public NSObject, public NSSecureCoding, public NSCopying {
    OBJC_CLASS(NSPredicate, NSObject, NSCopying, NSSecureCoding)
public:
    ~NSPredicate() override;

    template<class... Arguments>
    static Ref<NSPredicate> predicateWithFormat(NSString* format, const Arguments&... arguments)
    {
        const NSFormatArgument list[] = { NSFormatArgument(arguments)..., NSFormatArgument(nullptr) };
        return predicateWithFormatArguments(format, std::span(list, sizeof...(Arguments)));
    }
    template<class... Arguments>
    static Ref<NSPredicate> predicateWithFormat(const char* format, const Arguments&... arguments)
    {
        return predicateWithFormat(NSString::stringWithUTF8String(format).get(), arguments...);
    }
    static Ref<NSPredicate> predicateWithFormatArguments(NSString* format, std::span<const NSFormatArgument> arguments);
    // predicateWithFormat:argumentArray: the arguments as objects; %d and the
    // other number directives take NSNumbers, %K and %s strings.
    static Ref<NSPredicate> predicateWithFormatArgumentArray(NSString* format, NSArray* arguments);
    // TRUEPREDICATE or FALSEPREDICATE.
    static Ref<NSPredicate> predicateWithValue(bool value);

    // Whether the object satisfies the predicate; $variables must be bound
    // (the second form) or substituted first.
    bool evaluateWithObject(NSObject* object) const { return evaluateWithObject(object, nullptr); }
    virtual bool evaluateWithObject(NSObject* object, NSDictionary* bindings) const;
    // A copy whose variables are replaced by the values of `variables`; a
    // variable without a value raises NSInvalidArgumentException.
    virtual Ref<NSPredicate> predicateWithSubstitutionVariables(NSDictionary* variables) const;
    // The predicate in the format syntax, parseable again.
    virtual Ref<NSString> predicateFormat() const;

    // NSCoding: the format under "NSPredicate".
    // Every predicate is archived as an NSPredicate.
    void encodeWithCoder(NSCoder* coder) const override;
    Class classForCoder() const override;
    static Ref<NSObject> predicateWithCoder(NSCoder* coder);

    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override { return predicateFormat(); }
    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<NSPredicate*>(this)); }

protected:
    NSPredicate() = default;
};
