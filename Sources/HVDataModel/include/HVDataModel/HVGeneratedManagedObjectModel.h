// HVGeneratedManagedObjectModel.h: the managed object model of the per-user
// store, built from the generated tables (Data/model/entities), and its
// entity classes.
//
// The application makes an empty model, has HVPopulateGeneratedManagedObjectModel
// fill it and hands it to the store. Main thread, at launch.
#pragma once

#include <cstddef>

class NSManagedObjectModel;

// Every entity with its attributes, relationships, inverses, delete rules,
// indexes, defaults, value transformers, abstract flags, sub-entities and
// user info; registers the entity classes and the value transformers first.
void HVPopulateGeneratedManagedObjectModel(NSManagedObjectModel* model);
// Registers the generated classes (and the class operations they answer
// when sent dynamically). Once; later calls do nothing.
void HVDataModelRegisterEntityClasses();

// The counts of the tables (without their placeholder records).
extern const size_t HVGeneratedEntityCount;
extern const size_t HVGeneratedAttributeCount;
extern const size_t HVGeneratedRelationshipCount;
