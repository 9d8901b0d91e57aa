// HVGraphQLEntityDeduplicationKeyTests.cpp
#include <HVGraphQL/HVGraphQLEntityDeduplicationKey.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>
#include <Testing/Strings.h>

#include <Foundation/NSMutableString.h>
#include <Foundation/NSSet.h>

#include <gtest/gtest.h>

using HVGraphQLEntityDeduplicationKeyTest = SoftAssertCapture;

TEST_F(HVGraphQLEntityDeduplicationKeyTest, KeysOfEqualStringsAreEqualAndCollapseInSets)
{
    Ref<HVGraphQLEntityDeduplicationKey> key = HVGraphQLEntityDeduplicationKey::deduplicationKeyWithEntityName(ns("Album"), ns("graphQLID"), ns("id"));
    Ref<HVGraphQLEntityDeduplicationKey> same = HVGraphQLEntityDeduplicationKey::deduplicationKeyWithEntityName(ns("Album"), ns("graphQLID"), ns("id"));
    EXPECT_TRUE(key->isEqual(same.get()));
    EXPECT_EQ(key->hash(), same->hash());
    EXPECT_EQ(NSSet::setWithObjects({ key.get(), same.get() })->count(), 1u);

    struct Case {
        const char* entity;
        const char* entityKey;
        const char* responseKeyPath;
    } cases[] = {
        { "Photo", "graphQLID", "id" },
        { "Album", "cacheId", "id" },
        { "Album", "graphQLID", "cache_id" },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.entity + std::string(" ") + each.entityKey + " " + each.responseKeyPath);
        EXPECT_FALSE(key->isEqual(HVGraphQLEntityDeduplicationKey::deduplicationKeyWithEntityName(ns(each.entity), ns(each.entityKey), ns(each.responseKeyPath)).get()));
    }
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVGraphQLEntityDeduplicationKeyTest, KeepsCopiesOfMutableStrings)
{
    Ref<NSMutableString> name = NSMutableString::stringWithString(ns("Album"));
    Ref<HVGraphQLEntityDeduplicationKey> key = HVGraphQLEntityDeduplicationKey::deduplicationKeyWithEntityName(name, ns("graphQLID"), ns("id"));
    name->appendString(ns("s"));
    EXPECT_EQ(str(key->entityName()), "Album");
}

TEST_F(HVGraphQLEntityDeduplicationKeyTest, NilPartsAreReportedAndTheKeyIsMadeAllTheSame)
{
    Ref<HVGraphQLEntityDeduplicationKey> key = HVGraphQLEntityDeduplicationKey::deduplicationKeyWithEntityName(nullptr, nullptr, nullptr);
    ASSERT_TRUE(key);
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "entityName must not be nil", "entityKey must not be nil", "responseKeyPath must not be nil" }));
    EXPECT_TRUE(key->isEqual(HVGraphQLEntityDeduplicationKey::deduplicationKeyWithEntityName(nullptr, nullptr, nullptr).get()));
    takeAssertions();
}
