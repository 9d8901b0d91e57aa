// NSComparisonPredicate.h: one comparison of two expressions.
//
// Evaluation follows the platform: == and != compare with isEqual (numbers
// by value, strings honouring the options); the order operators compare
// strings, numbers and dates and are false when either side is nil; IN and
// CONTAINS test membership in an array, set, ordered set or dictionary (its
// values), or substrings of a string; BEGINSWITH, ENDSWITH, LIKE (with *
// and ?) and MATCHES (a regular expression matching the whole string) take
// strings and are false for anything else; BETWEEN takes a two-element
// collection {lower, upper}. ANY and ALL apply the comparison to each
// element of the left side, which must then be a collection (otherwise
// NSInvalidArgumentException).
#pragma once

#include <Foundation/NSPredicate.h>

class NSExpression;

enum NSPredicateOperatorType : NSUInteger {
    NSLessThanPredicateOperatorType = 0,
    NSLessThanOrEqualToPredicateOperatorType = 1,
    NSGreaterThanPredicateOperatorType = 2,
    NSGreaterThanOrEqualToPredicateOperatorType = 3,
    NSEqualToPredicateOperatorType = 4,
    NSNotEqualToPredicateOperatorType = 5,
    NSMatchesPredicateOperatorType = 6,
    NSLikePredicateOperatorType = 7,
    NSBeginsWithPredicateOperatorType = 8,
    NSEndsWithPredicateOperatorType = 9,
    NSInPredicateOperatorType = 10,
    NSContainsPredicateOperatorType = 99,
    NSBetweenPredicateOperatorType = 100,
};

enum NSComparisonPredicateModifier : NSUInteger {
    NSDirectPredicateModifier = 0,
    NSAllPredicateModifier = 1,
    NSAnyPredicateModifier = 2,
};

enum NSComparisonPredicateOptions : NSUInteger {
    NSCaseInsensitivePredicateOption = 0x01,
    NSDiacriticInsensitivePredicateOption = 0x02,
    NSNormalizedPredicateOption = 0x04,
};

class NSComparisonPredicate : public NSPredicate {
    OBJC_CLASS(NSComparisonPredicate, NSPredicate)
public:
    NSComparisonPredicate(NSExpression* left, NSExpression* right, NSComparisonPredicateModifier modifier, NSPredicateOperatorType type, NSUInteger options);
    ~NSComparisonPredicate() override;

    static Ref<NSComparisonPredicate> predicateWithLeftExpression(NSExpression* left, NSExpression* right, NSComparisonPredicateModifier modifier, NSPredicateOperatorType type, NSUInteger options);

    NSExpression* leftExpression() const { return m_left.get(); }
    NSExpression* rightExpression() const { return m_right.get(); }
    NSComparisonPredicateModifier comparisonPredicateModifier() const { return m_modifier; }
    NSPredicateOperatorType predicateOperatorType() const { return m_type; }
    NSUInteger options() const { return m_options; }

    // The comparison applied to two values as they are (no modifier).
    bool compareValues(NSObject* left, NSObject* right) const;

    using NSPredicate::evaluateWithObject;
    bool evaluateWithObject(NSObject* object, NSDictionary* bindings) const override;
    Ref<NSPredicate> predicateWithSubstitutionVariables(NSDictionary* variables) const override;
    Ref<NSString> predicateFormat() const override;
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;

private:
    Ref<NSExpression> m_left;
    Ref<NSExpression> m_right;
    NSComparisonPredicateModifier m_modifier;
    NSPredicateOperatorType m_type;
    NSUInteger m_options;
};
