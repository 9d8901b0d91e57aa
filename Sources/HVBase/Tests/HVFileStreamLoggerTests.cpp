#include <HVBase/HVFileStreamLogger.h>

#include <HVBase/HVDirectories.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSFileManager.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using HVFileStreamLoggerTest = SoftAssertCapture;

std::string directoryOf(const char* module)
{
    return HVCachesDirectoryPath()->utf8() + "/" + module;
}

std::vector<std::string> filesIn(const std::string& directory)
{
    std::vector<std::string> names;
    Ref<NSArray> contents = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(NSString::stringWithUTF8String(directory).get(), nullptr);
    for (NSUInteger i = 0; contents && i < contents->count(); ++i)
        names.push_back(cast<NSString>(contents->objectAtIndex(i))->utf8());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> names(const char* module, std::initializer_list<int> indexes)
{
    std::vector<std::string> result;
    for (int index : indexes)
        result.push_back(std::string(module) + std::to_string(index) + ".log");
    std::sort(result.begin(), result.end());
    return result;
}

Ref<NSData> blob(size_t size, char fill = 'x')
{
    std::string bytes(size, fill);
    return NSData::dataWithBytes(bytes.data(), NSUInteger(bytes.size()));
}

void flush(HVFileStreamLogger* logger)
{
    dispatch_sync(logger->queue(), [] { });
}

}

TEST_F(HVFileStreamLoggerTest, CountLimitKeepsTheNewestTwenty)
{
    auto logger = make<HVFileStreamLogger>(NSSTR("HVEventStream"));
    EXPECT_EQ(logger->logsCountLimit(), 20u);
    EXPECT_EQ(logger->logsBytesLimit(), 524288u);
    EXPECT_EQ(logger->logsTTL(), 600.0);
    EXPECT_EQ(logger->logDirectoryPath()->path()->utf8(), directoryOf("HVEventStream"));
    EXPECT_EQ(logger->_fileNameForIndex(7)->utf8(), "HVEventStream7.log");
    EXPECT_EQ(dispatch_queue_get_label(logger->queue()), std::string("HVEventStream.file_stream_logger.background"));

    for (int i = 0; i < 21; ++i)
        logger->logData(blob(10, char('a' + i)).get());
    flush(logger.get());
    EXPECT_EQ(logger->logFileCount(), 20u);
    EXPECT_EQ(filesIn(directoryOf("HVEventStream")),
        names("HVEventStream", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 }));
    Ref<NSData> last = NSData::dataWithContentsOfFile(logger->_URLPathForIndex(20)->path().get());
    ASSERT_TRUE(last);
    EXPECT_EQ(std::string(last->view()), std::string(10, 'u'));

    // Lowering the limit cleans up at once.
    logger->setLogsCountLimit(5);
    EXPECT_EQ(logger->logFileCount(), 4u);
    EXPECT_EQ(filesIn(directoryOf("HVEventStream")), names("HVEventStream", { 17, 18, 19, 20 }));
}

TEST_F(HVFileStreamLoggerTest, ExpiredAndOversizedFilesGo)
{
    struct Case {
        const char* module;
        uint32_t bytesLimit;
        size_t blobSize;
        double secondsBetween;
        std::vector<NSUInteger> countsAfterEachWrite;
        std::initializer_list<int> remaining;
    } cases[] = {
        { "HVTimelineStream", 524288, 10, 60, { 1, 2, 3, 4 }, { 0, 1, 2, 3 } },
        // Eleven minutes after the previous blob, every older file expired.
        { "HVFeedStream", 524288, 10, 660, { 1, 1, 1, 1 }, { 3 } },
        { "HVCommentStream", 1000, 600, 1, { 1, 2, 2, 2 }, { 2, 3 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        auto logger = make<HVFileStreamLogger>(NSString::stringWithUTF8String(c.module).get());
        logger->setLogsBytesLimit(c.bytesLimit);
        for (size_t i = 0; i < c.countsAfterEachWrite.size(); ++i) {
            logger->setOverrideTimestamp(NSDate::dateWithTimeIntervalSinceReferenceDate(1000 + double(i) * c.secondsBetween).get());
            logger->logData(blob(c.blobSize).get());
            flush(logger.get());
            EXPECT_EQ(logger->logFileCount(), c.countsAfterEachWrite[i]) << "write " << i;
        }
        EXPECT_EQ(filesIn(directoryOf(c.module)), names(c.module, c.remaining));
    }

    // A shorter time to live applies to the files already written.
    auto logger = make<HVFileStreamLogger>(NSSTR("HVTTLStream"));
    logger->setOverrideTimestamp(NSDate::dateWithTimeIntervalSinceReferenceDate(0).get());
    logger->logData(blob(1).get());
    flush(logger.get());
    logger->setOverrideTimestamp(NSDate::dateWithTimeIntervalSinceReferenceDate(30).get());
    logger->setLogsTTL(60);
    EXPECT_EQ(logger->logFileCount(), 1u);
    logger->setLogsTTL(20);
    EXPECT_EQ(logger->logFileCount(), 0u);
    EXPECT_TRUE(filesIn(directoryOf("HVTTLStream")).empty());
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVFileStreamLoggerTest, StartsEmptyAndReusesNumbersOfFailedWrites)
{
    std::string directory = directoryOf("HVEventStream");
    ASSERT_TRUE(NSFileManager::defaultManager()->createDirectoryAtPath(NSString::stringWithUTF8String(directory).get(), true, nullptr, nullptr));
    ASSERT_TRUE(blob(3)->writeToFile(NSString::stringWithUTF8String(directory + "/HVEventStream0.log").get(), false));
    ASSERT_TRUE(blob(3)->writeToFile(NSString::stringWithUTF8String(directory + "/leftover").get(), false));

    auto logger = make<HVFileStreamLogger>(NSSTR("HVEventStream"));
    EXPECT_TRUE(filesIn(directory).empty());

    // With the directory gone the write fails and its number is reused.
    NSFileManager::defaultManager()->removeItemAtPath(NSString::stringWithUTF8String(directory).get(), nullptr);
    logger->logData(blob(4).get());
    flush(logger.get());
    EXPECT_EQ(logger->logFileCount(), 0u);
    NSFileManager::defaultManager()->createDirectoryAtPath(NSString::stringWithUTF8String(directory).get(), true, nullptr, nullptr);
    logger->logData(blob(5).get());
    flush(logger.get());
    EXPECT_EQ(filesIn(directory), names("HVEventStream", { 0 }));
    EXPECT_EQ(logger->logFileCount(), 1u);
}

TEST_F(HVFileStreamLoggerTest, UnusableModuleTouchesNothing)
{
    // A module naming another directory would have it emptied.
    ASSERT_TRUE(NSFileManager::defaultManager()->createDirectoryAtPath(NSString::stringWithUTF8String(directoryOf("Keep")).get(), true, nullptr, nullptr));
    ASSERT_TRUE(blob(3)->writeToFile(NSString::stringWithUTF8String(directoryOf("Keep") + "/file").get(), false));
    Ref<NSString> empty = NSString::string();
    for (NSString* module : std::initializer_list<NSString*> { nullptr, empty.get(), NSSTR(".."), NSSTR("."), NSSTR("Keep/.."), NSSTR("../Keep") }) {
        std::vector<std::string> before = filesIn(HVCachesDirectoryPath()->utf8());
        auto logger = make<HVFileStreamLogger>(module);
        auto assertions = takeAssertions();
        ASSERT_EQ(assertions.size(), 1u);
        EXPECT_NE(assertions[0].find("You need to provide a non empty module to use as folder name for the log files."), std::string::npos)
            << assertions[0];
        EXPECT_EQ(logger->logDirectoryPath(), nullptr);
        logger->logData(blob(4).get());
        flush(logger.get());
        EXPECT_EQ(logger->logFileCount(), 0u);
        EXPECT_EQ(filesIn(HVCachesDirectoryPath()->utf8()), before);
    }
    EXPECT_EQ(filesIn(directoryOf("Keep")), std::vector<std::string>({ "file" }));
}
