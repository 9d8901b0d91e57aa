#include <HVBase/NSKeyedUnarchiver+HVBase.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSException.h>
#include <Foundation/NSKeyedArchiver.h>
#include <Foundation/NSPathUtilities.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

Ref<NSError> staleError()
{
    return NSError::errorWithDomain(NSSTR("Stale"), 99, nullptr);
}

// The archive of {"root": ["a"], "count": 3, "name": "text", "blob": <01 02>}.
Ref<NSData> sampleArchive()
{
    Ref<NSKeyedArchiver> archiver = make<NSKeyedArchiver>();
    archiver->encodeObject(NSArray::arrayWithObjects({ NSSTR("a") }), NSSTR("root"));
    archiver->encodeInt(3, NSSTR("count"));
    archiver->encodeObject(NSSTR("text"), NSSTR("name"));
    const uint8_t blob[] = { 1, 2 };
    archiver->encodeBytes(blob, 2, NSSTR("blob"));
    return archiver->encodedData();
}

void expectRaisedError(NSError* error, const char* exceptionName)
{
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->domain()->isEqual(NSSTR("HVUnarchiverErrorDomain")));
    EXPECT_EQ(error->code(), 2);
    auto* exception = dyn_cast<NSException>(error->userInfo() ? error->userInfo()->objectForKey(NSSTR("HVUnarchiverErrorException")) : nullptr);
    ASSERT_TRUE(exception);
    EXPECT_EQ(exception->name()->utf8(), exceptionName);
}

TEST(NSKeyedUnarchiverHVBase, AbsentDataOrPathGiveCodeOne)
{
    for (auto unarchive : { std::function<Ref<NSObject>(Ref<NSError>*)>([](Ref<NSError>* error) { return hv::hv_unarchiveObjectWithData(nullptr, error); }),
             std::function<Ref<NSObject>(Ref<NSError>*)>([](Ref<NSError>* error) { return hv::hv_unarchiveObjectWithFile(nullptr, error); }) }) {
        Ref<NSError> error = staleError();
        EXPECT_FALSE(unarchive(&error));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->domain()->isEqual(HVUnarchiverErrorDomain));
        EXPECT_EQ(error->code(), HVUnarchiverErrorCodeNoData);
        EXPECT_FALSE(error->userInfo() && error->userInfo()->count());
        EXPECT_FALSE(unarchive(nullptr));
    }
    // The initializer has no test of its own: the unarchiver raises.
    Ref<NSError> error;
    EXPECT_FALSE(hv::hv_initForReadingWithData(nullptr, &error));
    expectRaisedError(error, "NSInvalidArgumentException");
}

TEST(NSKeyedUnarchiverHVBase, DamagedArchivesGiveCodeTwo)
{
    std::string valid(sampleArchive()->view());
    for (std::string bytes : { std::string("not an archive"), valid.substr(0, valid.size() / 2), std::string("<plist><array/></plist>") }) {
        SCOPED_TRACE(bytes.size());
        Ref<NSData> data = NSData::dataWithBytes(bytes.data(), static_cast<NSUInteger>(bytes.size()));
        Ref<NSError> error = staleError();
        EXPECT_FALSE(hv::hv_unarchiveObjectWithData(data, &error));
        expectRaisedError(error, "NSInvalidArgumentException");
        error = staleError();
        EXPECT_FALSE(hv::hv_initForReadingWithData(data, &error));
        expectRaisedError(error, "NSInvalidArgumentException");
        EXPECT_FALSE(hv::hv_unarchiveObjectWithData(data, nullptr));
    }
}

TEST(NSKeyedUnarchiverHVBase, ValidArchivesClearTheSlot)
{
    Ref<NSError> error = staleError();
    EXPECT_TRUE(hv::hv_unarchiveObjectWithData(sampleArchive(), &error)->isEqual(NSArray::arrayWithObjects({ NSSTR("a") })));
    EXPECT_FALSE(error);

    Ref<NSString> path = NSTemporaryDirectory()->stringByAppendingPathComponent(NSSTR("hv-archive"));
    ASSERT_TRUE(sampleArchive()->writeToFile(path, true));
    error = staleError();
    EXPECT_TRUE(hv::hv_unarchiveObjectWithFile(path, &error));
    EXPECT_FALSE(error);
    error = staleError();
    EXPECT_FALSE(hv::hv_unarchiveObjectWithFile(NSTemporaryDirectory()->stringByAppendingPathComponent(NSSTR("missing")), &error));
    EXPECT_FALSE(error);
}

TEST(NSKeyedUnarchiverHVBase, DecodingWrongKindsGivesFailureValues)
{
    Ref<NSKeyedUnarchiver> unarchiver = hv::hv_initForReadingWithData(sampleArchive(), nullptr);
    ASSERT_TRUE(unarchiver);
    struct Case {
        const char* name;
        std::function<bool(Ref<NSError>*)> decodeGivesFailure;
    } wrongKinds[] = {
        { "object of a number", [&](Ref<NSError>* error) { return !hv::hv_decodeObjectForKey(unarchiver, NSSTR("count"), error); } },
        { "bool of a string", [&](Ref<NSError>* error) { return !hv::hv_decodeBoolForKey(unarchiver, NSSTR("name"), error); } },
        { "int of a string", [&](Ref<NSError>* error) { return hv::hv_decodeIntForKey(unarchiver, NSSTR("name"), error) == 0; } },
        { "int32 of a string", [&](Ref<NSError>* error) { return hv::hv_decodeInt32ForKey(unarchiver, NSSTR("name"), error) == 0; } },
        { "int64 of a string", [&](Ref<NSError>* error) { return hv::hv_decodeInt64ForKey(unarchiver, NSSTR("name"), error) == 0; } },
        { "float of data", [&](Ref<NSError>* error) { return hv::hv_decodeFloatForKey(unarchiver, NSSTR("blob"), error) == 0; } },
        { "double of data", [&](Ref<NSError>* error) { return hv::hv_decodeDoubleForKey(unarchiver, NSSTR("blob"), error) == 0; } },
        { "bytes of a number", [&](Ref<NSError>* error) {
             NSUInteger length = 77;
             return !hv::hv_decodeBytesForKey(unarchiver, NSSTR("count"), &length, error) && length == 77;
         } },
    };
    for (const Case& c : wrongKinds) {
        SCOPED_TRACE(c.name);
        Ref<NSError> error;
        EXPECT_TRUE(c.decodeGivesFailure(&error));
        expectRaisedError(error, "NSInvalidUnarchiveOperationException");
        EXPECT_TRUE(c.decodeGivesFailure(nullptr));
    }

    // The unarchiver goes on after a failure.
    Ref<NSError> error = staleError();
    EXPECT_EQ(hv::hv_decodeIntForKey(unarchiver, NSSTR("count"), &error), 3);
    EXPECT_FALSE(error);
    NSUInteger length = 0;
    const uint8_t* bytes = hv::hv_decodeBytesForKey(unarchiver, NSSTR("blob"), &length, &error);
    ASSERT_EQ(length, 2u);
    EXPECT_EQ(bytes[1], 2);
    EXPECT_TRUE(hv::hv_decodeObjectForKey(unarchiver, NSSTR("name"), &error)->isEqual(NSSTR("text")));
    EXPECT_EQ(hv::hv_decodeInt32ForKey(unarchiver, NSSTR("absent"), &error), 0);
    EXPECT_FALSE(error);

    // A null unarchiver answers as nil does and leaves the slot alone.
    error = staleError();
    EXPECT_FALSE(hv::hv_decodeObjectForKey(nullptr, NSSTR("count"), &error));
    EXPECT_EQ(error->code(), 99);
}

// An object whose decoding throws something that is not an NSException.
class HVBaseThrowingCoding : public NSObject, public NSCoding {
    OBJC_CLASS(HVBaseThrowingCoding, NSObject, NSCoding)
public:
    HVBaseThrowingCoding() = default;
    explicit HVBaseThrowingCoding(NSCoder*) { throw std::runtime_error("not an NSException"); }
    void encodeWithCoder(NSCoder*) const override { }
};

TEST(NSKeyedUnarchiverHVBase, OtherExceptionsPassThroughAndClearTheSlot)
{
    Ref<NSData> data = NSKeyedArchiver::archivedDataWithRootObject(make<HVBaseThrowingCoding>());
    Ref<NSError> error = staleError();
    EXPECT_THROW(hv::hv_unarchiveObjectWithData(data, &error), std::runtime_error);
    EXPECT_FALSE(error);
}

}

OBJC_REGISTER_CLASS(HVBaseThrowingCoding)
OBJC_REGISTER_CODING(HVBaseThrowingCoding)
