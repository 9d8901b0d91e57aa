// NSExpression.h: the operands of a predicate: a constant, the evaluated
// object (SELF), a key path read from it, a $variable bound at evaluation or
// substitution, or an aggregate ({a, b}) of further expressions.
//
// Expressions are immutable and may be shared between threads.
#pragma once

#include <Foundation/NSString.h>

class NSArray;
class NSDictionary;
class NSMutableDictionary;

enum NSExpressionType : NSUInteger {
    NSConstantValueExpressionType = 0,
    NSEvaluatedObjectExpressionType = 1,
    NSVariableExpressionType = 2,
    NSKeyPathExpressionType = 3,
    NSAggregateExpressionType = 14,
};

class NSExpression : public NSObject, public NSCopying {
    OBJC_CLASS(NSExpression, NSObject, NSCopying)
public:
    ~NSExpression() override;

    static Ref<NSExpression> expressionForConstantValue(NSObject* value);
    static Ref<NSExpression> expressionForEvaluatedObject();
    static Ref<NSExpression> expressionForKeyPath(NSString* keyPath);
    static Ref<NSExpression> expressionForVariable(NSString* name);
    // The elements are expressions.
    static Ref<NSExpression> expressionForAggregate(NSArray* expressions);

    NSExpressionType expressionType() const { return m_type; }
    // Each accessor raises NSInternalInconsistencyException for an
    // expression of another type, as on the platform.
    NSObject* constantValue() const;
    NSString* keyPath() const;
    NSString* variable() const;
    NSArray* collection() const;

    // The value for `object`: a constant, the object, its valueForKeyPath,
    // the variable's binding (a missing one raises NSInvalidArgumentException
    // "Can't get value for '%@' in bindings %@."), or an array of the
    // aggregate's values (NSNull for nil).
    Ref<NSObject> expressionValueWithObject(NSObject* object, NSDictionary* bindings) const;
    // A copy with every variable replaced by a constant of its binding; a
    // missing binding raises as above.
    Ref<NSExpression> expressionWithSubstitutionVariables(NSDictionary* variables) const;
    // The expression in the predicate format syntax ("name", "$x",
    // "\"text\"", "{1, 2}", "SELF", "nil").
    Ref<NSString> predicateFormat() const;

    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override { return predicateFormat(); }
    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<NSExpression*>(this)); }

    // The platform's creation is through the class methods above.
    NSExpression(NSExpressionType type, Ref<NSObject> value);

private:
    NSExpressionType m_type;
    // The constant, the key path or variable name (NSString), or the
    // aggregate's NSArray of expressions.
    Ref<NSObject> m_value;
};
