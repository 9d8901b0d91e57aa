// Typed values read out of parsed responses: null counts as absent, ids are
// checked for range, numbers and strings convert as the servers send them.
#include <HVNetworker/HVJSONValueHelpers.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSJSONSerialization.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSURL.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

namespace {

// The value of "v" in a JSON object text.
Ref<NSObject> value(const std::string& JSONValue)
{
    std::string text = "{\"v\": " + JSONValue + "}";
    Ref<NSData> data = NSData::dataWithBytes(text.data(), text.size());
    Ref<NSObject> object = NSJSONSerialization::JSONObjectWithData(data.get(), NSJSONReadingOptions(0), nullptr);
    auto* dictionary = dyn_cast<NSDictionary>(object.get());
    EXPECT_TRUE(dictionary) << text;
    return dictionary ? Ref<NSObject>(dictionary->objectForKey(NSSTR("v"))) : nullptr;
}

std::string text(const Ref<NSString>& string)
{
    return string ? str(string) : "nil";
}

TEST(HVJSONValueHelpers, StringsAndIdsConvertAsServersSendThem)
{
    struct Case {
        const char* JSON;
        std::string string;
        std::string nonEmpty;
        std::string idString;
        bool validID;
    };
    const Case cases[] = {
        { "\"abc\"", "abc", "abc", "abc", false },
        { "\"\"", "nil", "nil", "", false },
        { "null", "nil", "nil", "nil", false },
        { "42", "42", "nil", "42", false },
        { "\"42\"", "42", "42", "42", true },
        { "\"0\"", "0", "0", "0", false },
        { "\"9223372036854775807\"", "9223372036854775807", "9223372036854775807", "9223372036854775807", true },
        { "\"9223372036854775808\"", "9223372036854775808", "9223372036854775808", "9223372036854775808", false },
        { "\"12a\"", "12a", "12a", "12a", false },
        { "\"-5\"", "-5", "-5", "-5", false },
        { "[1]", "(\n    1\n)", "nil", "nil", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.JSON);
        Ref<NSObject> v = value(c.JSON);
        EXPECT_EQ(text(HVJSONString(v.get())), c.string);
        EXPECT_EQ(text(HVJSONNonEmptyString(v.get())), c.nonEmpty);
        EXPECT_EQ(text(HVJSONIDString(v.get())), c.idString);
        EXPECT_EQ(HVIsValidIDString(v.get()), c.validID);
    }
}

TEST(HVJSONValueHelpers, NullCountsAsAbsent)
{
    Ref<NSObject> null = value("null");
    EXPECT_FALSE(HVJSONObject(null.get()));
    EXPECT_FALSE(HVJSONNumber(null.get()));
    EXPECT_FALSE(HVJSONBool(null.get()));
    EXPECT_FALSE(HVJSONURL(null.get()));
    EXPECT_FALSE(HVJSONDate(null.get()));
    EXPECT_FALSE(HVJSONNumber(value("\"1\"").get()));
    EXPECT_TRUE(HVJSONBool(value("true").get()));
    EXPECT_EQ(HVJSONDate(value("1400000000").get())->timeIntervalSince1970(), 1400000000);
    EXPECT_EQ(HVJSONDateFromInt64(value("4102444800").get())->timeIntervalSince1970(), 4102444800.0);
    EXPECT_EQ(str(HVJSONURL(value("\"https://localhost/a?b=c\"").get())->absoluteString()), "https://localhost/a?b=c");
    EXPECT_FALSE(HVJSONURL(value("\"\"").get()));
}

TEST(HVJSONValueHelpers, QuotesAndTemporaryIds)
{
    EXPECT_EQ(str(HVStringByEscapingQuotes(ns(R"(it's "x" \ y)"))), R"(it\'s \"x\" \\ y)");
    Ref<NSString> temporary = HVCreateTemporaryID();
    EXPECT_EQ(str(temporary).rfind("t::", 0), 0u);
    EXPECT_TRUE(HVIsTemporaryID(temporary.get()));
    EXPECT_FALSE(HVIsTemporaryID(NSSTR("100001")));
    EXPECT_FALSE(HVCreateTemporaryID()->isEqualToString(temporary.get()));
}

} // namespace
