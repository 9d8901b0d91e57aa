// The response log: nothing without a log directory; with one, one
// directory per response whose file shows the response without secrets.
#include <HVNetworker/HVGraphRequest.h>
#include <HVNetworker/HVJSONResponseSerializer.h>
#include <HVNetworker/HVLogResponseHook.h>
#include <HVNetworker/HVResponseProcessor.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSURLResponse.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(HVLogResponseHook, WritesEachResponseWithoutItsSecretsOnlyWhileLogging)
{
    auto request = make<HVGraphRequest>(NSSTR("me"), nullptr, NSSTR("GET"));
    auto serializer = make<HVJSONResponseSerializer>(NSDictionary::classObject());
    auto response = make<NSHTTPURLResponse>(NSURL::URLWithString(NSSTR("https://localhost/me")).get(), 200, NSSTR("HTTP/1.1"),
        NSDictionary::dictionaryWithObject(NSSTR("application/json"), NSSTR("Content-Type")).get());
    auto processor = make<HVResponseProcessor>(request.get(), serializer.get(), nullptr, response.get());
    auto content = NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("id"), NSSTR("100001") }, { NSSTR("access_token"), NSSTR("secret-token-42") } });
    auto hook = make<HVLogResponseHook>();

    HVLogResponseHook::setLogURL(nullptr);
    hook->hookResponseProcessorWithContent(processor.get(), content.get());
    EXPECT_FALSE(HVLogResponseHook::_fileURLForClass(request->getClass()));

    std::string directory = testing::TempDir() + "HVLogResponseHookTest-" + std::to_string(getpid());
    HVLogResponseHook::setLogURL(NSURL::fileURLWithPath(ns(directory)).get());
    hook->hookResponseProcessorWithContent(processor.get(), content.get());
    hook->hookResponseProcessorWithError(processor.get(), NSError::errorWithDomain(NSSTR("HVAPIErrorDomain"), 190, nullptr).get());
    HVLogResponseHook::setLogURL(nullptr);

    NSFileManager* files = NSFileManager::defaultManager();
    Ref<NSArray> entries = files->contentsOfDirectoryAtPath(ns(directory), nullptr);
    ASSERT_TRUE(entries);
    std::vector<std::string> texts;
    for (NSUInteger i = 0; i < entries->count(); ++i) {
        std::string name = str(entries->objectAtIndex(i));
        EXPECT_NE(name.find("-HVGraphRequest"), std::string::npos) << name;
        Ref<NSData> data = NSData::dataWithContentsOfFile(ns(directory + "/" + name + "/response.txt"));
        ASSERT_TRUE(data) << name;
        texts.emplace_back(data->view());
        files->removeItemAtPath(ns(directory + "/" + name + "/response.txt"), nullptr);
        files->removeItemAtPath(ns(directory + "/" + name), nullptr);
    }
    files->removeItemAtPath(ns(directory), nullptr);
    // Both may fall into one millisecond and so into one directory.
    ASSERT_FALSE(texts.empty());
    bool sawContent = false;
    for (const std::string& text : texts) {
        EXPECT_EQ(text.find("secret-token-42"), std::string::npos) << text;
        sawContent = sawContent || text.find("100001") != std::string::npos || text.find("190") != std::string::npos;
    }
    EXPECT_TRUE(sawContent);
}

} // namespace
