#include <Foundation/NSPointerArray.h>

#include "PointerTable.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSException.h>
#include <Foundation/NSMutableString.h>

#include <algorithm>

OBJC_REGISTER_CLASS(NSPointerArray)

NSPointerArray::NSPointerArray(NSPointerFunctionsOptions options)
    : m_functions(make<NSPointerFunctions>(options))
{
}

NSPointerArray::NSPointerArray(NSPointerFunctions* functions)
    : NSPointerArray(functions->options())
{
}

NSPointerArray::NSPointerArray()
    : NSPointerArray(NSPointerFunctionsStrongMemory)
{
}

NSPointerArray::~NSPointerArray() = default;

Ref<NSPointerArray> NSPointerArray::pointerArrayWithOptions(NSPointerFunctionsOptions options)
{
    return make<NSPointerArray>(options);
}

Ref<NSPointerArray> NSPointerArray::strongObjectsPointerArray()
{
    return make<NSPointerArray>(NSPointerFunctionsStrongMemory);
}

Ref<NSPointerArray> NSPointerArray::weakObjectsPointerArray()
{
    return make<NSPointerArray>(NSPointerFunctionsWeakMemory);
}

Ref<NSPointerFunctions> NSPointerArray::pointerFunctions() const
{
    return make<NSPointerFunctions>(m_functions->options());
}

void NSPointerArray::checkIndex(NSUInteger index, NSUInteger limit, const char* method) const
{
    if (index >= limit)
        NSException::raise(NSRangeException, "*** -[NSPointerArray %s]: attempt to access pointer at index %lu beyond bounds %lu", method, index, count());
}

NSUInteger NSPointerArray::count() const
{
    return static_cast<NSUInteger>(m_slots.size());
}

void NSPointerArray::setCount(NSUInteger count)
{
    // Entries past the new count are let go after the array is consistent.
    std::vector<std::unique_ptr<PointerSlot>> dropped;
    while (m_slots.size() > count) {
        dropped.push_back(std::move(m_slots.back()));
        m_slots.pop_back();
    }
    while (m_slots.size() < count)
        m_slots.push_back(std::make_unique<PointerSlot>());
}

void* NSPointerArray::pointerAtIndex(NSUInteger index) const
{
    checkIndex(index, count(), "pointerAtIndex:");
    const PointerSlot& slot = *m_slots[index];
    if (slot.isGone())
        return nullptr;
    return const_cast<void*>(slot.pointer());
}

void NSPointerArray::addPointer(const void* pointer)
{
    m_slots.push_back(std::make_unique<PointerSlot>(*m_functions, pointer));
}

void NSPointerArray::insertPointer(const void* pointer, NSUInteger index)
{
    checkIndex(index, count() + 1, "insertPointer:atIndex:");
    m_slots.insert(m_slots.begin() + index, std::make_unique<PointerSlot>(*m_functions, pointer));
}

void NSPointerArray::replacePointerAtIndex(NSUInteger index, const void* pointer)
{
    checkIndex(index, count(), "replacePointerAtIndex:withPointer:");
    auto slot = std::make_unique<PointerSlot>(*m_functions, pointer);
    std::swap(m_slots[index], slot);
}

void NSPointerArray::removePointerAtIndex(NSUInteger index)
{
    checkIndex(index, count(), "removePointerAtIndex:");
    std::unique_ptr<PointerSlot> removed = std::move(m_slots[index]);
    m_slots.erase(m_slots.begin() + index);
}

void NSPointerArray::compact()
{
    std::vector<std::unique_ptr<PointerSlot>> kept;
    kept.reserve(m_slots.size());
    std::vector<std::unique_ptr<PointerSlot>> dropped;
    for (auto& slot : m_slots) {
        if (slot->pointer() && !slot->isGone())
            kept.push_back(std::move(slot));
        else
            dropped.push_back(std::move(slot));
    }
    m_slots.swap(kept);
}

Ref<NSArray> NSPointerArray::allObjects() const
{
    pointer_collection_detail::requireObjects(this, m_functions, "allObjects");
    std::vector<Ref<NSObject>> objects;
    for (const auto& slot : m_slots) {
        if (!slot->pointer())
            continue;
        if (Ref<NSObject> object = slot->object())
            objects.push_back(std::move(object));
    }
    return make<NSArray>(std::move(objects));
}

Ref<NSString> NSPointerArray::description() const
{
    Ref<NSMutableString> description = NSMutableString::stringWithString(NSSTR("NSPointerArray (\n"));
    for (size_t index = 0; index < m_slots.size(); ++index) {
        const PointerSlot& slot = *m_slots[index];
        Ref<NSObject> held;
        const void* pointer = slot.hold(held) ? slot.pointer() : nullptr;
        description->appendFormat("[%lu] %@\n", static_cast<NSUInteger>(index), pointer ? m_functions->descriptionFunction(pointer) : Ref<NSString>(NSSTR("(null)")));
    }
    description->appendString(NSSTR(")"));
    return description;
}

Ref<NSObject> NSPointerArray::copyWithZone() const
{
    Ref<NSPointerArray> copy = make<NSPointerArray>(m_functions.get());
    for (const auto& slot : m_slots) {
        // A weak object is held while it is copied.
        Ref<NSObject> held;
        copy->addPointer(slot->hold(held) ? slot->pointer() : nullptr);
    }
    return copy;
}
