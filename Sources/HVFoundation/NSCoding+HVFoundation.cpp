// NSCoding+HVFoundation.cpp: automatic coding of declared properties.
#include <HVFoundation/NSCoding+HVFoundation.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSCoder.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSString.h>
#include <Foundation/NSValue.h>
#include <ObjC/Reflection.h>
#include <UIKit/UIGeometry.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// An all-zero value (structures too, whatever their default members say):
// what a call answers when it finds no implementation.
template<class T>
T zeroValue()
{
    if constexpr (std::is_void_v<T>)
        return;
    else if constexpr (std::is_class_v<T> && std::is_trivially_copyable_v<T>) {
        T value;
        std::memset(static_cast<void*>(&value), 0, sizeof value);
        return value;
    } else
        return T {};
}

std::string capitalized(std::string name)
{
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z')
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

// A method bound to its receiver: resolved at most once, on first need,
// then called through its implementation. The implementation must have
// exactly this signature (objects as NSObject*, fixed-width integers), so a
// method of another signature counts as absent; so does a missing one, and
// the call then answers zero, NO, nil or an all-zero structure.
template<class Signature>
class HVBoundMethod;

template<class R, class... A>
class HVBoundMethod<R(A...)> {
public:
    // An instance method found from `cls`, sent to `receiver`.
    HVBoundMethod(NSObject* receiver, Class cls, const std::string& name)
        : m_receiver(receiver)
        , m_class(cls)
        , m_selector(sel_registerName(name.c_str()))
    {
    }
    // A class method found from `cls`, sent to the class `receiver`.
    HVBoundMethod(Class receiver, Class cls, const std::string& name)
        : m_receiverClass(receiver)
        , m_class(cls)
        , m_selector(sel_registerName(name.c_str()))
        , m_isClassMethod(true)
    {
    }

    bool resolve()
    {
        if (!m_resolved) {
            m_resolved = true;
            if (m_isClassMethod)
                m_classImplementation = method_getImplementationAs<R(Class, SEL, A...)>(class_getClassMethod(m_class, m_selector));
            else
                m_implementation = method_getImplementationAs<R(NSObject*, SEL, A...)>(class_getInstanceMethod(m_class, m_selector));
        }
        return m_implementation || m_classImplementation;
    }

    R operator()(A... arguments)
    {
        if (!resolve())
            return zeroValue<R>();
        if (m_isClassMethod)
            return m_classImplementation(m_receiverClass, m_selector, arguments...);
        return m_implementation(m_receiver.get(), m_selector, arguments...);
    }

private:
    Ref<NSObject> m_receiver;
    Class m_receiverClass { nullptr };
    Class m_class;
    SEL m_selector;
    bool m_isClassMethod { false };
    bool m_resolved { false };
    R (*m_implementation)(NSObject*, SEL, A...) { nullptr };
    R (*m_classImplementation)(Class, SEL, A...) { nullptr };
};

// One visited property, from its attribute list with the platform's
// defaults for the attributes it lacks.
struct HVCodedProperty {
    explicit HVCodedProperty(objc_property_t property)
        : name(property_getName(property))
        , type(property_copyAttributeValue(property, "T").value_or(""))
        , getter(property_copyAttributeValue(property, "G").value_or(name))
        , setter(property_copyAttributeValue(property, "S").value_or("set" + capitalized(name) + ":"))
        , ivar(property_copyAttributeValue(property, "V").value_or("_" + name))
    {
    }

    std::string name;
    std::string type;
    std::string getter;
    std::string setter;
    std::string ivar;
};

Ref<NSValue> valueWithRange(NSRange range) { return NSValue::valueWithRange(range); }
NSRange rangeValue(const NSValue* value) { return value->rangeValue(); }

// One call of HVEncodePropertiesWithCoder or HVDecodePropertiesWithCoder.
class HVPropertyCoder {
public:
    HVPropertyCoder(NSObject* object, Class cls, NSCoder* coder, bool encoding)
        : object_(object)
        , objectCls_(object_getClass(object))
        , cls_(cls)
        , coder_(coder)
        , encoding_(encoding)
    {
    }

    void codeProperties();

private:
    void encodeProperty(const HVCodedProperty&, NSString* key);
    void decodeProperty(const HVCodedProperty&, NSString* key);

    // Reads the property as a T and hands it to `write` when it can be read.
    template<class T, class Write>
    void encodeAs(const HVCodedProperty&, Write write);
    template<class Stored, class Archived>
    void encodeInt32(const HVCodedProperty&, NSString* key);
    template<class Stored>
    void decodeInt32(const HVCodedProperty&, NSString* key);
    bool codeStructure(const HVCodedProperty&, NSString* key);
    template<class S>
    void codeStructureOf(const HVCodedProperty&, NSString* key, Ref<NSValue> (*wrap)(S), S (*unwrap)(const NSValue*));

    template<class T>
    bool getValue(const HVCodedProperty&, T& value);
    template<class T>
    bool setValue(const HVCodedProperty&, T value);
    template<class T>
    Ivar backingIvar(const HVCodedProperty&) const;

    Ref<NSObject> object_;
    Class objectCls_;
    Class cls_;
    Ref<NSCoder> coder_;
    bool useAccessors_ { true };
    bool useIvars_ { true };
    bool encoding_;
};

void HVPropertyCoder::codeProperties()
{
    // Another class's implementations and variables must not be applied to
    // the object: that would write over memory it does not have.
    bool isCodedClass = objectCls_->isSubclassOfClass(cls_);
    HVAssertWithConditionText(isCodedClass, "([objectCls_ isSubclassOfClass:cls_])");
    if (!isCodedClass)
        return;
    const std::string direction = encoding_ ? "Encoding" : "Decoding";
    HVBoundMethod<bool()> useAccessors(objectCls_, cls_, "useAccessorsFor" + direction);
    if (useAccessors.resolve())
        useAccessors_ = useAccessors();
    HVBoundMethod<bool()> accessIvars(objectCls_, cls_, "accessIvarsFor" + direction);
    if (accessIvars.resolve())
        useIvars_ = accessIvars();
    HVAssertWithConditionText(useAccessors_ || useIvars_, "(useAccessors_ || useIvars_)");

    std::vector<objc_property_t> properties = class_copyPropertyList(cls_);
    HVBoundMethod<Ref<NSObject>()> propertiesToSkip(objectCls_, cls_, "propertiesToSkipForCoding");
    Ref<NSObject> skipped = propertiesToSkip();
    auto* skip = dyn_cast<NSSet>(skipped.get());

    for (objc_property_t property : properties) {
        Ref<NSString> key = NSString::stringWithUTF8String(property_getName(property));
        if (skip && skip->containsObject(key.get()))
            continue;
        HVCodedProperty coded(property);
        HVBoundMethod<void(NSObject*)> ownCoding(object_.get(), cls_, (encoding_ ? "encode" : "decode") + capitalized(coded.name) + ":");
        if (ownCoding.resolve()) {
            ownCoding(coder_.get());
            continue;
        }
        if (encoding_)
            encodeProperty(coded, key.get());
        else
            decodeProperty(coded, key.get());
    }
}

void HVPropertyCoder::encodeProperty(const HVCodedProperty& property, NSString* key)
{
    switch (property.type.empty() ? '\0' : property.type[0]) {
    case 'c':
        return encodeInt32<signed char, int8_t>(property, key);
    case 'C':
        return encodeInt32<unsigned char, int8_t>(property, key);
    case 's':
        return encodeInt32<short, int16_t>(property, key);
    case 'S':
        return encodeInt32<unsigned short, int16_t>(property, key);
    case 'i':
    case 'l':
        return encodeInt32<int32_t, int32_t>(property, key);
    case 'I':
    case 'L':
        return encodeInt32<uint32_t, int32_t>(property, key);
    case 'q':
        return encodeAs<int64_t>(property, [&](int64_t value) { coder_->encodeInt64(value, key); });
    case 'Q':
        return encodeAs<uint64_t>(property, [&](uint64_t value) { coder_->encodeInt64(static_cast<int64_t>(value), key); });
    case 'f':
        return encodeAs<float>(property, [&](float value) { coder_->encodeFloat(value, key); });
    case 'd':
        return encodeAs<double>(property, [&](double value) { coder_->encodeDouble(value, key); });
    case 'B':
        return encodeAs<bool>(property, [&](bool value) { coder_->encodeBool(value, key); });
    case '@':
        return encodeAs<Ref<NSObject>>(property, [&](const Ref<NSObject>& value) { coder_->encodeObject(value.get(), key); });
    case '{':
        if (!codeStructure(property, key))
            HVFailAssert("unencodable structure: property=%s, type=%s", property.name.c_str(), property.type.c_str());
        return;
    default:
        HVFailAssert("unencodable type: property=%s, type=%s", property.name.c_str(), property.type.c_str());
    }
}

void HVPropertyCoder::decodeProperty(const HVCodedProperty& property, NSString* key)
{
    switch (property.type.empty() ? '\0' : property.type[0]) {
    case 'c':
        return decodeInt32<signed char>(property, key);
    case 'C':
        return decodeInt32<unsigned char>(property, key);
    case 's':
        return decodeInt32<short>(property, key);
    case 'S':
        return decodeInt32<unsigned short>(property, key);
    case 'i':
    case 'l':
        return decodeInt32<int32_t>(property, key);
    case 'I':
    case 'L':
        return decodeInt32<uint32_t>(property, key);
    case 'q':
        setValue(property, coder_->decodeInt64ForKey(key));
        return;
    case 'Q':
        setValue(property, static_cast<uint64_t>(coder_->decodeInt64ForKey(key)));
        return;
    case 'f':
        setValue(property, coder_->decodeFloatForKey(key));
        return;
    case 'd':
        setValue(property, coder_->decodeDoubleForKey(key));
        return;
    case 'B':
        setValue(property, coder_->decodeBoolForKey(key));
        return;
    case '@': {
        Ref<NSObject> value = coder_->decodeObjectForKey(key);
        setValue(property, value.get());
        return;
    }
    case '{':
        if (!codeStructure(property, key))
            HVFailAssert("undecodable structure: property=%s, type=%s", property.name.c_str(), property.type.c_str());
        return;
    default:
        HVFailAssert("undecodable type: property=%s, type=%s", property.name.c_str(), property.type.c_str());
    }
}

// Narrow integers are archived as the 32-bit form of their signed value.
template<class Stored, class Archived>
void HVPropertyCoder::encodeInt32(const HVCodedProperty& property, NSString* key)
{
    encodeAs<Stored>(property, [&](Stored value) { coder_->encodeInt32(static_cast<Archived>(value), key); });
}

template<class T, class Write>
void HVPropertyCoder::encodeAs(const HVCodedProperty& property, Write write)
{
    T value = zeroValue<T>();
    if (getValue(property, value))
        write(value);
}

template<class Stored>
void HVPropertyCoder::decodeInt32(const HVCodedProperty& property, NSString* key)
{
    setValue(property, static_cast<Stored>(coder_->decodeInt32ForKey(key)));
}

bool HVPropertyCoder::codeStructure(const HVCodedProperty& property, NSString* key)
{
    const std::string& type = property.type;
    if (type.starts_with("{_NSRange="))
        codeStructureOf<NSRange>(property, key, valueWithRange, rangeValue);
    else if (type.starts_with("{CGPoint="))
        codeStructureOf<CGPoint>(property, key, valueWithCGPoint, CGPointValue);
    else if (type.starts_with("{CGSize="))
        codeStructureOf<CGSize>(property, key, valueWithCGSize, CGSizeValue);
    else if (type.starts_with("{CGRect="))
        codeStructureOf<CGRect>(property, key, valueWithCGRect, CGRectValue);
    else if (type.starts_with("{CGAffineTransform="))
        codeStructureOf<CGAffineTransform>(property, key, valueWithCGAffineTransform, CGAffineTransformValue);
    else if (type.starts_with("{UIEdgeInsets="))
        codeStructureOf<UIEdgeInsets>(property, key, valueWithUIEdgeInsets, UIEdgeInsetsValue);
    else if (type.starts_with("{UIOffset="))
        codeStructureOf<UIOffset>(property, key, valueWithUIOffset, UIOffsetValue);
    else
        return false;
    return true;
}

template<class S>
void HVPropertyCoder::codeStructureOf(const HVCodedProperty& property, NSString* key, Ref<NSValue> (*wrap)(S), S (*unwrap)(const NSValue*))
{
    S value = zeroValue<S>();
    if (encoding_) {
        if (getValue(property, value))
            coder_->encodeObject(wrap(value).get(), key);
        return;
    }
    Ref<NSObject> decoded = coder_->decodeObjectForKey(key);
    if (auto* boxed = dyn_cast<NSValue>(decoded.get()))
        value = unwrap(boxed);
    setValue(property, value);
}

// The property's variable, when it is of the property's type: its bytes
// are then exactly a T.
template<class T>
Ivar HVPropertyCoder::backingIvar(const HVCodedProperty& property) const
{
    Ivar ivar = class_getInstanceVariable(cls_, property.ivar.c_str());
    if (!ivar || property.type != ivar_getTypeEncoding(ivar))
        return nullptr;
    if constexpr (std::is_same_v<T, Ref<NSObject>> || std::is_same_v<T, NSObject*>)
        return ivar->getObject && ivar->setObject ? ivar : nullptr;
    else
        return ivar_getSize(ivar) == sizeof(T) ? ivar : nullptr;
}

template<class T>
bool HVPropertyCoder::getValue(const HVCodedProperty& property, T& value)
{
    if (useAccessors_) {
        HVBoundMethod<T()> getter(object_.get(), objectCls_, property.getter);
        if (getter.resolve()) {
            value = getter();
            return true;
        }
    }
    if (useIvars_) {
        if (Ivar ivar = backingIvar<T>(property)) {
            if constexpr (std::is_same_v<T, Ref<NSObject>>)
                value = object_getIvar(object_.get(), ivar);
            else
                std::memcpy(static_cast<void*>(&value), reinterpret_cast<const char*>(object_.get()) + ivar_getOffset(ivar), sizeof value);
            return true;
        }
    }
    HVFailAssert("ungettable property: %s", property.name.c_str());
    return false;
}

template<class T>
bool HVPropertyCoder::setValue(const HVCodedProperty& property, T value)
{
    if (useAccessors_) {
        HVBoundMethod<void(T)> setter(object_.get(), objectCls_, property.setter);
        if (setter.resolve()) {
            setter(value);
            return true;
        }
    }
    if (useIvars_) {
        if (Ivar ivar = backingIvar<T>(property)) {
            if constexpr (std::is_same_v<T, NSObject*>)
                object_setIvar(object_.get(), ivar, value);
            else
                std::memcpy(reinterpret_cast<char*>(object_.get()) + ivar_getOffset(ivar), static_cast<const void*>(&value), sizeof value);
            return true;
        }
    }
    HVFailAssert("unsettable property: %s", property.name.c_str());
    return false;
}

}

namespace hv {

void HVEncodePropertiesWithCoder(const NSObject* object, Class cls, NSCoder* coder)
{
    if (!object || !cls || !coder)
        return;
    HVPropertyCoder(const_cast<NSObject*>(object), cls, coder, true).codeProperties();
}

void HVDecodePropertiesWithCoder(NSObject* object, Class cls, NSCoder* coder)
{
    if (!object || !cls || !coder)
        return;
    HVPropertyCoder(object, cls, coder, false).codeProperties();
}

} // namespace hv
