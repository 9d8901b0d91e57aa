// NSComparisonPredicate.cpp
#include <Foundation/NSComparisonPredicate.h>

#include "StringInternal.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSException.h>
#include <Foundation/NSExpression.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSRegularExpression.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSSortDescriptor.h>

#include <optional>

OBJC_REGISTER_CLASS(NSComparisonPredicate)

namespace {

NSObject* orNil(NSObject* value)
{
    return value == NSNull::null() ? nullptr : value;
}

bool isCollection(NSObject* value)
{
    return dyn_cast<NSArray>(value) || dyn_cast<NSSet>(value) || dyn_cast<NSOrderedSet>(value);
}

// Calls `visit` for each element until it answers true; answers whether one
// did. Dictionaries visit their values.
template<class Visit>
bool anyElement(NSObject* collection, const Visit& visit)
{
    if (auto* array = dyn_cast<NSArray>(collection)) {
        for (NSObject* element : *array) {
            if (visit(orNil(element)))
                return true;
        }
        return false;
    }
    if (auto* set = dyn_cast<NSSet>(collection)) {
        for (NSObject* element : *set) {
            if (visit(orNil(element)))
                return true;
        }
        return false;
    }
    if (auto* orderedSet = dyn_cast<NSOrderedSet>(collection)) {
        for (NSObject* element : *orderedSet) {
            if (visit(orNil(element)))
                return true;
        }
        return false;
    }
    if (auto* dictionary = dyn_cast<NSDictionary>(collection)) {
        for (NSObject* key : *dictionary) {
            if (visit(orNil(dictionary->objectForKey(key))))
                return true;
        }
    }
    return false;
}

unsigned stringOptions(NSUInteger options)
{
    unsigned result = 0;
    if (options & NSCaseInsensitivePredicateOption)
        result |= NSCaseInsensitiveSearch;
    if (options & NSDiacriticInsensitivePredicateOption)
        result |= NSDiacriticInsensitiveSearch;
    return result;
}

bool equalValues(NSObject* left, NSObject* right, NSUInteger options)
{
    left = orNil(left);
    right = orNil(right);
    if (!left || !right)
        return left == right;
    auto* leftString = dyn_cast<NSString>(left);
    auto* rightString = dyn_cast<NSString>(right);
    if (leftString && rightString) {
        if (!stringOptions(options))
            return leftString->isEqualToString(rightString);
        return leftString->compare(rightString, static_cast<NSStringCompareOptions>(stringOptions(options))) == NSOrderedSame;
    }
    auto* leftNumber = dyn_cast<NSNumber>(left);
    auto* rightNumber = dyn_cast<NSNumber>(right);
    if (leftNumber && rightNumber)
        return leftNumber->compare(rightNumber) == NSOrderedSame;
    return left->isEqual(right);
}

// The order of two values, or nothing when either is nil or they cannot
// be ordered against each other.
std::optional<NSComparisonResult> orderValues(NSObject* left, NSObject* right, NSUInteger options)
{
    left = orNil(left);
    right = orNil(right);
    if (!left || !right)
        return std::nullopt;
    auto* leftString = dyn_cast<NSString>(left);
    auto* rightString = dyn_cast<NSString>(right);
    if (leftString || rightString) {
        if (!leftString || !rightString)
            return std::nullopt;
        return leftString->compare(rightString, static_cast<NSStringCompareOptions>(stringOptions(options)));
    }
    auto* leftNumber = dyn_cast<NSNumber>(left);
    auto* rightNumber = dyn_cast<NSNumber>(right);
    if (leftNumber || rightNumber) {
        if (!leftNumber || !rightNumber)
            return std::nullopt;
        return leftNumber->compare(rightNumber);
    }
    auto* leftDate = dyn_cast<NSDate>(left);
    auto* rightDate = dyn_cast<NSDate>(right);
    if (leftDate || rightDate) {
        if (!leftDate || !rightDate)
            return std::nullopt;
        return leftDate->compare(rightDate);
    }
    return NSCompareObjectsWithSelector(left, right, SEL());
}

std::u16string folded(NSString* string, NSUInteger options)
{
    unsigned compareOptions = stringOptions(options);
    if (!compareOptions)
        return string->characters();
    return Strings::foldedComparisonKey(string->characters(), compareOptions);
}

// LIKE: * matches any run of characters, ? one character; \ escapes.
bool likeMatches(std::u16string_view text, std::u16string_view pattern)
{
    size_t t = 0;
    size_t p = 0;
    size_t starPattern = std::u16string_view::npos;
    size_t starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '\\' && p + 1 < pattern.size() && pattern[p + 1] == text[t]) {
            p += 2;
            ++t;
        } else if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] == text[t] && pattern[p] != '*' && pattern[p] != '\\'))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starText = t;
        } else if (starPattern != std::u16string_view::npos) {
            p = starPattern + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool stringOperation(NSPredicateOperatorType type, NSString* left, NSString* right, NSUInteger options)
{
    switch (type) {
    case NSBeginsWithPredicateOperatorType:
    case NSEndsWithPredicateOperatorType:
    case NSContainsPredicateOperatorType: {
        if (!right->length())
            return false;
        std::u16string haystack = folded(left, options);
        std::u16string needle = folded(right, options);
        if (needle.size() > haystack.size())
            return false;
        if (type == NSBeginsWithPredicateOperatorType)
            return std::u16string_view(haystack).starts_with(needle);
        if (type == NSEndsWithPredicateOperatorType)
            return std::u16string_view(haystack).ends_with(needle);
        return haystack.find(needle) != std::u16string::npos;
    }
    case NSLikePredicateOperatorType:
        return likeMatches(folded(left, options), folded(right, options));
    case NSMatchesPredicateOperatorType: {
        Ref<NSError> error;
        NSUInteger regexOptions = (options & NSCaseInsensitivePredicateOption) ? static_cast<NSUInteger>(NSRegularExpressionCaseInsensitive) : 0;
        Ref<NSString> anchored = NSString::stringWithFormat("^(?:%@)$", right);
        Ref<NSRegularExpression> expression = NSRegularExpression::regularExpressionWithPattern(anchored, regexOptions, &error);
        if (!expression)
            NSException::raise(NSInvalidArgumentException, "Can't do regex matching, reason: Can't open pattern U_REGEX_RULE_SYNTAX (string %@, pattern %@)", left, right);
        std::u16string subject = (options & NSDiacriticInsensitivePredicateOption) ? folded(left, NSDiacriticInsensitivePredicateOption) : left->characters();
        Ref<NSString> target = make<NSString>(std::move(subject));
        return expression->rangeOfFirstMatchInString(target, 0, NSMakeRange(0, target->length())).location != NSNotFound;
    }
    default:
        return false;
    }
}

const char* operatorName(NSPredicateOperatorType type)
{
    switch (type) {
    case NSLessThanPredicateOperatorType:
        return "<";
    case NSLessThanOrEqualToPredicateOperatorType:
        return "<=";
    case NSGreaterThanPredicateOperatorType:
        return ">";
    case NSGreaterThanOrEqualToPredicateOperatorType:
        return ">=";
    case NSEqualToPredicateOperatorType:
        return "==";
    case NSNotEqualToPredicateOperatorType:
        return "!=";
    case NSMatchesPredicateOperatorType:
        return "MATCHES";
    case NSLikePredicateOperatorType:
        return "LIKE";
    case NSBeginsWithPredicateOperatorType:
        return "BEGINSWITH";
    case NSEndsWithPredicateOperatorType:
        return "ENDSWITH";
    case NSInPredicateOperatorType:
        return "IN";
    case NSContainsPredicateOperatorType:
        return "CONTAINS";
    case NSBetweenPredicateOperatorType:
        return "BETWEEN";
    }
    return "?";
}

} // namespace

NSComparisonPredicate::NSComparisonPredicate(NSExpression* left, NSExpression* right, NSComparisonPredicateModifier modifier, NSPredicateOperatorType type, NSUInteger options)
    : m_left(left)
    , m_right(right)
    , m_modifier(modifier)
    , m_type(type)
    , m_options(options)
{
    if (!left || !right)
        NSException::raise(NSInvalidArgumentException, "%s: an expression is nil", "-[NSComparisonPredicate initWithLeftExpression:rightExpression:modifier:type:options:]");
}

NSComparisonPredicate::~NSComparisonPredicate() = default;

Ref<NSComparisonPredicate> NSComparisonPredicate::predicateWithLeftExpression(NSExpression* left, NSExpression* right, NSComparisonPredicateModifier modifier, NSPredicateOperatorType type, NSUInteger options)
{
    return make<NSComparisonPredicate>(left, right, modifier, type, options);
}

bool NSComparisonPredicate::compareValues(NSObject* left, NSObject* right) const
{
    left = orNil(left);
    right = orNil(right);
    switch (m_type) {
    case NSEqualToPredicateOperatorType:
        return equalValues(left, right, m_options);
    case NSNotEqualToPredicateOperatorType:
        return !equalValues(left, right, m_options);
    case NSLessThanPredicateOperatorType:
    case NSLessThanOrEqualToPredicateOperatorType:
    case NSGreaterThanPredicateOperatorType:
    case NSGreaterThanOrEqualToPredicateOperatorType: {
        std::optional<NSComparisonResult> order = orderValues(left, right, m_options);
        if (!order)
            return false;
        switch (m_type) {
        case NSLessThanPredicateOperatorType:
            return *order == NSOrderedAscending;
        case NSLessThanOrEqualToPredicateOperatorType:
            return *order != NSOrderedDescending;
        case NSGreaterThanPredicateOperatorType:
            return *order == NSOrderedDescending;
        default:
            return *order != NSOrderedAscending;
        }
    }
    case NSBeginsWithPredicateOperatorType:
    case NSEndsWithPredicateOperatorType:
    case NSLikePredicateOperatorType:
    case NSMatchesPredicateOperatorType: {
        auto* leftString = dyn_cast<NSString>(left);
        auto* rightString = dyn_cast<NSString>(right);
        return leftString && rightString && stringOperation(m_type, leftString, rightString, m_options);
    }
    case NSContainsPredicateOperatorType: {
        if (auto* leftString = dyn_cast<NSString>(left)) {
            auto* rightString = dyn_cast<NSString>(right);
            return rightString && stringOperation(m_type, leftString, rightString, m_options);
        }
        if (!left)
            return false;
        if (!isCollection(left) && !dyn_cast<NSDictionary>(left))
            NSException::raise(NSInvalidArgumentException, "Can't look for value (%@) in string (%@); value is not a string ", right, left);
        return anyElement(left, [&](NSObject* element) { return equalValues(element, right, m_options); });
    }
    case NSInPredicateOperatorType: {
        if (!right)
            return false;
        if (auto* rightString = dyn_cast<NSString>(right)) {
            auto* leftString = dyn_cast<NSString>(left);
            return leftString && stringOperation(NSContainsPredicateOperatorType, rightString, leftString, m_options);
        }
        if (!isCollection(right) && !dyn_cast<NSDictionary>(right))
            NSException::raise(NSInvalidArgumentException, "Can't look for value (%@) in collection (%@); the right side of IN is not a collection", left, right);
        return anyElement(right, [&](NSObject* element) { return equalValues(left, element, m_options); });
    }
    case NSBetweenPredicateOperatorType: {
        NSObject* lower = nullptr;
        NSObject* upper = nullptr;
        if (auto* array = dyn_cast<NSArray>(right); array && array->count() == 2) {
            lower = orNil(array->objectAtIndex(0));
            upper = orNil(array->objectAtIndex(1));
        } else if (auto* orderedSet = dyn_cast<NSOrderedSet>(right); orderedSet && orderedSet->count() == 2) {
            lower = orderedSet->objectAtIndex(0);
            upper = orderedSet->objectAtIndex(1);
        } else {
            NSException::raise(NSInvalidArgumentException, "BETWEEN takes a collection of two values, not %@", right);
        }
        std::optional<NSComparisonResult> aboveLower = orderValues(left, lower, m_options);
        std::optional<NSComparisonResult> belowUpper = orderValues(left, upper, m_options);
        return aboveLower && belowUpper && *aboveLower != NSOrderedAscending && *belowUpper != NSOrderedDescending;
    }
    }
    return false;
}

bool NSComparisonPredicate::evaluateWithObject(NSObject* object, NSDictionary* bindings) const
{
    Ref<NSObject> left = m_left->expressionValueWithObject(object, bindings);
    Ref<NSObject> right = m_right->expressionValueWithObject(object, bindings);
    if (m_modifier == NSDirectPredicateModifier)
        return compareValues(left.get(), right.get());
    if (!left)
        return m_modifier == NSAllPredicateModifier;
    if (!isCollection(left.get()))
        NSException::raise(NSInvalidArgumentException, "The left hand side for an ALL or ANY operator must be either an NSArray or an NSSet.");
    if (m_modifier == NSAnyPredicateModifier)
        return anyElement(left.get(), [&](NSObject* element) { return compareValues(element, right.get()); });
    return !anyElement(left.get(), [&](NSObject* element) { return !compareValues(element, right.get()); });
}

Ref<NSPredicate> NSComparisonPredicate::predicateWithSubstitutionVariables(NSDictionary* variables) const
{
    return predicateWithLeftExpression(m_left->expressionWithSubstitutionVariables(variables), m_right->expressionWithSubstitutionVariables(variables),
        m_modifier, m_type, m_options);
}

Ref<NSString> NSComparisonPredicate::predicateFormat() const
{
    Ref<NSMutableString> out = NSMutableString::string();
    if (m_modifier == NSAnyPredicateModifier)
        out->appendString(NSSTR("ANY "));
    else if (m_modifier == NSAllPredicateModifier)
        out->appendString(NSSTR("ALL "));
    out->appendString(m_left->predicateFormat());
    out->appendFormat(" %s", operatorName(m_type));
    if (m_options & (NSCaseInsensitivePredicateOption | NSDiacriticInsensitivePredicateOption | NSNormalizedPredicateOption)) {
        out->appendString(NSSTR("["));
        if (m_options & NSCaseInsensitivePredicateOption)
            out->appendString(NSSTR("c"));
        if (m_options & NSDiacriticInsensitivePredicateOption)
            out->appendString(NSSTR("d"));
        if (m_options & NSNormalizedPredicateOption)
            out->appendString(NSSTR("n"));
        out->appendString(NSSTR("]"));
    }
    out->appendString(NSSTR(" "));
    out->appendString(m_right->predicateFormat());
    return out;
}

bool NSComparisonPredicate::isEqual(const NSObject* other) const
{
    auto* predicate = dyn_cast<NSComparisonPredicate>(other);
    if (!predicate)
        return false;
    return predicate == this
        || (m_type == predicate->m_type && m_modifier == predicate->m_modifier && m_options == predicate->m_options
            && m_left->isEqual(predicate->m_left.get()) && m_right->isEqual(predicate->m_right.get()));
}

NSUInteger NSComparisonPredicate::hash() const
{
    return m_left->hash() * 31u + m_right->hash() * 7u + static_cast<NSUInteger>(m_type);
}
