// Dispatch data: regions kept in order through concatenation and
// subranges, copies and destructors.
#include <dispatch/data.h>
#include <dispatch/semaphore.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string bytesOf(dispatch_data_s* data, std::vector<size_t>* offsets = nullptr)
{
    std::string text;
    dispatch_data_apply(data, [&](dispatch_data_s*, size_t offset, const void* buffer, size_t size) {
        if (offsets)
            offsets->push_back(offset);
        text.append(static_cast<const char*>(buffer), size);
        return true;
    });
    return text;
}

TEST(DispatchData, RegionsKeepTheirOrderThroughConcatenationAndSubranges)
{
    char buffer[] = "hello";
    dispatch_data_t hello = dispatch_data_create(buffer, 5, nullptr, DISPATCH_DATA_DESTRUCTOR_DEFAULT);
    buffer[0] = 'j'; // the default destructor copied
    dispatch_data_t world = dispatch_data_create(" world", 6, nullptr, DISPATCH_DATA_DESTRUCTOR_DEFAULT);
    dispatch_data_t both = dispatch_data_create_concat(hello, world);
    std::vector<size_t> offsets;
    EXPECT_EQ(bytesOf(both, &offsets), "hello world");
    EXPECT_EQ(offsets, (std::vector<size_t> { 0, 5 }));
    EXPECT_EQ(dispatch_data_get_size(both), 11u);
    EXPECT_EQ(bytesOf(dispatch_data_create_subrange(both, 3, 5)), "lo wo");
    EXPECT_EQ(bytesOf(dispatch_data_create_subrange(both, 9, 50)), "ld");
    EXPECT_EQ(dispatch_data_get_size(dispatch_data_create_subrange(both, 20, 5)), 0u);
    EXPECT_EQ(dispatch_data_get_size(dispatch_data_empty()), 0u);
    EXPECT_EQ(bytesOf(dispatch_data_create_concat(dispatch_data_empty(), hello)), "hello");

    int calls = 0;
    EXPECT_FALSE(dispatch_data_apply(both, [&](dispatch_data_s*, size_t, const void*, size_t) { return ++calls < 1; }));
    EXPECT_EQ(calls, 1);
}

TEST(DispatchData, DestructorsRunWhenTheLastSharerGoes)
{
    auto* owned = static_cast<char*>(std::malloc(4));
    std::memcpy(owned, "free", 4);
    {
        dispatch_data_t freed = dispatch_data_create(owned, 4, nullptr, DISPATCH_DATA_DESTRUCTOR_FREE);
        EXPECT_EQ(bytesOf(freed), "free");
    }
    dispatch_semaphore_t done = dispatch_semaphore_create(0);
    static const char kept[] = "kept";
    {
        dispatch_data_t custom = dispatch_data_create(kept, 4, nullptr, [done] { dispatch_semaphore_signal(done); });
        dispatch_data_t part = dispatch_data_create_subrange(custom, 1, 2);
        custom = nullptr;
        EXPECT_NE(dispatch_semaphore_wait(done, dispatch_time(DISPATCH_TIME_NOW, 0)), 0) << "the subrange still shares the bytes";
        EXPECT_EQ(bytesOf(part), "ep");
    }
    EXPECT_EQ(dispatch_semaphore_wait(done, dispatch_time(DISPATCH_TIME_NOW, 10 * NSEC_PER_SEC)), 0);
}

} // namespace
