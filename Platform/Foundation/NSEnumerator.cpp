// NSEnumerator.cpp
#include <Foundation/NSEnumerator.h>

#include "CollectionSupport.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSSet.h>
#include <ObjC/Lock.h>
#include <dispatch/thread.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

OBJC_REGISTER_CLASS(NSEnumerator)
OBJC_REGISTER_CLASS(NSBlockEnumerator)

Ref<NSArray> NSEnumerator::allObjects()
{
    Ref<NSMutableArray> objects = NSMutableArray::array();
    while (Ref<NSObject> object = nextObject())
        objects->addObject(object);
    return objects;
}

Ref<NSObject> NSBlockEnumerator::nextObject()
{
    if (!m_next)
        return nullptr;
    Ref<NSObject> object = m_next();
    if (!object)
        m_next = nullptr;
    return object;
}

namespace collection_detail {

void appendIndent(std::u16string& out, NSUInteger level)
{
    out.append(static_cast<size_t>(level) * 4, u' ');
}

static bool isUnquotedCharacter(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return true;
    switch (c) {
    case u'_':
    case u'$':
    case u'/':
    case u':':
    case u'.':
    case u'-':
        return true;
    default:
        return false;
    }
}

static void appendQuotedString(std::u16string& out, const std::u16string& text)
{
    if (!text.empty() && std::all_of(text.begin(), text.end(), isUnquotedCharacter)) {
        out += text;
        return;
    }
    out += u'"';
    for (char16_t c : text) {
        switch (c) {
        case u'"':
            out += u"\\\"";
            continue;
        case u'\\':
            out += u"\\\\";
            continue;
        case u'\n':
            out += u"\\n";
            continue;
        case u'\t':
            out += u"\\t";
            continue;
        case u'\r':
            out += u"\\r";
            continue;
        default:
            break;
        }
        if (c >= 0x20 && c < 0x7f) {
            out += c;
            continue;
        }
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\U%04x", static_cast<unsigned>(c));
        for (const char* p = escape; *p; ++p)
            out += static_cast<char16_t>(*p);
    }
    out += u'"';
}

static bool isDescribedCollection(const NSObject* object)
{
    return dyn_cast<NSArray>(object) || dyn_cast<NSDictionary>(object) || dyn_cast<NSSet>(object) || dyn_cast<NSOrderedSet>(object);
}

void appendElementDescription(std::u16string& out, const NSObject* object, NSUInteger level)
{
    if (isDescribedCollection(object)) {
        appendCollectionDescription(out, object, level);
        return;
    }
    // Descriptions of other objects are quoted by the same rule as strings
    // ("<null>", "<Class: 0x...>").
    if (auto* string = dyn_cast<NSString>(object)) {
        appendQuotedString(out, string->characters());
        return;
    }
    Ref<NSString> description = object->description();
    appendQuotedString(out, description ? description->characters() : std::u16string());
}

template<class Collection>
static void appendList(std::u16string& out, const Collection& collection, NSUInteger level, const char16_t* open, const char16_t* close)
{
    appendIndent(out, level);
    out += open;
    out += u'\n';
    NSUInteger remaining = collection.count();
    for (NSObject* object : collection) {
        appendIndent(out, level + 1);
        appendElementDescription(out, object, level + 1);
        out += --remaining ? u",\n" : u"\n";
    }
    appendIndent(out, level);
    out += close;
}

void appendCollectionDescription(std::u16string& out, const NSObject* collection, NSUInteger level)
{
    if (auto* array = dyn_cast<NSArray>(collection))
        return appendList(out, *array, level, u"(", u")");
    if (auto* set = dyn_cast<NSSet>(collection))
        return appendList(out, *set, level, u"{(", u")}");
    if (auto* orderedSet = dyn_cast<NSOrderedSet>(collection))
        return appendList(out, *orderedSet, level, u"{(", u")}");
    auto* dictionary = dyn_cast<NSDictionary>(collection);
    assert(dictionary && "only collections have a collection description");
    appendIndent(out, level);
    out += u"{\n";
    dictionary->enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject* value, bool*) {
        appendIndent(out, level + 1);
        appendElementDescription(out, key, level + 1);
        out += u" = ";
        appendElementDescription(out, value, level + 1);
        out += u";\n";
    });
    appendIndent(out, level);
    out += u'}';
}

void enumerateConcurrently(NSUInteger count, const std::function<void(NSUInteger index, bool* stop)>& body)
{
    if (!count)
        return;
    std::atomic<NSUInteger> next { 0 };
    std::atomic<bool> stopped { false };
    std::exception_ptr failure;
    Lock failureLock;
    auto work = [&] {
        while (!stopped.load(std::memory_order_relaxed)) {
            NSUInteger index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= count)
                return;
            bool stop = false;
            try {
                body(index, &stop);
            } catch (...) {
                Locker locker { failureLock };
                if (!failure)
                    failure = std::current_exception();
                stop = true;
            }
            if (stop)
                stopped.store(true, std::memory_order_relaxed);
        }
    };
    unsigned threadCount = std::min<unsigned>({ std::max(2u, std::thread::hardware_concurrency()), 8u, count });
    std::vector<pthread_t> threads;
    threads.reserve(threadCount - 1);
    try {
        for (unsigned i = 1; i < threadCount; ++i)
            threads.push_back(dispatch_thread_start_joinable(work));
    } catch (const std::system_error&) {
        // Fewer threads: this one takes the rest.
    }
    work();
    for (pthread_t thread : threads)
        dispatch_thread_join(thread);
    if (failure)
        std::rethrow_exception(failure);
}

std::string shortName(const NSObject* object)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "<%s: %p>", class_getName(object->getClass()), static_cast<const void*>(object));
    return buffer;
}

void raiseMutatedWhileEnumerated(const NSObject* collection)
{
    NSException::raise(NSGenericException, "*** Collection %s was mutated while being enumerated.", shortName(collection).c_str());
}

}
