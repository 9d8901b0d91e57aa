#include <HVFoundation/NSValue+HVFoundation.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// A value under an explicit type encoding. NSValue reads back only values
// of the C++ type they were made from, so this one keeps its bytes
// readable.
class HVEncodedValue : public NSValue {
    OBJC_CLASS(HVEncodedValue, NSValue)
public:
    HVEncodedValue(const void* bytes, size_t size, const char* encoding)
        : NSValue(bytes, size, encoding)
        , m_bytes(static_cast<const char*>(bytes), size)
    {
    }
    const std::string& bytes() const { return m_bytes; }

private:
    const std::string m_bytes;
};

template<class T>
Ref<NSValue> encodedValue(const T& value, const char* encoding)
{
    static_assert(std::is_trivially_copyable_v<T>);
    return make<HVEncodedValue>(&value, sizeof value, encoding);
}

}

OBJC_REGISTER_CLASS(HVEncodedValue, NSValue)

Ref<NSValue> initWithCGRect(CGRect rect)
{
    return encodedValue(rect, "{CGRect={CGPoint=ff}{CGSize=ff}}");
}

Ref<NSValue> initWithCGPoint(CGPoint point)
{
    return encodedValue(point, "{CGPoint=ff}");
}

Ref<NSValue> initWithCGSize(CGSize size)
{
    return encodedValue(size, "{CGSize=ff}");
}

Ref<NSValue> initWithUIEdgeInsets(UIEdgeInsets insets)
{
    return encodedValue(insets, "{UIEdgeInsets=ffff}");
}

UIEdgeInsets edgeInsetsValue(const NSValue* value)
{
    UIEdgeInsets insets;
    if (auto* encoded = dyn_cast<HVEncodedValue>(value)) {
        const std::string& bytes = encoded->bytes();
        std::memcpy(&insets, bytes.data(), std::min(bytes.size(), sizeof insets));
        return insets;
    }
    if (value && value->holds<UIEdgeInsets>())
        return value->value<UIEdgeInsets>();
    return insets;
}
