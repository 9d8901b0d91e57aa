// AssociatedObjects.cpp: values attached to objects by key.
#include <ObjC/Runtime.h>

#include "RuntimeInternal.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

struct Association {
    objc_AssociationPolicy policy;
    NSObject* value; // retained unless the policy is ASSIGN
};

struct AssociationTable {
    std::mutex lock;
    std::unordered_map<const NSObject*, std::unordered_map<const void*, Association>> objects;
};

AssociationTable& table()
{
    static auto* shared = new AssociationTable();
    return *shared;
}

bool isStrong(objc_AssociationPolicy policy)
{
    return policy != OBJC_ASSOCIATION_ASSIGN;
}

bool isCopy(objc_AssociationPolicy policy)
{
    return (policy & 3) == 3;
}

// Releases outside the table's lock: a value's destruction may touch
// associations of its own.
void releaseValues(std::vector<Association>& released)
{
    for (const Association& association : released) {
        if (isStrong(association.policy) && association.value)
            association.value->release();
    }
}

}

void objc_setAssociatedObject(const NSObject* object, const void* key, NSObject* value, objc_AssociationPolicy policy)
{
    if (!object)
        return;
    NSObject* stored = value;
    if (value && isCopy(policy))
        stored = value->copy().leakRef();
    else if (value && isStrong(policy))
        value->retain();

    std::vector<Association> released;
    {
        AssociationTable& shared = table();
        std::lock_guard guard(shared.lock);
        auto& associations = shared.objects[object];
        auto it = associations.find(key);
        if (it != associations.end()) {
            released.push_back(it->second);
            associations.erase(it);
        }
        if (value)
            associations.emplace(key, Association { policy, stored });
        if (associations.empty())
            shared.objects.erase(object);
        else
            object->setSideTableFlag(NSObject::HasAssociatedObjects);
    }
    releaseValues(released);
}

Ref<NSObject> objc_getAssociatedObject(const NSObject* object, const void* key)
{
    if (!object || !object->hasSideTableFlag(NSObject::HasAssociatedObjects))
        return nullptr;
    AssociationTable& shared = table();
    std::lock_guard guard(shared.lock);
    auto found = shared.objects.find(object);
    if (found == shared.objects.end())
        return nullptr;
    auto it = found->second.find(key);
    return it == found->second.end() ? nullptr : Ref<NSObject>(it->second.value);
}

namespace {

// Answers whether there was anything to remove.
bool removeAll(const NSObject* object)
{
    std::vector<Association> released;
    {
        AssociationTable& shared = table();
        std::lock_guard guard(shared.lock);
        auto found = shared.objects.find(object);
        if (found == shared.objects.end())
            return false;
        for (auto& [key, association] : found->second)
            released.push_back(association);
        shared.objects.erase(found);
    }
    releaseValues(released);
    return true;
}

}

void objc_removeAssociatedObjects(const NSObject* object)
{
    if (object)
        removeAll(object);
}

void objc_removeAssociatedObjectsOnDestruction(const NSObject* object)
{
    // A released value may associate new values with the dying object; take
    // those too, so that nothing stays keyed by a freed address.
    while (removeAll(object)) { }
}

bool class_conformsToProtocol(Class cls, const Protocol* protocol)
{
    return cls && protocol && cls->conformsToProtocol(protocol);
}
