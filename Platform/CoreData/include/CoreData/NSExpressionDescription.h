// NSExpressionDescription.h: a computed column of a dictionary fetch: an
// expression (the evaluated object gives the object ID) named as a key of
// the result dictionaries.
#pragma once

#include <CoreData/NSAttributeDescription.h>

class NSExpression;

class NSExpressionDescription : public NSPropertyDescription {
    OBJC_CLASS(NSExpressionDescription, NSPropertyDescription)
public:
    NSExpressionDescription() = default;
    ~NSExpressionDescription() override;

    NSExpression* expression() const { return m_expression.get(); }
    void setExpression(NSExpression* expression);
    NSAttributeType expressionResultType() const { return m_resultType; }
    void setExpressionResultType(NSAttributeType type) { m_resultType = type; }

private:
    Ref<NSExpression> m_expression;
    NSAttributeType m_resultType { NSUndefinedAttributeType };
};
