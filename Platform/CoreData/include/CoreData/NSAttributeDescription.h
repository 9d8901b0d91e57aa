// NSAttributeDescription.h: an attribute: a value of one of the attribute
// types, with an optional default and, for transformable attributes, the
// name of the value transformer that turns the value into data.
#pragma once

#include <CoreData/NSPropertyDescription.h>

enum NSAttributeType : NSUInteger {
    NSUndefinedAttributeType = 0,
    NSInteger16AttributeType = 100,
    NSInteger32AttributeType = 200,
    NSInteger64AttributeType = 300,
    NSDecimalAttributeType = 400,
    NSDoubleAttributeType = 500,
    NSFloatAttributeType = 600,
    NSStringAttributeType = 700,
    NSBooleanAttributeType = 800,
    NSDateAttributeType = 900,
    NSBinaryDataAttributeType = 1000,
    NSTransformableAttributeType = 1800,
    NSObjectIDAttributeType = 2000,
};

class NSAttributeDescription : public NSPropertyDescription {
    OBJC_CLASS(NSAttributeDescription, NSPropertyDescription)
public:
    NSAttributeDescription() = default;
    explicit NSAttributeDescription(NSCoder* coder);
    ~NSAttributeDescription() override;

    NSAttributeType attributeType() const { return m_attributeType; }
    void setAttributeType(NSAttributeType type);
    // "NSString", "NSNumber", "NSDate", "NSData" by type; nil for
    // transformable and undefined attributes unless set.
    Ref<NSString> attributeValueClassName() const;
    void setAttributeValueClassName(NSString* name);
    NSObject* defaultValue() const { return m_defaultValue.get(); }
    void setDefaultValue(NSObject* value);
    // Transformable attributes: the transformer's name; nil stores the
    // value as a keyed archive.
    NSString* valueTransformerName() const { return m_valueTransformerName.get(); }
    void setValueTransformerName(NSString* name);

    void encodeWithCoder(NSCoder* coder) const override;

private:
    NSAttributeType m_attributeType { NSUndefinedAttributeType };
    Ref<NSString> m_attributeValueClassName;
    Ref<NSObject> m_defaultValue;
    Ref<NSString> m_valueTransformerName;
};
