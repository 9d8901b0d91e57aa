// NSValueTransformer.cpp: the named-transformer table and the platform's
// standard transformers.
#include <Foundation/NSValueTransformer.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSException.h>
#include <Foundation/NSKeyedArchiver.h>
#include <Foundation/NSKeyedUnarchiver.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSObjCRuntime.h>
#include <ObjC/Lock.h>

#include <map>
#include <string>

NSString* const NSKeyedUnarchiveFromDataTransformerName = NSString::constantString("NSKeyedUnarchiveFromData");
NSString* const NSNegateBooleanTransformerName = NSString::constantString("NSNegateBoolean");
NSString* const NSIsNilTransformerName = NSString::constantString("NSIsNil");
NSString* const NSIsNotNilTransformerName = NSString::constantString("NSIsNotNil");

namespace {

class NSKeyedUnarchiveFromDataTransformer final : public NSValueTransformer {
    OBJC_CLASS(NSKeyedUnarchiveFromDataTransformer, NSValueTransformer)
public:
    bool allowsReverseTransformation() const override { return true; }
    Class transformedValueClass() const override { return NSData::classObject(); }
    Ref<NSObject> transformedValue(NSObject* value) const override
    {
        auto* data = dyn_cast<NSData>(value);
        if (!data)
            return nullptr;
        return NSKeyedUnarchiver::unarchiveObjectWithData(data);
    }
    Ref<NSObject> reverseTransformedValue(NSObject* value) const override
    {
        if (!value)
            return nullptr;
        return NSKeyedArchiver::archivedDataWithRootObject(value);
    }
};

class NSNegateBooleanTransformer final : public NSValueTransformer {
    OBJC_CLASS(NSNegateBooleanTransformer, NSValueTransformer)
public:
    bool allowsReverseTransformation() const override { return true; }
    Class transformedValueClass() const override { return NSNumber::classObject(); }
    Ref<NSObject> transformedValue(NSObject* value) const override
    {
        auto* number = dyn_cast<NSNumber>(value);
        return NSNumber::numberWithBool(!(number && number->boolValue()));
    }
    Ref<NSObject> reverseTransformedValue(NSObject* value) const override { return transformedValue(value); }
};

class NSIsNilTransformer final : public NSValueTransformer {
    OBJC_CLASS(NSIsNilTransformer, NSValueTransformer)
public:
    explicit NSIsNilTransformer(bool negated = false)
        : m_negated(negated)
    {
    }
    Class transformedValueClass() const override { return NSNumber::classObject(); }
    Ref<NSObject> transformedValue(NSObject* value) const override { return NSNumber::numberWithBool(!value != m_negated); }

private:
    bool m_negated;
};

struct TransformerTable {
    Lock lock;
    std::map<std::u16string, Ref<NSValueTransformer>> transformers GUARDED_BY(lock);
};

TransformerTable& table()
{
    static TransformerTable* const shared = [] {
        auto* table = new TransformerTable();
        Locker locker { table->lock };
        table->transformers[NSKeyedUnarchiveFromDataTransformerName->characters()] = make<NSKeyedUnarchiveFromDataTransformer>();
        table->transformers[NSNegateBooleanTransformerName->characters()] = make<NSNegateBooleanTransformer>();
        table->transformers[NSIsNilTransformerName->characters()] = make<NSIsNilTransformer>(false);
        table->transformers[NSIsNotNilTransformerName->characters()] = make<NSIsNilTransformer>(true);
        return table;
    }();
    return *shared;
}

} // namespace

OBJC_REGISTER_CLASS(NSValueTransformer)
OBJC_REGISTER_CLASS(NSKeyedUnarchiveFromDataTransformer)
OBJC_REGISTER_CLASS(NSNegateBooleanTransformer)
OBJC_REGISTER_CLASS(NSIsNilTransformer)

NSValueTransformer::~NSValueTransformer() = default;

void NSValueTransformer::setValueTransformer(NSValueTransformer* transformer, NSString* name)
{
    if (!name)
        return;
    TransformerTable& shared = table();
    Locker locker { shared.lock };
    if (transformer)
        shared.transformers[name->characters()] = Ref<NSValueTransformer>(transformer);
    else
        shared.transformers.erase(name->characters());
}

Ref<NSValueTransformer> NSValueTransformer::valueTransformerForName(NSString* name)
{
    if (!name)
        return nullptr;
    TransformerTable& shared = table();
    {
        Locker locker { shared.lock };
        auto found = shared.transformers.find(name->characters());
        if (found != shared.transformers.end())
            return found->second;
    }
    Class cls = NSClassFromString(name);
    if (!cls || !cls->isSubclassOfClass(NSValueTransformer::classObject()))
        return nullptr;
    Ref<NSValueTransformer> transformer = dyn_cast<NSValueTransformer>(cls->createInstance());
    if (!transformer)
        return nullptr;
    Locker locker { shared.lock };
    auto [entry, inserted] = shared.transformers.try_emplace(name->characters(), transformer);
    return entry->second;
}

Ref<NSArray> NSValueTransformer::valueTransformerNames()
{
    TransformerTable& shared = table();
    Ref<NSMutableArray> names = NSMutableArray::array();
    Locker locker { shared.lock };
    for (const auto& [name, transformer] : shared.transformers)
        names->addObject(make<NSString>(name));
    return names;
}

Class NSValueTransformer::transformedValueClass() const
{
    return NSObject::classObject();
}

Ref<NSObject> NSValueTransformer::transformedValue(NSObject* value) const
{
    return Ref<NSObject>(value);
}

Ref<NSObject> NSValueTransformer::reverseTransformedValue(NSObject* value) const
{
    if (!allowsReverseTransformation())
        NSException::raise(NSInvalidArgumentException, "%s cannot reverse-transform a value", class_getName(getClass()));
    return Ref<NSObject>(value);
}
