// Reflection.cpp: declared properties and instance variables.

#include <Foundation/NSException.h>

#include <ObjC/Reflection.h>

#include <cctype>
#include <cstring>
#include <string_view>

namespace objc_detail {

void raiseWrongArgument(NSObject* receiver, SEL selector, NSObject* argument)
{
    NSException::raise(NSInvalidArgumentException, "-[%s %s]: argument of the wrong class (%s)",
        receiver ? class_getName(receiver->getClass()) : "?", sel_getName(selector), class_getName(object_getClass(argument)));
}

void raiseWrongIvarValue(NSObject* object, const char* ivar, NSObject* value)
{
    NSException::raise(NSInvalidArgumentException, "[<%s %p> object_setIvar]: value of the wrong class (%s) for the variable %s",
        class_getName(object->getClass()), static_cast<const void*>(object), class_getName(object_getClass(value)), ivar);
}

std::string propertyAttributes(const char* name, const char* type, char ownership, bool readOnly, const char* getter, const char* setter, const char* ivar)
{
    std::string attributes = std::string("T") + type;
    if (readOnly)
        attributes += ",R";
    if (ownership)
        attributes += std::string(",") + ownership;
    if (std::strcmp(getter, name))
        attributes += std::string(",G") + getter;
    if (setter) {
        std::string standard = std::string("set") + name + ":";
        standard[3] = static_cast<char>(std::toupper(static_cast<unsigned char>(standard[3])));
        if (standard != setter)
            attributes += std::string(",S") + setter;
    }
    return attributes + ",V" + ivar;
}

}

// MARK: - Properties

std::vector<objc_property_t> class_copyPropertyList(Class cls)
{
    std::vector<objc_property_t> list;
    if (!cls)
        return list;
    for (const ObjCPropertyEntry& property : cls->properties()) {
        if (property.declaration)
            list.push_back(&property);
    }
    return list;
}

objc_property_t class_getProperty(Class cls, const char* name)
{
    if (!name)
        return nullptr;
    for (; cls; cls = cls->superclass()) {
        for (const ObjCPropertyEntry& property : cls->properties()) {
            if (property.declaration && !std::strcmp(property.name, name))
                return &property;
        }
    }
    return nullptr;
}

const char* property_getName(objc_property_t property)
{
    return property ? property->name : nullptr;
}

const char* property_getAttributes(objc_property_t property)
{
    return property && property->declaration ? property->declaration->attributes.c_str() : nullptr;
}

// Attributes are comma-separated, each a letter and its value; type
// encodings here never contain commas.
std::optional<std::string> property_copyAttributeValue(objc_property_t property, const char* attribute)
{
    const char* attributes = property_getAttributes(property);
    if (!attributes || !attribute || !*attribute)
        return std::nullopt;
    std::string_view rest(attributes);
    std::string_view wanted(attribute);
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        if (item.starts_with(wanted))
            return std::string(item.substr(wanted.size()));
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return std::nullopt;
}

// MARK: - Instance variables

Ivar class_getInstanceVariable(Class cls, const char* name)
{
    if (!name)
        return nullptr;
    for (; cls; cls = cls->superclass()) {
        for (const ObjCIvarEntry& ivar : cls->ivars()) {
            if (!std::strcmp(ivar.name, name))
                return &ivar;
        }
    }
    return nullptr;
}

std::vector<Ivar> class_copyIvarList(Class cls)
{
    std::vector<Ivar> list;
    if (!cls)
        return list;
    for (const ObjCIvarEntry& ivar : cls->ivars())
        list.push_back(&ivar);
    return list;
}

const char* ivar_getName(Ivar ivar)
{
    return ivar ? ivar->name : nullptr;
}

const char* ivar_getTypeEncoding(Ivar ivar)
{
    return ivar ? ivar->typeEncoding : nullptr;
}

ptrdiff_t ivar_getOffset(Ivar ivar)
{
    return ivar ? ivar->offset : 0;
}

size_t ivar_getSize(Ivar ivar)
{
    return ivar ? ivar->size : 0;
}

Ref<NSObject> object_getIvar(const NSObject* object, Ivar ivar)
{
    if (!object || !ivar || !ivar->getObject)
        return nullptr;
    return ivar->getObject(object);
}

void object_setIvar(NSObject* object, Ivar ivar, NSObject* value)
{
    if (!object || !ivar || !ivar->setObject)
        return;
    ivar->setObject(object, value, ivar->name);
}
