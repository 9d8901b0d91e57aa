// JSONResponseSerializerFuzzer.cpp: outside bytes into the JSON response
// serializer and its lenient reader.
//
// The first byte chooses the expected kinds (dictionaries, arrays or both);
// the rest is the body. The serializer must answer a value of an expected
// kind without an error, or no value with an error of one of its domains;
// the lenient reader must answer an object or an array, or an error.
#include <HVNetworker/HVGraphRequest.h>
#include <HVNetworker/HVJSONReader.h>
#include <HVNetworker/HVJSONResponseSerializer.h>
#include <HVNetworker/HVResponseProcessor.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSURLResponse.h>

#include <cstddef>
#include <cstdint>

static void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

static bool isContainer(NSObject* object)
{
    return dyn_cast<NSDictionary>(object) || dyn_cast<NSArray>(object);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size)
        return 0;
    static HVResponseProcessor* const processor = [] {
        Ref<HVGraphRequest> request = make<HVGraphRequest>(NSSTR("me"), nullptr, NSSTR("GET"));
        Ref<HVJSONResponseSerializer> serializer = make<HVJSONResponseSerializer>(NSDictionary::classObject());
        Ref<NSHTTPURLResponse> response = make<NSHTTPURLResponse>(NSURL::URLWithString(NSSTR("https://localhost/me")).get(), 200, NSSTR("HTTP/1.1"),
            NSDictionary::dictionary().get());
        return make<HVResponseProcessor>(request.get(), serializer.get(), nullptr, response.get()).leakRef();
    }();
    std::vector<Class> kinds;
    if (data[0] & 1)
        kinds.push_back(NSDictionary::classObject());
    if ((data[0] & 2) || kinds.empty())
        kinds.push_back(NSArray::classObject());
    Ref<NSData> body = NSData::dataWithBytes(data + 1, static_cast<NSUInteger>(size - 1));

    Ref<NSError> error;
    Ref<NSObject> value = make<HVJSONResponseSerializer>(kinds)->serialize(body.get(), processor, &error);
    if (value) {
        check(!error);
        bool expected = false;
        for (Class kind : kinds)
            expected = expected || value->isKindOfClass(kind);
        check(expected);
    } else {
        check(bool(error));
        std::string domain = error->domain()->utf8();
        check(domain == "HVAPIErrorDomain" || domain == "HVDataSerializerDomain");
    }

    Ref<NSError> readerError;
    Ref<NSObject> read = HVJSONReadLenient(body.get(), &readerError);
    check(read ? isContainer(read.get()) && !readerError : bool(readerError));
    return 0;
}
