// KeyedUnarchiverFuzzer.cpp: outside bytes into the keyed unarchiver (and so
// into the binary, XML and text property list readers).
//
// NSData copies the input into storage of its exact size, so a read past the
// end is caught. Damaged archives must raise; a decoded root must archive
// again and read back. Run with -detect_leaks=0: an archive may describe a
// mutable container that holds itself, and such a cycle of strong
// references is never freed (as on the platform).
#include <Foundation/NSData.h>
#include <Foundation/NSException.h>
#include <Foundation/NSKeyedArchiver.h>
#include <Foundation/NSKeyedUnarchiver.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ref<NSData> input = NSData::dataWithBytes(data, static_cast<NSUInteger>(size));
    Ref<NSObject> root;
    try {
        root = NSKeyedUnarchiver::unarchiveObjectWithData(input);
    } catch (const ObjCException&) {
        return 0;
    }
    if (!root)
        return 0;
    // Whatever was decoded is codeable again.
    try {
        NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(root));
    } catch (const ObjCException&) {
        __builtin_trap();
    }
    return 0;
}
