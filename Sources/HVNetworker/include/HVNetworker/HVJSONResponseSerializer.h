// HVJSONResponseSerializer.h: the JSON body as a value of an expected kind.
//
// The lenient reader (HVJSONReader.h) reads an object or an array; else a
// bare fragment is tried: text that begins with a positive integer is an
// id ({"result": text}), true and false give {"result": bool}, null an
// empty dictionary. A value of none of the expected kinds fails with
// HVDataSerializerDomain code 1; an accepted value that is an error body
// becomes that API error; a body that is neither fails with
// HVAPIErrorDomain code -998. Keeps no state; any thread.
#pragma once

#include <HVNetworker/HVResponseProcessor.h>

#include <vector>

// The serializer's domain: 1, a body that is no valid fragment.
extern NSString* const HVJSONResponseSerializerDomain;
// Keys of the -998 error: the body's text, the reader's error, the
// fragment rule's error (each the empty string when missing).
extern NSString* const HVJSONResponseParserResponse;
extern NSString* const HVJSONResponseSerializerReaderErrorKey;
extern NSString* const HVJSONResponseSerializerFragmentParserErrorKey;

class HVJSONResponseSerializer : public NSObject, public HVDataSerializing, public HVTestable {
    OBJC_CLASS(HVJSONResponseSerializer, NSObject, HVDataSerializing, HVTestable)
public:
    // initWithExpectedType: — NSInvalidArgumentException "expectedType
    // cannot be nil.".
    explicit HVJSONResponseSerializer(Class expectedType);
    // initWithExpectedTypes: — "expectedTypes must have more than zero
    // types." for none.
    explicit HVJSONResponseSerializer(std::vector<Class> expectedTypes);
    ~HVJSONResponseSerializer() override;

    const std::vector<Class>& expectedTypes() const { return m_expectedTypes; }
    Ref<NSObject> serialize(NSData* data, HVResponseProcessor* processor, Ref<NSError>* error) override;
    // The fragment rule alone.
    Ref<NSObject> _parseJSONDataFragment(NSData* data, Ref<NSError>* error) const;

    Ref<NSString> description() const override;

private:
    std::vector<Class> m_expectedTypes;
};
