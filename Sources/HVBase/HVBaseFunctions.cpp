#include <HVBase/HVBaseFunctions.h>

#include <HVBase/HVEnumeration.h>

#include <Foundation/NSSet.h>

#include <zlib.h>

#include <cstdio>

void HVEnumerateCollectionsInParallel(NSObject* collectionA, NSArray* arrayB, const HVParallelEnumerationBlock& block)
{
    if (!block)
        return;
    NSUInteger countB = arrayB ? arrayB->count() : 0;
    NSUInteger index = 0;
    HVEnumerateCollection(collectionA, [&](NSObject* element, bool* stop) {
        if (index < countB)
            block(element, arrayB->objectAtIndex(index), stop);
        ++index;
    });
}

bool HVGunzipFile(NSURL* source, NSURL* destination)
{
    Ref<NSString> sourcePath = source ? source->path() : nullptr;
    Ref<NSString> destinationPath = destination ? destination->path() : nullptr;
    if (!sourcePath || !destinationPath)
        return false;

    gzFile input = gzopen(sourcePath->utf8().c_str(), "rb");
    FILE* output = std::fopen(destinationPath->utf8().c_str(), "w+");
    bool ok = input && output;
    if (ok) {
        char buffer[4096];
        for (;;) {
            int read = gzread(input, buffer, sizeof buffer);
            if (read < 0) {
                ok = false;
                break;
            }
            if (read == 0)
                break;
            if (std::fwrite(buffer, 1, size_t(read), output) != size_t(read)) {
                ok = false;
                break;
            }
        }
    }
    if (ok) {
        // A truncated stream ends like a clean one; zlib only notes it.
        int error = Z_OK;
        gzerror(input, &error);
        ok = error == Z_OK;
    }
    if (input)
        gzclose(input);
    if (output && std::fclose(output) != 0)
        ok = false;
    return ok;
}

bool HVIsValidHTTPMethod(NSString* method)
{
    static NSSet* const methods = NSSet::setWithObjects({ NSSTR("GET"), NSSTR("POST"), NSSTR("PUT"), NSSTR("DELETE") }).leakRef();
    return method && methods->containsObject(method);
}
