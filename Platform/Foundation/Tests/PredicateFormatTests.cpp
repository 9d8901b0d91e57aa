// PredicateFormatTests.cpp: format strings parsed into predicates and
// written back, their arguments, substitution, archiving, and formats that
// do not parse.
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSComparisonPredicate.h>
#include <Foundation/NSCompoundPredicate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSExpression.h>
#include <Foundation/NSKeyedArchiver.h>
#include <Foundation/NSKeyedUnarchiver.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSPredicate.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

namespace {

std::string formatOf(const char* format)
{
    return str(NSPredicate::predicateWithFormat(format)->predicateFormat());
}

std::string raisedReason(const std::function<void()>& body, std::string* name = nullptr)
{
    try {
        body();
    } catch (const ObjCException& exception) {
        if (name)
            *name = str(exception.exception()->name());
        return str(exception.exception()->reason());
    }
    return "<no exception>";
}

} // namespace

TEST(PredicateFormat, ParsesAndWritesTheSyntax)
{
    struct Case {
        const char* format;
        const char* written;
    } cases[] = {
        { "name == 'Ann'", "name == \"Ann\"" },
        { "name = \"Ann\"", "name == \"Ann\"" },
        { "age != 3", "age != 3" },
        { "age <> 3", "age != 3" },
        { "age < 3 AND age <= 4 AND age > 1 && age >= 2", "age < 3 AND age <= 4 AND age > 1 AND age >= 2" },
        { "age =< 3 OR age => 4 || age == -2", "age <= 3 OR age >= 4 OR age == -2" },
        { "NOT age == 1", "NOT age == 1" },
        { "! (a == 1 OR b == 2)", "NOT (a == 1 OR b == 2)" },
        { "(a == 1 OR b == 2) AND c == 3", "(a == 1 OR b == 2) AND c == 3" },
        { "a == 1 AND (b == 2 AND c == 3)", "a == 1 AND (b == 2 AND c == 3)" },
        { "name BEGINSWITH[cd] 'a'", "name BEGINSWITH[cd] \"a\"" },
        { "name contains[c] 'a' and name endswith[d] 'z'", "name CONTAINS[c] \"a\" AND name ENDSWITH[d] \"z\"" },
        { "name LIKE 'a*b?' OR name MATCHES '[a-z]+'", "name LIKE \"a*b?\" OR name MATCHES \"[a-z]+\"" },
        { "age BETWEEN {1, 5}", "age BETWEEN {1, 5}" },
        { "age IN {1, 'two', nil}", "age IN {1, \"two\", nil}" },
        { "ANY tags.name == 'x'", "ANY tags.name == \"x\"" },
        { "SOME tags.name == 'x'", "ANY tags.name == \"x\"" },
        { "ALL tags.count > 0", "ALL tags.count > 0" },
        { "NONE tags.name == 'x'", "NOT ANY tags.name == \"x\"" },
        { "tags.@count == 0", "tags.@count == 0" },
        { "SELF == nil", "SELF == nil" },
        { "SELF.name == NULL", "name == nil" },
        { "flag == YES AND other == FALSE", "flag == 1 AND other == 0" },
        { "graphQLID = $hvid", "graphQLID == $hvid" },
        { "#in == 1 AND a.#and == 2", "#in == 1 AND a.#and == 2" },
        { "x == 1.5 AND y == 0x1f AND z == 2e3", "x == 1.5 AND y == 31 AND z == 2000" },
        { "s == 'it\\'s \"q\"\\n'", "s == \"it's \\\"q\\\"\\n\"" },
        { "TRUEPREDICATE", "TRUEPREDICATE" },
        { "FALSEPREDICATE OR a == 1", "FALSEPREDICATE OR a == 1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::string written = formatOf(c.format);
        EXPECT_EQ(written, c.written);
        // What is written parses back to the same predicate.
        Ref<NSPredicate> first = NSPredicate::predicateWithFormat(c.format);
        Ref<NSPredicate> second = NSPredicate::predicateWithFormat(ns(written).get());
        EXPECT_TRUE(first->isEqual(second.get()));
    }
}

TEST(PredicateFormat, TakesArguments)
{
    Ref<NSPredicate> predicate = NSPredicate::predicateWithFormat("%K == %@ AND count > %d AND ratio < %f AND id IN %@ AND name == %s",
        NSSTR("name"), NSSTR("Ann"), 3, 0.5, NSArray::arrayWithObjects({ NSSTR("a"), NSSTR("b") }).get(), "raw");
    EXPECT_EQ(str(predicate->predicateFormat()), "name == \"Ann\" AND count > 3 AND ratio < 0.5 AND id IN {\"a\", \"b\"} AND name == \"raw\"");

    Ref<NSPredicate> nilArgument = NSPredicate::predicateWithFormat("owner == %@", nullptr);
    EXPECT_EQ(str(nilArgument->predicateFormat()), "owner == nil");

    Ref<NSPredicate> fromArray = NSPredicate::predicateWithFormatArgumentArray(NSSTR("%K == %d"), NSArray::arrayWithObjects({ NSSTR("age"), NSNumber::numberWithInt(7) }));
    EXPECT_EQ(str(fromArray->predicateFormat()), "age == 7");

    auto* compound = dyn_cast<NSCompoundPredicate>(predicate.get());
    ASSERT_TRUE(compound);
    EXPECT_EQ(compound->compoundPredicateType(), NSAndPredicateType);
    auto* first = cast<NSComparisonPredicate>(compound->subpredicates()->objectAtIndex(0));
    EXPECT_EQ(first->leftExpression()->expressionType(), NSKeyPathExpressionType);
    EXPECT_EQ(first->rightExpression()->expressionType(), NSConstantValueExpressionType);
    EXPECT_EQ(first->predicateOperatorType(), NSEqualToPredicateOperatorType);
}

TEST(PredicateFormat, RefusesWhatDoesNotParse)
{
    const char* formats[] = {
        "",
        "name ==",
        "== 1",
        "name = = 1",
        "name == 'open",
        "(a == 1",
        "a == 1)",
        "a == 1 AND",
        "a BEGINSWITH[x] 'b'",
        "a == 1 b == 2",
        "a == $",
        "a == %z",
        "a..b == 1",
        "AND == 1",
        "a == {1, 2",
        "a == 12abc",
        "a ~ 1",
    };
    for (const char* format : formats) {
        SCOPED_TRACE(format);
        std::string name;
        std::string reason = raisedReason([&] { NSPredicate::predicateWithFormat(format); }, &name);
        EXPECT_EQ(name, "NSInvalidArgumentException");
        EXPECT_EQ(reason, std::string("Unable to parse the format string \"") + format + "\"");
    }

    std::string name;
    std::string reason = raisedReason([] { NSPredicate::predicateWithFormat("a == %@ AND b == %@", NSSTR("x")); }, &name);
    EXPECT_EQ(name, "NSInvalidArgumentException");
    EXPECT_EQ(reason, "Insufficient arguments for conversion characters specified in format string.");

    // Nesting is bounded instead of exhausting the stack.
    std::string deep(100000, '(');
    EXPECT_EQ(raisedReason([&] { NSPredicate::predicateWithFormat(ns(deep).get()); }).rfind("Unable to parse", 0), 0u);
}

TEST(PredicateFormat, SubstitutesVariables)
{
    Ref<NSPredicate> templatePredicate = NSPredicate::predicateWithFormat("ownerID = $ownerID AND relation = $relation");
    Ref<NSPredicate> bound = templatePredicate->predicateWithSubstitutionVariables(
        NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("ownerID"), NSSTR("4") }, { NSSTR("relation"), NSSTR("albumPhotos") } }));
    EXPECT_EQ(str(bound->predicateFormat()), "ownerID == \"4\" AND relation == \"albumPhotos\"");
    EXPECT_EQ(str(templatePredicate->predicateFormat()), "ownerID == $ownerID AND relation == $relation");

    std::string name;
    std::string reason = raisedReason([&] { templatePredicate->predicateWithSubstitutionVariables(NSDictionary::dictionary()); }, &name);
    EXPECT_EQ(name, "NSInvalidArgumentException");
    EXPECT_EQ(reason.rfind("Can't get value for 'ownerID' in bindings", 0), 0u);
}

TEST(PredicateFormat, ArchivesAsItsFormat)
{
    Ref<NSPredicate> predicate = NSPredicate::predicateWithFormat("SELF >= 3 AND name CONTAINS[cd] 'x'");
    Ref<NSData> archive = NSKeyedArchiver::archivedDataWithRootObject(predicate);
    Ref<NSPredicate> decoded = dyn_cast<NSPredicate>(NSKeyedUnarchiver::unarchiveObjectWithData(archive));
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->isEqual(predicate.get()));
    EXPECT_EQ(str(decoded->predicateFormat()), str(predicate->predicateFormat()));
}
