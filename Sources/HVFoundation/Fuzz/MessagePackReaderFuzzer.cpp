// MessagePackReaderFuzzer.cpp: outside bytes into the MessagePack reader,
// the objects made from what it reads, and the archive reader.
//
// The input is copied into a buffer of its exact size, so any read past the
// end is caught. A value read successfully must lie inside the input, and
// packing the objects made from it and reading that back must succeed.
#include <HVFoundation/HVMessagePackCoder.h>
#include <HVFoundation/MessagePack.h>

#include <Foundation/NSException.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto buffer = std::make_unique<uint8_t[]>(size);
    if (size)
        std::memcpy(buffer.get(), data, size);

    MessagePackUnpacked unpacked;
    size_t consumed = 0;
    if (MessagePackUnpack(buffer.get(), size, &unpacked, &consumed) == MessagePackUnpackResult::Success) {
        check(consumed >= 1 && consumed <= size);
        MessagePackParseState state;
        MessagePackStringCacheInit(&state);
        Ref<NSObject> object = MessagePackCreateObject(&state, unpacked.root());
        check(object);
        MessagePackStringCacheDestroy(&state);

        std::vector<uint8_t> packed;
        MessagePackPacker packer = MessagePackVectorPacker(&packed);
        MessagePackPackObject(&packer, object.get());
        MessagePackUnpacked again;
        check(MessagePackUnpack(packed.data(), packed.size(), &again) == MessagePackUnpackResult::Success);
    }

    Ref<HVMessagePackCoder> coder = make<HVMessagePackCoder>();
    try {
        coder->unpackObjectWithData(NSData::dataWithBytes(buffer.get(), static_cast<NSUInteger>(size)).get());
    } catch (const ObjCException&) {
        // Well-formed data of the wrong shape.
    }
    return 0;
}
