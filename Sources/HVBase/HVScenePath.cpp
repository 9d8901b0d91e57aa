#include <HVBase/HVScenePath.h>

#include <Foundation/NSString.h>

#include <cstdlib>
#include <cstring>

const HVScenePath kHVScenePathBackground = HVScenePathFromValue(0x40000000u);
const HVScenePath kHVScenePathForeground = HVScenePathFromValue(0x80000000u);

int32_t HVScenePathValue(HVScenePath path)
{
    int32_t value;
    std::memcpy(&value, &path, sizeof value);
    return value;
}

HVScenePath HVScenePathFromValue(uint32_t value)
{
    return { value & 0x3ff, (value >> 10) & 0x3ff, (value >> 20) & 0x3ff, value >> 30 };
}

bool HVScenePathEqualToScenePath(HVScenePath a, HVScenePath b)
{
    return a.kind == b.kind && a.z == b.z && a.y == b.y && a.x == b.x;
}

namespace {

int64_t distance(HVScenePath path, HVScenePath reference)
{
    if (HVScenePathEqualToScenePath(path, kHVScenePathForeground))
        return 0;
    // In 64 bits: the difference of two 32-bit values can overflow 32.
    return std::llabs(int64_t(HVScenePathValue(path)) - int64_t(HVScenePathValue(reference)));
}

} // namespace

int HVScenePathCompareByDistance(HVScenePath a, HVScenePath b, HVScenePath reference)
{
    if (HVScenePathEqualToScenePath(a, b))
        return 0;
    if (HVScenePathEqualToScenePath(b, kHVScenePathBackground))
        return -1;
    if (HVScenePathEqualToScenePath(a, kHVScenePathBackground))
        return 1;
    int64_t da = distance(a, reference), db = distance(b, reference);
    return da < db ? -1 : da > db ? 1 : 0;
}

Ref<NSString> HVScenePathDescription(HVScenePath path)
{
    if (HVScenePathEqualToScenePath(path, kHVScenePathBackground))
        return NSString::stringWithUTF8String("kHVScenePathBackground");
    if (HVScenePathEqualToScenePath(path, kHVScenePathForeground))
        return NSString::stringWithUTF8String("kHVScenePathForeground");
    return NSString::stringWithFormat("HVScenePath(x:%d y:%d z:%d)", int(path.x), int(path.y), int(path.z));
}
