// HVNotifyingMutableDictionaryTests.cpp: the order of the change notices on
// the dictionary and on its container, and a container that has gone.
#include <HVFoundation/HVNotifyingMutableDictionary.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSKeyValueObserving.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class NoticeRecorder : public NSObject {
    OBJC_CLASS(NoticeRecorder, NSObject)
public:
    NoticeRecorder() = default;
    void observeValueForKeyPath(NSString* keyPath, NSObject* object, NSDictionary* change, void*) override
    {
        auto* prior = dyn_cast<NSNumber>(change->objectForKey(NSKeyValueChangeNotificationIsPriorKey));
        std::string owner = object == dictionary ? "dictionary" : "container";
        notices.push_back((prior && prior->boolValue() ? "will " : "did ") + owner + "." + keyPath->utf8());
    }
    NSObject* dictionary { nullptr };
    std::vector<std::string> notices;
};

}

OBJC_REGISTER_CLASS(NoticeRecorder)

namespace {

using Strings = std::vector<std::string>;

TEST(HVNotifyingMutableDictionary, NoticesWrapEveryChangeInOrder)
{
    auto container = make<NSObject>();
    auto recorder = make<NoticeRecorder>();
    auto dictionary = make<HVNotifyingMutableDictionary>();
    recorder->dictionary = dictionary.get();
    dictionary->setContainer(container.get());
    dictionary->setNotifyingKey(NSSTR("entries"));
    container->addObserver(recorder.get(), NSSTR("entries"), NSKeyValueObservingOptionPrior, nullptr);
    dictionary->addObserver(recorder.get(), NSSTR("k"), NSKeyValueObservingOptionPrior, nullptr);

    const Strings wrapped = { "will dictionary.k", "will container.entries", "did container.entries", "did dictionary.k" };
    dictionary->setObject(NSSTR("v"), NSSTR("k"));
    EXPECT_EQ(recorder->notices, wrapped);
    EXPECT_EQ(dictionary->count(), 1u);
    EXPECT_EQ(dictionary->objectForKey(NSSTR("k"))->description()->utf8(), "v");

    recorder->notices.clear();
    dictionary->removeObjectForKey(NSSTR("k"));
    EXPECT_EQ(recorder->notices, wrapped);
    EXPECT_EQ(dictionary->count(), 0u);

    container->removeObserver(recorder.get(), NSSTR("entries"));
    dictionary->removeObserver(recorder.get(), NSSTR("k"));
}

TEST(HVNotifyingMutableDictionary, AGoneContainerIsSkipped)
{
    auto recorder = make<NoticeRecorder>();
    auto dictionary = make<HVNotifyingMutableDictionary>();
    recorder->dictionary = dictionary.get();
    dictionary->setNotifyingKey(NSSTR("entries"));
    {
        auto container = make<NSObject>();
        dictionary->setContainer(container.get());
    }
    EXPECT_EQ(dictionary->container(), nullptr);
    dictionary->addObserver(recorder.get(), NSSTR("k"), NSKeyValueObservingOptionPrior, nullptr);
    dictionary->setObject(NSSTR("v"), NSSTR("k"));
    EXPECT_EQ(recorder->notices, (Strings { "will dictionary.k", "did dictionary.k" }));
    dictionary->removeObserver(recorder.get(), NSSTR("k"));
}

}
