// NSRelationshipDescription.h: a relationship to another entity: to-one
// (maxCount 1) or to-many (any other maxCount, 0 for no limit; the
// default), ordered or not, with an inverse and a delete rule.
#pragma once

#include <CoreData/NSPropertyDescription.h>

enum NSDeleteRule : NSUInteger {
    NSNoActionDeleteRule = 0,
    NSNullifyDeleteRule = 1,
    NSCascadeDeleteRule = 2,
    NSDenyDeleteRule = 3,
};

class NSRelationshipDescription : public NSPropertyDescription {
    OBJC_CLASS(NSRelationshipDescription, NSPropertyDescription)
public:
    NSRelationshipDescription() = default;
    explicit NSRelationshipDescription(NSCoder* coder);
    ~NSRelationshipDescription() override;

    // Not retained: entities belong to their model.
    NSEntityDescription* destinationEntity() const { return m_destinationEntity; }
    void setDestinationEntity(NSEntityDescription* entity);
    // Not retained: the inverse belongs to the destination entity.
    NSRelationshipDescription* inverseRelationship() const { return m_inverseRelationship; }
    void setInverseRelationship(NSRelationshipDescription* inverse);
    NSUInteger minCount() const { return m_minCount; }
    void setMinCount(NSUInteger count);
    NSUInteger maxCount() const { return m_maxCount; }
    void setMaxCount(NSUInteger count);
    NSDeleteRule deleteRule() const { return m_deleteRule; }
    void setDeleteRule(NSDeleteRule rule);
    bool isToMany() const { return m_maxCount != 1; }
    bool isOrdered() const { return m_ordered; }
    void setOrdered(bool ordered);

    void encodeWithCoder(NSCoder* coder) const override;

private:
    friend class NSManagedObjectModel;
    NSEntityDescription* m_destinationEntity { nullptr };
    NSRelationshipDescription* m_inverseRelationship { nullptr };
    NSUInteger m_minCount { 0 };
    NSUInteger m_maxCount { 0 };
    NSDeleteRule m_deleteRule { NSNullifyDeleteRule };
    bool m_ordered { false };
    // Names kept by decoding until the model wires the entities up.
    Ref<NSString> m_destinationName;
    Ref<NSString> m_inverseName;
};
