// The keychain store: loads, saves, updates and removes through its queue,
// errors with their domain, code and message, and nothing in the clear.
#include "HVKeychainFixture.h"
#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <HVBase/HVKeychainItemController.h>
#include <HVBase/HVKeychainMultiItemController.h>
#include <HVBase/HVKeychainStore.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSNumber.h>
#include <dispatch/queue.h>
#include <dispatch/semaphore.h>
#include <dispatch/time.h>

#include <climits>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

class HVKeychainStoreTest : public HVKeychainTest {
protected:
    Ref<HVKeychainItemController> deviceIDController()
    {
        return HVKeychainItemController::keychainWithService(kSharedKeychainAttrServiceDeviceID);
    }
};

TEST_F(HVKeychainStoreTest, MissingEntryLoadsAsEmptyItemAndClearsTheErrorSlot)
{
    auto controller = make<HVKeychainItemController>(kSharedKeychainAttrServiceDeviceID, kSharedKeychainAccessGroup, ns("42"));
    Ref<NSError> error = NSError::errorWithDomain(NSSTR("stale"), 1, nullptr);
    Ref<HVKeychainItem> item = controller->loadItem(&error);
    EXPECT_FALSE(error);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->serviceID()->isEqualToString(kSharedKeychainAttrServiceDeviceID));
    EXPECT_TRUE(item->userID()->isEqualToString(NSSTR("42")));
    EXPECT_FALSE(item->secretValue());
    EXPECT_FALSE(item->genericData());
}

TEST_F(HVKeychainStoreTest, SaveCreatesThenOverwritesAndRemoveDeletes)
{
    Ref<HVKeychainItemController> controller = deviceIDController();
    Ref<NSError> error;
    auto item = make<HVKeychainItem>(kSharedKeychainAttrServiceDeviceID);
    ASSERT_TRUE(controller->saveItem(item->copyWithSecretValue(NSSTR("first")), &error)) << error->description()->utf8();
    EXPECT_EQ(storedSecret(kSharedKeychainAttrServiceDeviceID), "first");
    ASSERT_TRUE(controller->saveItem(item->copyWithSecretValue(NSSTR("second")), &error));
    EXPECT_EQ(storedSecret(kSharedKeychainAttrServiceDeviceID), "second");
    EXPECT_TRUE(controller->loadItem(&error)->secretValue()->isEqualToString(NSSTR("second")));

    // A second create of the same entry is a duplicate.
    EXPECT_FALSE(controller->createItem(item->copyWithSecretValue(NSSTR("third")), &error));
    HVErrorSummary duplicate = summaryOf(error);
    EXPECT_EQ(duplicate.domain, "NSOSStatusErrorDomain");
    EXPECT_EQ(duplicate.code, errSecDuplicateItem);
    EXPECT_EQ(duplicate.message, "Failed to create the keychain");

    EXPECT_TRUE(controller->removeItem(&error));
    EXPECT_FALSE(error);
    EXPECT_EQ(storedSecret(kSharedKeychainAttrServiceDeviceID), "");

    EXPECT_FALSE(controller->removeItem(&error));
    HVErrorSummary missing = summaryOf(error);
    EXPECT_EQ(missing.domain, "NSOSStatusErrorDomain");
    EXPECT_EQ(missing.code, errSecItemNotFound);
    EXPECT_EQ(missing.message, "Failed to remove the keychain");
    EXPECT_EQ(missing.serviceID, kSharedKeychainAttrServiceDeviceID->utf8());
}

TEST_F(HVKeychainStoreTest, DescriptorWithoutServiceIDFailsEveryOperationWithCodeTwo)
{
    // The session purpose without a bundle has no service id.
    Ref<HVKeychainItemController> controller = HVKeychainItemController::sessionKeychain();
    ASSERT_FALSE(controller->serviceID());
    auto item = HVKeychainItem::secretValue(NSSTR("token"));
    struct Case {
        const char* name;
        std::function<bool(Ref<NSError>*)> run;
        const char* message;
    } cases[] = {
        { "create", [&](Ref<NSError>* e) { return controller->createItem(item, e); }, "Failed to build data for creating the keychain" },
        { "load", [&](Ref<NSError>* e) { return bool(controller->loadItem(e)); }, "Failed to build data for loading the keychain" },
        // A save loads first.
        { "save", [&](Ref<NSError>* e) { return controller->saveItem(item, e); }, "Failed to build data for loading the keychain" },
        { "remove", [&](Ref<NSError>* e) { return controller->removeItem(e); }, "Failed to build data for removing the keychain" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<NSError> error;
        EXPECT_FALSE(c.run(&error));
        HVErrorSummary summary = summaryOf(error);
        EXPECT_EQ(summary.domain, "HVKeychainErrorDomain");
        EXPECT_EQ(summary.code, 2);
        EXPECT_EQ(summary.message, c.message);
        EXPECT_EQ(summary.serviceID, "");
    }
    EXPECT_EQ(rawKeychainFiles().find("token"), std::string::npos);
}

TEST_F(HVKeychainStoreTest, UpdateRunsItsBlockBetweenReadAndWrite)
{
    Ref<HVKeychainItemController> controller = deviceIDController();
    Ref<NSError> error;
    std::vector<std::string> seen;
    auto record = [&](HVKeychainItem* current) { seen.push_back(current && current->secretValue() ? current->secretValue()->utf8() : "(none)"); };

    // Missing entry, block declines: success and nothing written.
    EXPECT_TRUE(controller->updateItem([&](HVKeychainItem* current) -> Ref<HVKeychainItem> { record(current); return nullptr; }, &error));
    EXPECT_EQ(storedSecret(kSharedKeychainAttrServiceDeviceID), "");
    // Missing entry, block returns an item: created.
    EXPECT_TRUE(controller->updateItem([&](HVKeychainItem* current) { record(current); return current->copyWithSecretValue(NSSTR("a")); }, &error));
    EXPECT_EQ(storedSecret(kSharedKeychainAttrServiceDeviceID), "a");
    // Existing entry: the block sees it and its result is written.
    EXPECT_TRUE(controller->updateItem([&](HVKeychainItem* current) { record(current); return current->copyWithSecretValue(NSSTR("b")); }, &error));
    EXPECT_EQ(storedSecret(kSharedKeychainAttrServiceDeviceID), "b");
    // Existing entry, block declines: kept.
    EXPECT_TRUE(controller->updateItem([&](HVKeychainItem* current) -> Ref<HVKeychainItem> { record(current); return nullptr; }, &error));
    EXPECT_EQ(storedSecret(kSharedKeychainAttrServiceDeviceID), "b");
    EXPECT_EQ(seen, (std::vector<std::string> { "(none)", "(none)", "a", "b" }));
}

TEST_F(HVKeychainStoreTest, UserIDsSeparateEntriesAndMultiItemLoadCarriesNoSecrets)
{
    NSString* service = kSharedKeychainAttrServiceTrellion;
    for (const char* user : { "100", "200" }) {
        auto controller = make<HVKeychainItemController>(service, kSharedKeychainAccessGroup, ns(user));
        ASSERT_TRUE(controller->saveItem(make<HVKeychainItem>(service, ns(user), ns((std::string("secret-") + user).c_str()), nullptr, nullptr), nullptr));
    }
    auto first = make<HVKeychainItemController>(service, kSharedKeychainAccessGroup, ns("100"));
    EXPECT_TRUE(first->loadItem(nullptr)->secretValue()->isEqualToString(NSSTR("secret-100")));

    auto all = make<HVKeychainMultiItemController>(service, kSharedKeychainAccessGroup);
    Ref<NSError> error;
    Ref<NSDictionary> items = all->loadItems(&error);
    ASSERT_TRUE(items);
    EXPECT_FALSE(error);
    ASSERT_EQ(items->count(), 2u);
    for (const char* user : { "100", "200" }) {
        auto* item = dyn_cast<HVKeychainItem>(items->objectForKey(ns(user)));
        ASSERT_TRUE(item) << user;
        EXPECT_FALSE(item->secretValue());
    }
    // Nothing stored yet under another service: an empty dictionary.
    auto none = make<HVKeychainMultiItemController>(kSharedKeychainAttrServiceOndrel, kSharedKeychainAccessGroup);
    EXPECT_EQ(none->loadItems(&error)->count(), 0u);
    EXPECT_FALSE(error);
}

TEST_F(HVKeychainStoreTest, UnentitledAccessGroupSurfacesThePlatformStatus)
{
    auto controller = make<HVKeychainItemController>(kSharedKeychainAttrServiceDeviceID, NSSTR("ZZZZZ99999.elsewhere"));
    Ref<NSError> error;
    EXPECT_FALSE(controller->loadItem(&error));
    HVErrorSummary summary = summaryOf(error);
    EXPECT_EQ(summary.domain, "NSOSStatusErrorDomain");
    EXPECT_EQ(summary.code, errSecMissingEntitlement);
    EXPECT_EQ(summary.message, "Failed to load the keychain");
}

TEST_F(HVKeychainStoreTest, AsynchronousOperationsCallBackInOrderOnTheTargetQueue)
{
    Ref<HVKeychainItemController> controller = deviceIDController();
    dispatch_queue_t target = dispatch_queue_create("keychain.test.target", DISPATCH_QUEUE_SERIAL);
    static int targetKey;
    dispatch_queue_set_specific(target.get(), &targetKey, &targetKey, nullptr);
    dispatch_semaphore_t finished = dispatch_semaphore_create(0);
    std::vector<std::string> events;
    bool allOnTarget = true;
    auto note = [&](std::string event) {
        allOnTarget = allOnTarget && dispatch_get_specific(&targetKey) == &targetKey;
        events.push_back(std::move(event));
    };
    auto failed = [&](NSError* error) { note("error " + std::to_string(error->code())); };

    controller->saveItem(
        HVKeychainItemCopyWithDeviceID(make<HVKeychainItem>(kSharedKeychainAttrServiceDeviceID), NSSTR("dev-1")), target, [&] { note("saved"); }, failed);
    controller->loadItemWithTargetQueue(
        target, [&](HVKeychainItem* item) { note("loaded " + item->secretValue()->utf8()); }, failed);
    controller->removeItemWithTargetQueue(
        target, [&] { note("removed"); }, failed);
    controller->removeItemWithTargetQueue(
        target, [&] { note("removed"); }, failed);
    controller->loadItemWithTargetQueue(
        target, [&](HVKeychainItem* item) {
            note(item->secretValue() ? "loaded again" : "empty");
            dispatch_semaphore_signal(finished.get());
        },
        failed);

    ASSERT_EQ(dispatch_semaphore_wait(finished.get(), dispatch_time(DISPATCH_TIME_NOW, 10 * NSEC_PER_SEC)), 0);
    EXPECT_TRUE(allOnTarget);
    EXPECT_EQ(events, (std::vector<std::string> { "saved", "loaded dev-1", "removed", "error -25300", "empty" }));
}

TEST_F(HVKeychainStoreTest, ConcurrentUpdatesLoseNoChange)
{
    Ref<HVKeychainItemController> controller = deviceIDController();
    constexpr int kThreads = 4;
    constexpr int kIncrements = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kIncrements; ++i) {
                controller->updateItem([](HVKeychainItem* current) {
                    int count = current->secretValue() ? std::stoi(current->secretValue()->utf8()) : 0;
                    return current->copyWithSecretValue(ns(std::to_string(count + 1).c_str()));
                },
                    nullptr);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(storedSecret(kSharedKeychainAttrServiceDeviceID), std::to_string(kThreads * kIncrements));
}

// Set for the child process of the two-process test: the parent's keychain.
constexpr const char kChildKeychainVariable[] = "HV_KEYCHAIN_TEST_CHILD_DIRECTORY";
constexpr int kEntriesPerProcess = 15;

void saveEntries(const std::string& owner)
{
    for (int index = 0; index < kEntriesPerProcess; ++index) {
        std::string user = owner + "-" + std::to_string(index);
        auto controller = make<HVKeychainItemController>(kSharedKeychainAttrServiceTrellion, kSharedKeychainAccessGroup, NSString::stringWithUTF8String(user));
        Ref<NSError> error;
        EXPECT_TRUE(controller->saveItem(HVKeychainItem::secretValue(NSSTR("s")), &error)) << user;
    }
}

// Disabled, so that an ordinary run neither runs nor skips it; the test
// below starts it by name.
TEST_F(HVKeychainStoreTest, DISABLED_ChildProcessWriter)
{
    const char* directory = getenv(kChildKeychainVariable);
    if (!directory)
        GTEST_SKIP() << "runs only as the child of TwoProcessesWritingAtOnceLoseNothing";
    setenv("TRELLION_KEYCHAIN_DIR", directory, 1);
    saveEntries("child");
}

TEST_F(HVKeychainStoreTest, TwoProcessesWritingAtOnceLoseNothing)
{
    char executable[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", executable, sizeof(executable) - 1), 0);
    std::string filter = "--gtest_filter=HVKeychainStoreTest.DISABLED_ChildProcessWriter";
    std::string alsoDisabled = "--gtest_also_run_disabled_tests";
    std::string variable = std::string(kChildKeychainVariable) + "=" + keychainDirectory();
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    environment.push_back(variable.data());
    environment.push_back(nullptr);
    char* arguments[] = { executable, filter.data(), alsoDisabled.data(), nullptr };
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, executable, nullptr, nullptr, arguments, environment.data()), 0);
    saveEntries("parent");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto all = make<HVKeychainMultiItemController>(kSharedKeychainAttrServiceTrellion, kSharedKeychainAccessGroup);
    Ref<NSDictionary> items = all->loadItems(nullptr);
    ASSERT_TRUE(items);
    EXPECT_EQ(items->count(), NSUInteger(2 * kEntriesPerProcess));
}

} // namespace

// With assertions on: the checks report and the operations go on.
namespace {

using Strings = std::vector<std::string>;

class HVKeychainAssertionTest : public HVKeychainTestBase<SoftAssertCapture> { };

TEST_F(HVKeychainAssertionTest, MisuseIsReportedAndTheOperationGoesOn)
{
    HVKeychainStore* store = HVKeychainStore::sharedInstance();
    Ref<NSError> error;
    EXPECT_FALSE(store->load(HVKeychainItemDescriptor(), &error));
    EXPECT_EQ(summaryOf(error).code, 2);
    Strings reported = takeAssertions();
    ASSERT_FALSE(reported.empty());
    EXPECT_NE(reported.back().find("Invalid keychain item descriptor"), std::string::npos);

    // A multi-entry descriptor is read only.
    auto all = make<HVKeychainMultiItemController>(kSharedKeychainAttrServiceDeviceID, kSharedKeychainAccessGroup);
    EXPECT_FALSE(store->remove(all, &error));
    EXPECT_EQ(summaryOf(error).code, errSecItemNotFound);
    EXPECT_EQ(takeAssertions(), (Strings { "*** Assertion failure: Access to multiple items should be read only." }));

    // The session purpose needs its bundle.
    HVKeychainItemController::keychainWithService(kSharedKeychainAttrServiceSession);
    EXPECT_EQ(takeAssertions(), (Strings { "*** Assertion failure: Please use sessionKeychainWithAppBundle instead" }));

    // An item of another service is reported, then written.
    auto controller = HVKeychainItemController::keychainWithService(kSharedKeychainAttrServiceDeviceID);
    EXPECT_TRUE(controller->saveItem(make<HVKeychainItem>(kSharedKeychainAttrServiceMachineID, nullptr, NSSTR("x"), nullptr, nullptr), &error));
    EXPECT_EQ(takeAssertions(), (Strings { "*** Assertion failure: trying to use a HVKeychainItem for a different keychain service" }));

    // Data of another type is reported and fails: there is nothing to write.
    EXPECT_FALSE(store->save(controller, NSSTR("not an item"), &error));
    EXPECT_EQ(summaryOf(error).domain, "HVKeychainErrorDomain");
    EXPECT_EQ(summaryOf(error).message, "Failed to build data for updating the keychain");
    EXPECT_EQ(takeAssertions(), (Strings { "*** Assertion failure: incorrect data type used with HVKeychainStoreDelegate" }));
}

} // namespace
