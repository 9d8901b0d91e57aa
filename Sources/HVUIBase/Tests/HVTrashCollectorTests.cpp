#include <HVUIBase/HVTrashCollector.h>

#include <Foundation/NSError.h>
#include <Foundation/NSURL.h>
#include <Testing/ApplicationContainer.h>
#include <Testing/RunLoopPump.h>
#include <Testing/Strings.h>
#include <UIKit/UIApplication.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class HVTrashCollectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIApplication::sharedApplication()->resetForTesting();
        m_trash = Testing::applicationContainerPath() + "/tmp/trash";
        m_collector = make<HVTrashCollector>(ns(m_trash).get());
    }
    void TearDown() override { UIApplication::sharedApplication()->resetForTesting(); }

    static void makeFile(const fs::path& path)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
    bool collect(const fs::path& path, Ref<NSError>* error = nullptr)
    {
        return m_collector->collectURL(NSURL::fileURLWithPath(ns(path.string()).get()).get(), error);
    }
    size_t trashEntries() const
    {
        size_t count = 0;
        for (auto entry = fs::recursive_directory_iterator(m_trash); entry != fs::recursive_directory_iterator(); ++entry)
            ++count;
        return count;
    }

    std::string m_trash;
    Ref<HVTrashCollector> m_collector;
};

}

TEST_F(HVTrashCollectorTest, CollectingMovesItemsUnderFreshNames)
{
    fs::path base = Testing::applicationContainerPath() + "/Library/Caches";
    makeFile(base / "a/store/file");
    makeFile(base / "b/store/file");
    EXPECT_TRUE(collect(base / "a/store"));
    EXPECT_TRUE(collect(base / "b/store"));
    EXPECT_FALSE(fs::exists(base / "a/store"));
    EXPECT_EQ(std::distance(fs::directory_iterator(m_trash), fs::directory_iterator()), 2) << "same names, both kept";

    Ref<NSError> error;
    EXPECT_FALSE(collect(base / "missing", &error));
    EXPECT_TRUE(error);
}

TEST_F(HVTrashCollectorTest, EmptyingRemovesManyFilesAndDeepTreesInBatches)
{
    EXPECT_TRUE(m_collector->_emptyTrash()) << "nothing to do";
    fs::path tree = Testing::applicationContainerPath() + "/Documents/tree";
    for (int i = 0; i < 2500; ++i)
        makeFile(tree / std::to_string(i % 3) / std::to_string(i));
    makeFile(tree / "1/2/3/4/5/6/7/deep");
    ASSERT_TRUE(collect(tree));
    EXPECT_GT(trashEntries(), 2500u);
    EXPECT_TRUE(m_collector->_emptyTrash());
    EXPECT_EQ(trashEntries(), 0u);
}

TEST_F(HVTrashCollectorTest, TheForegroundStopsARunAndTheBackgroundStartsOne)
{
    fs::path tree = Testing::applicationContainerPath() + "/Documents/tree";
    for (int i = 0; i < 50; ++i)
        makeFile(tree / std::to_string(i));
    ASSERT_TRUE(collect(tree));
    m_collector->setNeedsCancel(true);
    EXPECT_FALSE(m_collector->_emptyTrash());
    EXPECT_EQ(trashEntries(), 51u);

    UIApplication* application = UIApplication::sharedApplication();
    application->simulateEnterBackground();
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return trashEntries() == 0 && application->backgroundTaskCount() == 0; }));
    application->simulateEnterForeground();
    EXPECT_TRUE(m_collector->needsCancel());
}
