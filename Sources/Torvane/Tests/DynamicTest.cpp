// dynamic: kinds, copies, equality, hashing and conversions.
#include <mossbank/dynamic.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using mossbank::dynamic;
using mossbank::hvstring;
using mossbank::TypeError;

namespace {

std::string typeError(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const TypeError& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(DynamicTest, KindsAndNames)
{
    struct Case {
        dynamic value;
        const char* name;
    } cases[] = {
        {nullptr, "null"},
        {dynamic::Array {1, "x"}, "array"},
        {true, "boolean"},
        {1.5, "double"},
        {42, "int64"},
        {dynamic::object(), "object"},
        {"text", "string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.value.typeName(), c.name);
    }
}

TEST(DynamicTest, EqualityByContent)
{
    EXPECT_EQ(dynamic(3), dynamic(3.0));
    EXPECT_EQ(dynamic(3.0), dynamic(3));
    EXPECT_NE(dynamic(3), dynamic(3.5));
    EXPECT_NE(dynamic(1), dynamic(true));
    EXPECT_NE(dynamic("1"), dynamic(1));
    EXPECT_EQ(dynamic(nullptr), dynamic());
    EXPECT_EQ(dynamic(dynamic::Array {1, 2.0, "x"}), dynamic(dynamic::Array {1.0, 2, "x"}));
    EXPECT_NE(dynamic(dynamic::Array {1, 2}), dynamic(dynamic::Array {2, 1}));

    dynamic a = dynamic::object();
    a.getObject()["k"] = 1;
    a.getObject()[2] = "two";
    dynamic b = dynamic::object();
    b.getObject()[2] = "two";
    b.getObject()["k"] = 1.0;
    EXPECT_EQ(a, b);
    b.getObject()["extra"] = nullptr;
    EXPECT_NE(a, b);
}

TEST(DynamicTest, CopiesAreDeep)
{
    dynamic original = dynamic::object();
    original.getObject()["list"] = dynamic::Array {1, hvstring(std::string(300, 'z').c_str())};
    dynamic copy = original;
    copy.getObject()["list"] = "replaced";
    EXPECT_EQ(original.getObject().at("list").getArray().size(), 2u);

    // Assigning a part of a value to the value itself.
    dynamic::Array outer;
    outer.push_back(dynamic(dynamic::Array {7}));
    dynamic nested = outer;
    nested = nested.getArray()[0];
    EXPECT_EQ(nested, dynamic(dynamic::Array {7}));
    const dynamic& alias = nested;
    nested = alias;
    EXPECT_EQ(nested, dynamic(dynamic::Array {7}));

    dynamic moved = std::move(copy);
    EXPECT_EQ(moved.getObject().at("list"), dynamic("replaced"));
}

TEST(DynamicTest, HashingFollowsEquality)
{
    EXPECT_EQ(dynamic(true).hash(), 1u);
    EXPECT_EQ(dynamic(false).hash(), 0u);
    EXPECT_EQ(dynamic(0.0).hash(), 0u);
    EXPECT_EQ(dynamic(-0.0).hash(), 0u);
    EXPECT_EQ(dynamic("abc").hash(), hvstring("abc").hash());
    EXPECT_EQ(dynamic(3).hash(), dynamic(3.0).hash());

    // Equal keys find each other in an object.
    dynamic object = dynamic::object();
    object.getObject()[3] = "three";
    EXPECT_EQ(object.getObject().count(dynamic(3.0)), 1u);

    for (const dynamic& unhashable : {dynamic(), dynamic(dynamic::Array {}), dynamic::object()}) {
        SCOPED_TRACE(unhashable.typeName());
        EXPECT_EQ(typeError([&] { (void)unhashable.hash(); }),
            std::string("TypeError: expected dynamic type `not null/object/array', but had type `")
                + unhashable.typeName() + "'");
    }
}

TEST(DynamicTest, Conversions)
{
    EXPECT_EQ(dynamic(" 7 ").asInt(), 7);
    EXPECT_EQ(dynamic(true).asInt(), 1);
    EXPECT_EQ(dynamic(4.0).asInt(), 4);
    EXPECT_THROW(dynamic(4.5).asInt(), std::range_error);
    EXPECT_EQ(dynamic(int64_t(5)).asDouble(), 5.0);
    EXPECT_EQ(dynamic("2.5").asDouble(), 2.5);
    EXPECT_TRUE(dynamic("yes").asBool());
    EXPECT_TRUE(dynamic(1).asBool());
    EXPECT_THROW(dynamic(2).asBool(), std::range_error);
    EXPECT_FALSE(dynamic(0.0).asBool());
    EXPECT_EQ(dynamic(12).asString(), hvstring("12"));
    EXPECT_EQ(dynamic(false).asString(), hvstring("0"));
    EXPECT_EQ(dynamic(0.5).asString(), hvstring("0.5"));
    EXPECT_EQ(dynamic("s").getString(), hvstring("s"));

    EXPECT_EQ(typeError([] { dynamic(1).getString(); }),
        "TypeError: expected dynamic type `string', but had type `int64'");
    EXPECT_EQ(typeError([] { dynamic().asInt(); }),
        "TypeError: expected dynamic type `int/double/bool/string', but had type `null'");
    EXPECT_EQ(typeError([] { dynamic(dynamic::Array {}).asString(); }),
        "TypeError: expected dynamic type `int/double/bool/string', but had type `array'");
    EXPECT_EQ(typeError([] { dynamic::object().asBool(); }),
        "TypeError: expected dynamic type `int/double/bool/string', but had type `object'");
}
