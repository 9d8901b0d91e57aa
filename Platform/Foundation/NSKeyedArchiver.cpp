#include <Foundation/NSKeyedArchiver.h>

#include "BinaryPropertyListWriter.h"
#include "CodingSupport.h"
#include "HashIndex.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

OBJC_REGISTER_CLASS(NSKeyedArchiver)

namespace {

bool isPrimitive(const NSObject* object)
{
    // Exactly these classes: their mutable forms are written as objects so
    // that they come back mutable.
    Class cls = object->getClass();
    return cls == NSString::classObject() || cls == NSData::classObject() || dyn_cast<NSNumber>(object);
}

// An object with more keys than this finds its keys through an index.
constexpr size_t kKeysFoundByScan = 16;

struct KeyHash {
    size_t operator()(NSString* key) const { return key->hash(); }
};
struct KeyEqual {
    bool operator()(NSString* a, NSString* b) const { return a == b || a->isEqual(b); }
};

}

// The archive is kept as plain values until it is written: an object's
// keys and values in one shared list, references as numbers. "$objects"
// numbers are given as objects are first written. A conditional reference
// to an object not written yet names its slot (an object met in the
// graph), whose number is settled when the archive is written, or stays nil
// (0) if the object never is.
struct NSKeyedArchiver::State {
    struct Value {
        enum class Kind : uint8_t {
            Object, // a number or data, as it is
            UID, // a reference to object number `first`
            UIDs, // an array of `count` references from `uidLists[first]`
            Pending, // a conditional reference to the object of slot `first`
        };
        Kind kind { Kind::Object };
        uint32_t first { 0 };
        uint32_t count { 0 };
        Ref<NSObject> object;
    };
    struct Entry {
        Ref<NSString> key;
        Value value;
    };
    struct Slot {
        Ref<NSObject> object; // kept so that its address stays its own
        uint32_t uid { 0 }; // 0 until written
    };
    // An entry of "$objects": a value written as it is (a string, number,
    // data or class description), or the entries from `firstEntry`.
    struct Archived {
        Ref<NSObject> value;
        size_t firstEntry { 0 };
        size_t entryCount { 0 };
    };
    // The objects being encoded, the top level first.
    struct Open {
        size_t firstEntry;
        std::unique_ptr<std::unordered_map<NSString*, size_t, KeyHash, KeyEqual>> keys;
    };

    std::vector<Archived> objects;
    // Slot 0 is nil.
    std::vector<Slot> slots;
    // The slots by their objects' addresses.
    HashIndex slotOfObject;
    std::unordered_map<Class, uint32_t> classes;
    // The entries of written objects, each object's together.
    std::vector<Entry> entries;
    // The entries of the open objects, innermost last.
    std::vector<Entry> openEntries;
    std::vector<Open> open;
    // The references of UIDs values, each array's together, and those of
    // the arrays being made.
    std::vector<uint32_t> uidLists;
    std::vector<uint32_t> openUIDLists;

    State()
    {
        objects.push_back({ NSSTR("$null") });
        slots.push_back({});
        open.push_back({ 0, nullptr });
    }

    uint32_t append(Archived archived)
    {
        if (objects.size() >= UINT32_MAX)
            NSException::raise(NSInvalidArchiveOperationException, "*** NSKeyedArchiver: too many objects");
        objects.push_back(std::move(archived));
        return static_cast<uint32_t>(objects.size() - 1);
    }

    uint32_t classUID(Class cls)
    {
        auto found = classes.find(cls);
        if (found != classes.end())
            return found->second;
        Ref<NSMutableArray> names = make<NSMutableArray>();
        for (Class c = cls; c; c = class_getSuperclass(c))
            names->addObject(NSString::stringWithUTF8String(class_getName(c)));
        Ref<NSDictionary> description = NSDictionary::dictionaryWithKeysAndObjects({
            { NSSTR("$classname"), names->objectAtIndex(0) },
            { NSSTR("$classes"), names->copy() },
        });
        uint32_t uid = append({ description });
        classes.emplace(cls, uid);
        return uid;
    }

    // Sets the key of the innermost open object; an equal key keeps its
    // place and takes the new value, as in a dictionary.
    void set(NSString* key, Value value)
    {
        Open& object = open.back();
        size_t count = openEntries.size() - object.firstEntry;
        if (object.keys) {
            auto found = object.keys->find(key);
            if (found != object.keys->end()) {
                openEntries[found->second].value = std::move(value);
                return;
            }
        } else {
            for (size_t i = object.firstEntry; i < openEntries.size(); ++i) {
                if (KeyEqual()(openEntries[i].key.get(), key)) {
                    openEntries[i].value = std::move(value);
                    return;
                }
            }
        }
        openEntries.push_back({ key->copy(), std::move(value) });
        if (object.keys) {
            object.keys->emplace(openEntries.back().key.get(), openEntries.size() - 1);
        } else if (count + 1 > kKeysFoundByScan) {
            object.keys = std::make_unique<std::unordered_map<NSString*, size_t, KeyHash, KeyEqual>>();
            for (size_t i = object.firstEntry; i < openEntries.size(); ++i)
                object.keys->emplace(openEntries[i].key.get(), i);
        }
    }

    // Ends the innermost open object, whose number is `uid`, with the keys
    // it has (also when its encoding raised).
    void close(uint32_t uid)
    {
        size_t first = open.back().firstEntry;
        open.pop_back();
        Archived& archived = objects[uid];
        archived.firstEntry = entries.size();
        archived.entryCount = openEntries.size() - first;
        std::move(openEntries.begin() + static_cast<std::ptrdiff_t>(first), openEntries.end(), std::back_inserter(entries));
        openEntries.resize(first);
    }

    uint32_t uidOf(uint32_t slot) const { return slots[slot].uid; }

    // The top level's entries: those of the outermost open object.
    std::span<const Entry> topEntries() const
    {
        size_t end = open.size() > 1 ? open[1].firstEntry : openEntries.size();
        return std::span(openEntries).first(end);
    }
    std::span<const Entry> entriesOf(const Archived& archived) const
    {
        return std::span(entries).subspan(archived.firstEntry, archived.entryCount);
    }

    // MARK: The binary form, written from these values directly.

    uint64_t writeValue(BinaryPropertyListWriter& writer, const Value& value, std::vector<uint64_t>& elements) const
    {
        switch (value.kind) {
        case Value::Kind::Object:
            return writer.add(value.object);
        case Value::Kind::UID:
            return writer.addUID(value.first);
        case Value::Kind::Pending:
            return writer.addUID(uidOf(value.first));
        case Value::Kind::UIDs: {
            uint64_t array = writer.addArray(value.count);
            elements.clear();
            for (uint32_t i = 0; i < value.count; ++i)
                elements.push_back(writer.addUID(uidLists[value.first + i]));
            writer.setElements(array, elements);
            return array;
        }
        }
        return 0;
    }

    // What writing the binary form keeps between objects.
    struct BinaryWriting {
        BinaryPropertyListWriter writer;
        // Keys come back in every object: their numbers by the key objects
        // (which the entries keep alive).
        std::unordered_map<const NSString*, uint64_t> keyNumbers;
        std::vector<uint64_t> numbers;
        std::vector<uint64_t> elements;
    };

    uint64_t writeEntries(BinaryWriting& writing, std::span<const Entry> keyed) const
    {
        BinaryPropertyListWriter& writer = writing.writer;
        std::vector<uint64_t>& numbers = writing.numbers;
        uint64_t dictionary = writer.addDictionary(keyed.size());
        numbers.clear();
        for (const Entry& entry : keyed) {
            auto [found, isNew] = writing.keyNumbers.try_emplace(entry.key.get(), 0);
            if (isNew)
                found->second = writer.add(entry.key);
            numbers.push_back(found->second);
        }
        for (const Entry& entry : keyed) {
            uint64_t number = writeValue(writer, entry.value, writing.elements);
            numbers.push_back(number);
        }
        writer.setElements(dictionary, numbers);
        return dictionary;
    }

    std::string binary() const
    {
        BinaryWriting writing;
        BinaryPropertyListWriter& writer = writing.writer;
        // Each object and key, each value that is a UID or an array of
        // them; each reference an element.
        writer.reserve(objects.size() + 2 * entries.size(), 2 * entries.size() + uidLists.size() + objects.size());
        uint64_t plist = writer.addDictionary(4);
        uint64_t top[8];
        top[0] = writer.add(NSSTR("$version"));
        top[1] = writer.add(NSSTR("$archiver"));
        top[2] = writer.add(NSSTR("$top"));
        top[3] = writer.add(NSSTR("$objects"));
        top[4] = writer.add(NSNumber::numberWithLongLong(KeyedArchive::kVersion));
        top[5] = writer.add(NSSTR("NSKeyedArchiver"));
        top[6] = writeEntries(writing, topEntries());
        top[7] = writer.addArray(objects.size());
        std::vector<uint64_t> objectNumbers;
        objectNumbers.reserve(objects.size());
        for (const Archived& archived : objects) {
            uint64_t number = archived.value ? writer.add(archived.value) : writeEntries(writing, entriesOf(archived));
            objectNumbers.push_back(number);
        }
        writer.setElements(top[7], objectNumbers);
        writer.setElements(plist, top);
        return writer.finish(plist);
    }

    // MARK: The property list as objects, for the XML form.

    Ref<NSObject> plistValue(const Value& value) const
    {
        switch (value.kind) {
        case Value::Kind::Object:
            return value.object;
        case Value::Kind::UID:
            return KeyedArchive::makeUID(value.first);
        case Value::Kind::Pending:
            return KeyedArchive::makeUID(uidOf(value.first));
        case Value::Kind::UIDs: {
            std::vector<Ref<NSObject>> references;
            for (uint32_t i = 0; i < value.count; ++i)
                references.push_back(KeyedArchive::makeUID(uidLists[value.first + i]));
            return make<NSArray>(std::move(references));
        }
        }
        return nullptr;
    }

    Ref<NSDictionary> plistDictionary(std::span<const Entry> keyed) const
    {
        std::vector<std::pair<Ref<NSObject>, Ref<NSObject>>> pairs;
        for (const Entry& entry : keyed)
            pairs.emplace_back(entry.key, plistValue(entry.value));
        return make<NSDictionary>(std::move(pairs));
    }

    Ref<NSDictionary> plist() const
    {
        std::vector<Ref<NSObject>> values;
        values.reserve(objects.size());
        for (const Archived& archived : objects)
            values.push_back(archived.value ? archived.value : Ref<NSObject>(plistDictionary(entriesOf(archived))));
        return NSDictionary::dictionaryWithKeysAndObjects({
            { NSSTR("$version"), NSNumber::numberWithLongLong(KeyedArchive::kVersion) },
            { NSSTR("$archiver"), NSSTR("NSKeyedArchiver") },
            { NSSTR("$top"), plistDictionary(topEntries()) },
            { NSSTR("$objects"), make<NSArray>(std::move(values)) },
        });
    }
};

NSKeyedArchiver::NSKeyedArchiver(bool requiresSecureCoding)
    : m_state(std::make_unique<State>())
    , m_requiresSecureCoding(requiresSecureCoding)
{
}

NSKeyedArchiver::NSKeyedArchiver(NSMutableData* data)
    : m_state(std::make_unique<State>())
    , m_data(data)
{
}

NSKeyedArchiver::~NSKeyedArchiver() = default;

Ref<NSData> NSKeyedArchiver::archivedDataWithRootObject(NSObject* rootObject)
{
    Ref<NSKeyedArchiver> archiver = make<NSKeyedArchiver>();
    archiver->encodeObject(rootObject, NSSTR("root"));
    return archiver->encodedData();
}

bool NSKeyedArchiver::archiveRootObject(NSObject* rootObject, NSString* path)
{
    Ref<NSData> data = archivedDataWithRootObject(rootObject);
    return path && data->writeToFile(path, true);
}

void NSKeyedArchiver::setOutputFormat(NSPropertyListFormat format)
{
    if (format != NSPropertyListBinaryFormat_v1_0 && format != NSPropertyListXMLFormat_v1_0)
        NSException::raise(NSInvalidArgumentException, "*** -[NSKeyedArchiver setOutputFormat:]: unsupported format %lu", static_cast<unsigned long>(format));
    m_outputFormat = format;
}

void NSKeyedArchiver::checkNotFinished(const char* selector) const
{
    if (m_finished)
        NSException::raise(NSInvalidArgumentException, "*** -[NSKeyedArchiver %s]: archive already finished, cannot encode anything more", selector);
}

Ref<NSString> NSKeyedArchiver::storedKey(NSString* key, const char* selector)
{
    if (!key)
        NSException::raise(NSInvalidArgumentException, "*** -[NSKeyedArchiver %s]: key is nil", selector);
    return KeyedArchive::escapedKey(key);
}

void NSKeyedArchiver::setObjectValue(NSObject* value, NSString* key, const char* selector)
{
    checkNotFinished(selector);
    State::Value stored;
    stored.object = value;
    m_state->set(storedKey(key, selector), std::move(stored));
}

void NSKeyedArchiver::encodeObject(NSObject* object, NSString* key)
{
    checkNotFinished("encodeObject:forKey:");
    State::Value reference;
    reference.kind = State::Value::Kind::UID;
    reference.first = m_state->uidOf(referenceTo(object, false));
    m_state->set(storedKey(key, "encodeObject:forKey:"), std::move(reference));
}

void NSKeyedArchiver::encodeConditionalObject(NSObject* object, NSString* key)
{
    checkNotFinished("encodeConditionalObject:forKey:");
    // Settled when the archive is written, unless the object is already.
    uint32_t slot = referenceTo(object, true);
    State::Value reference;
    reference.kind = m_state->uidOf(slot) || !slot ? State::Value::Kind::UID : State::Value::Kind::Pending;
    reference.first = reference.kind == State::Value::Kind::UID ? m_state->uidOf(slot) : slot;
    m_state->set(storedKey(key, "encodeConditionalObject:forKey:"), std::move(reference));
}

void NSKeyedArchiver::encodeArrayOfObjects(std::span<NSObject* const> objects, NSString* key)
{
    checkNotFinished("encodeArrayOfObjects:forKey:");
    State& state = *m_state;
    // Objects written on the way make their own arrays above this one's.
    size_t start = state.openUIDLists.size();
    struct Truncate {
        std::vector<uint32_t>& list;
        size_t size;
        ~Truncate() { list.resize(size); }
    } truncate { state.openUIDLists, start };
    for (NSObject* object : objects) {
        uint32_t uid = state.uidOf(referenceTo(object, false));
        state.openUIDLists.push_back(uid);
    }
    State::Value references;
    references.kind = State::Value::Kind::UIDs;
    references.first = static_cast<uint32_t>(state.uidLists.size());
    references.count = static_cast<uint32_t>(objects.size());
    state.uidLists.insert(state.uidLists.end(), state.openUIDLists.begin() + static_cast<std::ptrdiff_t>(start), state.openUIDLists.end());
    state.set(storedKey(key, "encodeArrayOfObjects:forKey:"), std::move(references));
}

uint32_t NSKeyedArchiver::referenceTo(NSObject* object, bool conditional)
{
    State& state = *m_state;
    if (!object)
        return 0;
    size_t hash = std::hash<const NSObject*>()(object);
    uint64_t found = state.slotOfObject.find(hash, [&](uint64_t slot) { return state.slots[slot].object.get() == object; });
    if (found == HashIndex::kNone) {
        found = state.slots.size();
        state.slots.push_back({ Ref<NSObject>(object), 0 });
        state.slotOfObject.insert(hash, found);
    }
    auto slot = static_cast<uint32_t>(found);
    if (state.slots[slot].uid || conditional)
        return slot;

    if (isPrimitive(object)) {
        state.slots[slot].uid = state.append({ Ref<NSObject>(object) });
        return slot;
    }
    auto* coding = dyn_cast<NSCoding>(object);
    if (!coding)
        NSException::raise(NSInvalidArgumentException, "*** -[NSKeyedArchiver encodeObject:forKey:]: %s does not adopt NSCoding", class_getName(object->getClass()));
    Class cls = coding->classForCoder();
    if (m_requiresSecureCoding && !class_conformsToProtocol(cls, NSSecureCoding::protocolObject()))
        NSException::raise(NSInvalidArgumentException, "*** -[NSKeyedArchiver encodeObject:forKey:]: class %s does not adopt NSSecureCoding, which this archiver requires", class_getName(cls));

    // The number is taken before the object's keys are written, so that
    // references back to it (cycles) find it.
    uint32_t uid = state.append({});
    state.slots[slot].uid = uid;
    state.open.push_back({ state.openEntries.size(), nullptr });
    struct Close {
        State& state;
        uint32_t uid;
        ~Close() { state.close(uid); }
    } close { state, uid };
    coding->encodeWithCoder(this);
    State::Value classReference;
    classReference.kind = State::Value::Kind::UID;
    classReference.first = state.classUID(cls);
    state.set(NSSTR("$class"), std::move(classReference));
    return slot;
}

void NSKeyedArchiver::encodeBool(bool value, NSString* key)
{
    setObjectValue(NSNumber::numberWithBool(value), key, "encodeBool:forKey:");
}

void NSKeyedArchiver::encodeInt(int value, NSString* key)
{
    setObjectValue(NSNumber::numberWithInt(value), key, "encodeInt:forKey:");
}

void NSKeyedArchiver::encodeInt32(int32_t value, NSString* key)
{
    setObjectValue(NSNumber::numberWithInt(value), key, "encodeInt32:forKey:");
}

void NSKeyedArchiver::encodeInt64(int64_t value, NSString* key)
{
    setObjectValue(NSNumber::numberWithLongLong(value), key, "encodeInt64:forKey:");
}

void NSKeyedArchiver::encodeInteger(NSInteger value, NSString* key)
{
    setObjectValue(NSNumber::numberWithInteger(value), key, "encodeInteger:forKey:");
}

void NSKeyedArchiver::encodeFloat(float value, NSString* key)
{
    setObjectValue(NSNumber::numberWithFloat(value), key, "encodeFloat:forKey:");
}

void NSKeyedArchiver::encodeDouble(double value, NSString* key)
{
    setObjectValue(NSNumber::numberWithDouble(value), key, "encodeDouble:forKey:");
}

void NSKeyedArchiver::encodeBytes(const uint8_t* bytes, NSUInteger length, NSString* key)
{
    setObjectValue(NSData::dataWithBytes(bytes, length), key, "encodeBytes:length:forKey:");
}

void NSKeyedArchiver::finishEncoding()
{
    if (m_finished)
        return;
    m_finished = true;
    std::unique_ptr<State> state = std::move(m_state);
    if (m_outputFormat == NSPropertyListBinaryFormat_v1_0) {
        try {
            std::string bytes = state->binary();
            m_encodedData = make<NSData>(bytes.data(), static_cast<NSUInteger>(bytes.size()));
        } catch (const PropertyListWriteError& failure) {
            NSException::raise(NSInvalidArchiveOperationException, "*** -[NSKeyedArchiver finishEncoding]: %s", failure.message.c_str());
        }
    } else {
        Ref<NSDictionary> plist = state->plist();
        state.reset();
        Ref<NSError> error;
        m_encodedData = NSPropertyListSerialization::dataWithPropertyList(plist, m_outputFormat, 0, &error);
        if (!m_encodedData)
            NSException::raise(NSInvalidArchiveOperationException, "*** -[NSKeyedArchiver finishEncoding]: %@", error.get());
    }
    if (m_data)
        m_data->appendData(m_encodedData);
}

Ref<NSData> NSKeyedArchiver::encodedData()
{
    finishEncoding();
    return m_encodedData;
}
