// JSONReaderFuzzer.cpp: outside bytes into NSJSONSerialization's reader.
//
// The first byte chooses the reading options; the rest is the text, copied
// by NSData into storage of its exact size so that a read past the end is
// caught. A failure must come with its error and a success without one; a
// document read whole must write again and read back equal, and reading it
// with mutable containers and leaves must give an equal object too.
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSJSONSerialization.h>

#include <cstddef>
#include <cstdint>

static void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size)
        return 0;
    auto options = static_cast<NSJSONReadingOptions>(data[0] & 7);
    Ref<NSData> input = NSData::dataWithBytes(data + 1, static_cast<NSUInteger>(size - 1));
    Ref<NSError> error;
    Ref<NSObject> object = NSJSONSerialization::JSONObjectWithData(input, options, &error);
    if (!object) {
        check(error && error->code() == 3840);
        return 0;
    }
    check(!error);

    auto mutableOptions = static_cast<NSJSONReadingOptions>(options | NSJSONReadingMutableContainers | NSJSONReadingMutableLeaves);
    Ref<NSObject> mutableObject = NSJSONSerialization::JSONObjectWithData(input, mutableOptions, nullptr);
    check(mutableObject && mutableObject->isEqual(object));

    if (!dyn_cast<NSArray>(object.get()) && !dyn_cast<NSDictionary>(object.get()))
        return 0;
    Ref<NSData> written = NSJSONSerialization::dataWithJSONObject(object, NSJSONWritingOptions(0), nullptr);
    check(written);
    Ref<NSObject> back = NSJSONSerialization::JSONObjectWithData(written, NSJSONReadingOptions(0), nullptr);
    check(back && back->isEqual(object));
    return 0;
}
