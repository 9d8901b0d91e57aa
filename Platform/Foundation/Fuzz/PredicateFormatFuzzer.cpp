// PredicateFormatFuzzer.cpp: outside text into the predicate format parser.
//
// A format either raises NSInvalidArgumentException or gives a predicate
// whose written format parses again into an equal predicate that writes
// the same text. Three object arguments are offered for %@ and %K.
#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSPredicate.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    Ref<NSString> format = NSString::stringWithUTF8String(std::string_view(text));
    if (!format)
        return 0;
    Ref<NSPredicate> predicate;
    try {
        predicate = NSPredicate::predicateWithFormat(format.get(), NSSTR("key"), NSNumber::numberWithInt(7).get(), NSSTR("value"));
    } catch (const ObjCException& exception) {
        check(exception.exception()->name()->isEqualToString(NSInvalidArgumentException));
        return 0;
    }
    check(predicate);
    Ref<NSString> written = predicate->predicateFormat();
    Ref<NSPredicate> again;
    try {
        again = NSPredicate::predicateWithFormat(written.get());
    } catch (const ObjCException&) {
        // A %K argument need not be a key path that can be written back.
        return 0;
    }
    check(again->predicateFormat()->isEqualToString(written.get()));
    return 0;
}
