// HVGeneratedManagedObjectModelHelpers.h: builds a managed object model from
// the compact tables the model generator emits.
//
// Each main table starts with a placeholder record 0 (not read), so that
// entity, attribute and relationship numbers start at 1 and 0 means none.
// An entity owns the next attributes and relationships of their tables, by
// the counts of its packed word, in entity order. Names are C strings.
//
//   entity packed word:       bit 0 abstract; bits 1-11 attribute count;
//                             bits 12-23 relationship count
//   sub-entity list:          16-bit entries, low 10 bits an entity number,
//                             ended by an entry whose low 10 bits are 0
//   attribute flags:          bit 0 validation-limits number; bit 1 indexed;
//                             bit 2 optional; bits 3-6 attribute type number;
//                             bits 7-9 default number; bits 10-12 transformer
//                             number
//   relationship packed word: bits 0-1 cardinality (0 to-one with minimum and
//                             maximum 1, 1 to-one with maximum 1, 2 unordered
//                             to-many, 3 ordered to-many); bit 2 indexed;
//                             bit 3 optional; bit 4 cascade (else nullify);
//                             bits 5-14 destination entity; bits 15-26
//                             inverse relationship (0: none)
//
// Main thread, at launch, before the store is configured.
#pragma once

#include <CoreData/NSAttributeDescription.h>

#include <cstddef>
#include <cstdint>

class NSArray;
class NSManagedObjectModel;
class NSNumber;

struct HVGeneratedEntityInfo {
    const char* entityName;
    const char* className; // null: NSManagedObject
    const char* const* userInfoKeys;
    const char* const* userInfoValues;
    uint32_t userInfoCount;
    uint32_t packed;
    const uint16_t* subentities; // null: none
};

struct HVGeneratedAttributeInfo {
    const char* name;
    uint16_t flags;
};

struct HVGeneratedRelationshipInfo {
    const char* name;
    uint32_t packed;
};

struct HVGeneratedValidationLimits {
    NSNumber* minimum; // null: none
    NSNumber* maximum;
};

// The side tables: the attribute types by 4-bit number (9 entries), the
// default values by 3-bit number (index 0 unused), the value-transformer
// names by 3-bit number (index 0 unused) and the validation limits by
// 1-bit number (index 0 unused). Counts include record 0.
void HVPopulateManagedObjectModelFromTables(NSManagedObjectModel* model,
    const HVGeneratedEntityInfo* entities, size_t entityCount,
    const HVGeneratedAttributeInfo* attributes, size_t attributeCount,
    const HVGeneratedRelationshipInfo* relationships, size_t relationshipCount,
    NSArray* transformerNames, NSArray* defaultValues, const NSAttributeType* attributeTypes,
    const HVGeneratedValidationLimits* validationLimits);

// The attribute types of the generated model, by number: string, integer 32,
// transformable, date, boolean, double, integer 16, binary data, integer 64.
extern const NSAttributeType HVGeneratedAttributeTypes[9];
// New side tables: nil, NO, 0, 0.0, YES; nil and the four transformer names.
Ref<NSArray> HVGeneratedDefaultValues();
Ref<NSArray> HVGeneratedValueTransformerNames();
