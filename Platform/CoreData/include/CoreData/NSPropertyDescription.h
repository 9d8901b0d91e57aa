// NSPropertyDescription.h: what an entity's properties have in common:
// name, optionality, indexing, user info and validation predicates.
//
// Descriptions are edited while a model is built and become immutable once
// a coordinator or context uses the model (editing then raises
// NSInternalInconsistencyException "Can't modify an immutable model.").
#pragma once

#include <Foundation/NSString.h>

class NSArray;
class NSDictionary;
class NSEntityDescription;

class NSPropertyDescription : public NSObject, public NSCoding {
    OBJC_CLASS(NSPropertyDescription, NSObject, NSCoding)
public:
    ~NSPropertyDescription() override;

    NSString* name() const { return m_name.get(); }
    void setName(NSString* name);
    // The entity the property was given to (not retained; the entity keeps
    // its properties).
    NSEntityDescription* entity() const { return m_entity; }
    bool isOptional() const { return m_optional; }
    void setOptional(bool optional);
    bool isTransient() const { return m_transient; }
    void setTransient(bool transient);
    bool isIndexed() const { return m_indexed; }
    void setIndexed(bool indexed);
    NSDictionary* userInfo() const { return m_userInfo.get(); }
    void setUserInfo(NSDictionary* userInfo);
    // Predicates the value must satisfy (evaluated with the value as SELF)
    // and the error code reported for each.
    NSArray* validationPredicates() const { return m_validationPredicates.get(); }
    NSArray* validationWarnings() const { return m_validationWarnings.get(); }
    void setValidationPredicates(NSArray* predicates, NSArray* warnings);

    void encodeWithCoder(NSCoder* coder) const override;
    Ref<NSString> description() const override;

protected:
    NSPropertyDescription() = default;
    explicit NSPropertyDescription(NSCoder* coder);
    void checkEditable() const;

private:
    friend class NSEntityDescription;
    friend class NSManagedObjectModel;
    Ref<NSString> m_name;
    NSEntityDescription* m_entity { nullptr };
    bool m_optional { true };
    bool m_transient { false };
    bool m_indexed { false };
    Ref<NSDictionary> m_userInfo;
    Ref<NSArray> m_validationPredicates;
    Ref<NSArray> m_validationWarnings;
    // The property's place among its entity's properties (inherited first),
    // fixed when the model is finalised.
    NSUInteger m_index { 0 };

public:
    // For the store's own use.
    NSUInteger propertyIndex() const { return m_index; }
};
