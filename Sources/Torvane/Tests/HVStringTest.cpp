// hvstring: storage forms, copy on write, growth, comparison and hashing.
#include <mossbank/HVString.h>

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

using mossbank::hvstring;
using Category = hvstring::Category;

namespace {

std::string pattern(size_t n, char base = 'a')
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(base + i % 26);
    return s;
}

hvstring make(const std::string& s)
{
    return hvstring(s.data(), s.size());
}

std::string text(const hvstring& s)
{
    return std::string(s.c_str(), s.size());
}

// The form byte is the last byte of the object.
unsigned char lastByte(const hvstring& s)
{
    return reinterpret_cast<const unsigned char*>(&s)[sizeof(hvstring) - 1];
}

} // namespace

TEST(HVStringTest, SizeChoosesForm)
{
    struct Case {
        size_t size;
        Category category;
    } cases[] = {{0, Category::Small}, {11, Category::Small}, {12, Category::Medium}, {254, Category::Medium},
        {255, Category::Large}, {5000, Category::Large}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::string source = pattern(c.size);
        hvstring s = make(source);
        EXPECT_EQ(s.category(), c.category);
        EXPECT_EQ(s.size(), c.size);
        EXPECT_GE(s.capacity(), c.size);
        EXPECT_EQ(text(s), source);
        EXPECT_EQ(s.c_str()[c.size], '\0');
    }
    EXPECT_EQ(lastByte(hvstring()), 11);
    EXPECT_EQ(lastByte(make(pattern(11))), 0);
    EXPECT_EQ(hvstring().capacity(), 11u);
}

TEST(HVStringTest, CopiesShareLargeBlockUntilOneWrites)
{
    hvstring original = make(pattern(1000));
    hvstring copy(original);
    EXPECT_EQ(copy.c_str(), original.c_str());
    EXPECT_TRUE(original.isShared());

    copy.mutableData()[0] = '#';
    EXPECT_NE(copy.c_str(), original.c_str());
    EXPECT_EQ(original[0], 'a');
    EXPECT_EQ(copy[0], '#');
    EXPECT_FALSE(original.isShared());
    EXPECT_FALSE(copy.isShared());
    EXPECT_EQ(copy.capacity(), original.capacity());

    // Appending to a sharer also leaves the others alone.
    hvstring third(original);
    third.push_back('!');
    EXPECT_EQ(text(original), pattern(1000));
    EXPECT_EQ(text(third), pattern(1000) + "!");
}

TEST(HVStringTest, MediumCopiesOwnTheirBlock)
{
    hvstring original = make(pattern(100));
    hvstring copy(original);
    EXPECT_NE(copy.c_str(), original.c_str());
    copy.mutableData()[0] = '#';
    EXPECT_EQ(original[0], 'a');
}

TEST(HVStringTest, SharedLargeBlocksAcrossThreadsAreFreedOnce)
{
    hvstring original = make(pattern(4000));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([original] {
            for (int i = 0; i < 200; ++i) {
                hvstring copy(original);
                if (i % 2 == 0)
                    copy.push_back('x');
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(original.isShared());
}

TEST(HVStringTest, AppendingItselfDoublesAcrossForms)
{
    for (size_t n : {1u, 5u, 6u, 11u, 100u, 200u, 254u, 300u}) {
        SCOPED_TRACE(n);
        hvstring s = make(pattern(n));
        s.append(s.c_str(), s.size());
        EXPECT_EQ(text(s), pattern(n) + pattern(n));

        // A tail part of itself, on a shared block too.
        hvstring sharer(s);
        s.append(s.c_str() + 1, n);
        EXPECT_EQ(text(s), pattern(n) + pattern(n) + (pattern(n) + pattern(n)).substr(1, n));
        EXPECT_EQ(text(sharer), pattern(n) + pattern(n));
    }
}

TEST(HVStringTest, ManySmallAppendsGrowAcrossForms)
{
    hvstring s;
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        char chunk[] = {static_cast<char>('a' + i % 26), static_cast<char>('A' + i % 26)};
        s.append(chunk, i % 2 + 1);
        expected.append(chunk, i % 2 + 1);
    }
    s.appendCString(nullptr);
    s.appendCString("end");
    expected += "end";
    EXPECT_EQ(text(s), expected);
    EXPECT_EQ(s.category(), Category::Large);
}

TEST(HVStringTest, ShrinkAndResize)
{
    hvstring large = make(pattern(400));
    hvstring sharer(large);
    large.shrink(0);
    EXPECT_TRUE(large.isShared());
    large.shrink(100);
    EXPECT_EQ(text(large), pattern(300));
    EXPECT_EQ(text(sharer), pattern(400));

    hvstring small = make("hello");
    small.resize(20, '.');
    EXPECT_EQ(text(small), "hello...............");
    small.resize(2);
    EXPECT_EQ(text(small), "he");
    small.clear();
    EXPECT_TRUE(small.empty());
}

TEST(HVStringTest, ReserveNeverShrinksAndKeepsText)
{
    struct Case {
        size_t size;
        size_t reserve;
        Category category;
    } cases[] = {{5, 8, Category::Small}, {5, 100, Category::Medium}, {5, 1000, Category::Large},
        {50, 200, Category::Medium}, {50, 600, Category::Large}, {300, 5000, Category::Large}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reserve);
        hvstring s = make(pattern(c.size));
        s.reserve(c.reserve);
        EXPECT_EQ(s.category(), c.category);
        EXPECT_GE(s.capacity(), c.reserve);
        EXPECT_EQ(text(s), pattern(c.size));
        size_t before = s.capacity();
        s.reserve(1);
        EXPECT_EQ(s.capacity(), before);
    }
    hvstring shared = make(pattern(300));
    size_t capacity = shared.capacity();
    hvstring sharer(shared);
    shared.reserve(10);
    EXPECT_FALSE(shared.isShared());
    EXPECT_EQ(shared.capacity(), capacity);
}

TEST(HVStringTest, AssignmentFormsKeepText)
{
    struct Case {
        size_t from, to;
    } cases[] = {{3, 8}, {8, 3}, {3, 100}, {100, 3}, {100, 300}, {300, 100}, {300, 2000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        hvstring target = make(pattern(c.from, 'A'));
        hvstring source = make(pattern(c.to));
        target = source;
        EXPECT_EQ(text(target), pattern(c.to));
        target.assign(source.c_str() + 1, c.to - 1);
        EXPECT_EQ(text(target), pattern(c.to).substr(1));
        hvstring moved(std::move(target));
        EXPECT_EQ(text(moved), pattern(c.to).substr(1));
        EXPECT_TRUE(target.empty());
    }
}

TEST(HVStringTest, ConstructionErrors)
{
    EXPECT_THROW(
        {
            try {
                hvstring s(static_cast<const char*>(nullptr));
            } catch (const std::logic_error& e) {
                EXPECT_STREQ(e.what(), "basic_hvstring: null pointer initializer not valid");
                throw;
            }
        },
        std::logic_error);
    hvstring source("abcdef");
    EXPECT_EQ(text(hvstring(source, 2, 3)), "cde");
    EXPECT_EQ(text(hvstring(source, 6)), "");
    EXPECT_THROW(hvstring(source, 7), std::out_of_range);
}

TEST(HVStringTest, CompareHashAndOutput)
{
    EXPECT_EQ(hvstring("abc").compare("abcd"), -1);
    EXPECT_GT(hvstring("abd").compare("abc"), 0);
    EXPECT_EQ(hvstring("abc").compare(hvstring("abc")), 0);
    EXPECT_EQ(hvstring("abcd").compare(1, 2, "bc", 2), 0);
    EXPECT_EQ(hvstring("abcd").compare(1, 10, "bc", 2), 1);
    EXPECT_THROW((void)hvstring("abc").compare(4, 1, "a", 1), std::out_of_range);
    EXPECT_TRUE(hvstring("abc") < hvstring("abd"));
    EXPECT_TRUE(hvstring("abc") == "abc");

    EXPECT_EQ(hvstring().hash(), 0x811C9DC5u);
    // FNV-1 over signed bytes: "a" and a high byte.
    EXPECT_EQ(hvstring("a").hash(), (0x811C9DC5u * 16777619u) ^ 0x61u);
    EXPECT_EQ(hvstring("\xff").hash(), (0x811C9DC5u * 16777619u) ^ 0xFFFFFFFFu);
    std::unordered_set<hvstring> set {hvstring("x"), make(pattern(300))};
    EXPECT_EQ(set.count(make(pattern(300))), 1u);

    std::ostringstream out;
    out << std::setw(6) << std::left << std::setfill('*') << hvstring("ab") << '|';
    EXPECT_EQ(out.str(), "ab****|");
}
