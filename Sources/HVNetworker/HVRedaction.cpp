// HVRedaction.cpp
#include "HVRedaction.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSURL.h>

#include <cctype>
#include <string>

NSString* const HVRedactionMark = NSString::constantString("<redacted>");

bool HVIsCredentialName(NSString* name)
{
    if (!name)
        return false;
    std::string lowered = name->utf8();
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const char* const fragments[] = { "token", "session_key", "secret", "password", "cookie", "authorization", "oauth" };
    for (const char* fragment : fragments) {
        if (lowered.find(fragment) != std::string::npos)
            return true;
    }
    return lowered == "sig" || lowered == "x-hv-updated-access-token";
}

Ref<NSString> HVRedactedURLString(NSURL* URL)
{
    if (!URL)
        return nullptr;
    std::string text = URL->absoluteString()->utf8();
    size_t query = text.find('?');
    if (query == std::string::npos)
        return URL->absoluteString();
    size_t fragment = text.find('#', query);
    std::string tail = fragment == std::string::npos ? std::string() : text.substr(fragment);
    std::string queryText = text.substr(query + 1, fragment == std::string::npos ? std::string::npos : fragment - query - 1);
    std::string out = text.substr(0, query + 1);
    size_t start = 0;
    bool first = true;
    while (start <= queryText.size()) {
        size_t end = queryText.find('&', start);
        std::string pair = queryText.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t equals = pair.find('=');
        std::string key = pair.substr(0, equals);
        if (!first)
            out += "&";
        first = false;
        if (equals != std::string::npos && HVIsCredentialName(NSString::stringWithUTF8String(key)))
            out += key + "=" + HVRedactionMark->utf8();
        else
            out += pair;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return NSString::stringWithUTF8String(out + tail);
}

Ref<NSDictionary> HVRedactedHeaders(NSDictionary* headers)
{
    if (!headers)
        return nullptr;
    Ref<NSMutableDictionary> redacted = NSMutableDictionary::dictionary();
    for (NSObject* key : *headers) {
        auto* name = dyn_cast<NSString>(key);
        redacted->setObject(name && HVIsCredentialName(name) ? HVRedactionMark : headers->objectForKey(key), key);
    }
    return redacted;
}

Ref<NSObject> HVRedactedValue(NSObject* value)
{
    if (auto* dictionary = dyn_cast<NSDictionary>(value)) {
        Ref<NSMutableDictionary> redacted = NSMutableDictionary::dictionary();
        for (NSObject* key : *dictionary) {
            auto* name = dyn_cast<NSString>(key);
            NSObject* element = dictionary->objectForKey(key);
            redacted->setObject(name && HVIsCredentialName(name) ? Ref<NSObject>(HVRedactionMark) : HVRedactedValue(element), key);
        }
        return redacted;
    }
    if (auto* array = dyn_cast<NSArray>(value)) {
        Ref<NSMutableArray> redacted = NSMutableArray::array();
        for (NSObject* element : *array)
            redacted->addObject(HVRedactedValue(element));
        return redacted;
    }
    return value;
}
