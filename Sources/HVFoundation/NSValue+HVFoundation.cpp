#include <HVFoundation/NSValue+HVFoundation.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace hv {

Ref<NSValue> initWithCGRect(CGRect rect)
{
    return NSValue::valueWithBytes(&rect, "{CGRect={CGPoint=ff}{CGSize=ff}}");
}

Ref<NSValue> initWithCGPoint(CGPoint point)
{
    return NSValue::valueWithBytes(&point, "{CGPoint=ff}");
}

Ref<NSValue> initWithCGSize(CGSize size)
{
    return NSValue::valueWithBytes(&size, "{CGSize=ff}");
}

Ref<NSValue> initWithUIEdgeInsets(UIEdgeInsets insets)
{
    return NSValue::valueWithBytes(&insets, "{UIEdgeInsets=ffff}");
}

UIEdgeInsets edgeInsetsValue(const NSValue* value)
{
    UIEdgeInsets insets;
    if (!value)
        return insets;
    // The platform copies the bytes whatever the type; a shorter value
    // leaves the rest zero, a longer one is cut to the insets.
    std::vector<char> bytes(value->valueSize());
    value->getValue(bytes.data(), static_cast<NSUInteger>(bytes.size()));
    std::memcpy(&insets, bytes.data(), std::min(bytes.size(), sizeof insets));
    return insets;
}

} // namespace hv
