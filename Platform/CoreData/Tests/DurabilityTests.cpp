// DurabilityTests.cpp: a writer process killed at random points while it
// saves leaves a store that opens with its last committed save, whole; and
// contexts on several queues saving and merging at the same time.
#include "CoreDataTestSupport.h"

#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSPredicate.h>
#include <Testing/RunLoopPump.h>

#include <dispatch/group.h>
#include <dispatch/queue.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace coredata_test;

namespace {

constexpr int kNotesPerRound = 40;
constexpr const char* kStoreVariable = "TRELLION_CORE_DATA_WRITER_STORE";
constexpr const char* kTypeVariable = "TRELLION_CORE_DATA_WRITER_TYPE";
constexpr const char* kReportVariable = "TRELLION_CORE_DATA_WRITER_FD";

NSString* storeTypeNamed(const std::string& name)
{
    return name == "binary" ? NSBinaryStoreType : NSSQLiteStoreType;
}

// A writer running this test binary's disabled writer test, reporting each
// committed round on a pipe.
class Writer {
public:
    Writer(const std::string& path, const std::string& type)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_read = fds[0];
        int reportDescriptor = 3;
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry)
            environment.push_back(*entry);
        environment.push_back(std::string(kStoreVariable) + "=" + path);
        environment.push_back(std::string(kTypeVariable) + "=" + type);
        environment.push_back(std::string(kReportVariable) + "=" + std::to_string(reportDescriptor));
        std::vector<char*> environmentPointers;
        for (std::string& variable : environment)
            environmentPointers.push_back(variable.data());
        environmentPointers.push_back(nullptr);
        std::string executable = "/proc/self/exe";
        std::string filter = "--gtest_filter=DurabilityChild.DISABLED_WritesRoundsUntilKilled";
        std::string alsoDisabled = "--gtest_also_run_disabled_tests";
        char* arguments[] = { executable.data(), filter.data(), alsoDisabled.data(), nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], reportDescriptor);
        if (posix_spawn(&m_pid, executable.c_str(), &actions, nullptr, arguments, environmentPointers.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
    }

    ~Writer()
    {
        kill();
        if (m_read >= 0)
            close(m_read);
    }

    bool started() const { return m_pid > 0; }

    // The next committed round the writer reports; -1 when it ends or the
    // time runs out.
    int nextRound(std::chrono::seconds limit)
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            size_t newline = m_buffer.find('\n');
            if (newline != std::string::npos) {
                int round = std::atoi(m_buffer.substr(0, newline).c_str());
                m_buffer.erase(0, newline + 1);
                return round;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return -1;
            pollfd descriptor { m_read, POLLIN, 0 };
            if (poll(&descriptor, 1, static_cast<int>(left)) <= 0)
                continue;
            char chunk[256];
            ssize_t count = read(m_read, chunk, sizeof chunk);
            if (count <= 0)
                return -1;
            m_buffer.append(chunk, static_cast<size_t>(count));
        }
    }

    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid { -1 };
    int m_read { -1 };
    std::string m_buffer;
};

// The last round the store holds, checking that each round is whole.
int checkRounds(NSManagedObjectModel* model, NSString* type, NSURL* url)
{
    Ref<NSError> error;
    Ref<NSPersistentStoreCoordinator> coordinator = makeCoordinator(model, type, url, &error);
    EXPECT_TRUE(coordinator) << str(error);
    if (!coordinator)
        return -1;
    Ref<NSManagedObjectContext> context = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
    context->setPersistentStoreCoordinator(coordinator);
    Ref<NSArray> counters = fetch(context, "Tag", NSPredicate::predicateWithFormat("title BEGINSWITH 'round '"));
    if (!counters->count())
        return 0;
    EXPECT_EQ(counters->count(), 1u);
    int round = std::atoi(str(counters->objectAtIndex(0)->valueForKey(NSSTR("title"))).substr(6).c_str());
    EXPECT_EQ(fetch(context, "Note")->count(), static_cast<NSUInteger>(round * kNotesPerRound));
    EXPECT_EQ(fetch(context, "Note", NSPredicate::predicateWithFormat("owner == nil"))->count(), 0u);
    EXPECT_EQ(fetch(context, "Person")->count(), static_cast<NSUInteger>(round));
    return round;
}

} // namespace

class DurabilityTest : public ::testing::TestWithParam<const char*> { };

TEST_P(DurabilityTest, KilledWritersLeaveTheLastCommittedSave)
{
    Ref<NSManagedObjectModel> model = makeModel();
    std::string type = GetParam();
    Ref<NSURL> url = storeURL("Durable." + type);
    std::random_device seedSource;
    unsigned seed = seedSource();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    int lastRound = 0;
    for (int writerNumber = 0; writerNumber < 6; ++writerNumber) {
        Writer writer(str(url->path()), type);
        ASSERT_TRUE(writer.started());
        int wanted = std::uniform_int_distribution<int>(1, 6)(random);
        int reported = 0;
        for (int i = 0; i < wanted; ++i) {
            int round = writer.nextRound(std::chrono::seconds(120));
            ASSERT_GT(round, reported);
            reported = round;
        }
        // Kill it somewhere in its next rounds.
        auto spin = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(random));
        auto until = std::chrono::steady_clock::now() + spin;
        while (std::chrono::steady_clock::now() < until) { }
        writer.kill();
        int stored = checkRounds(model, storeTypeNamed(type), url);
        EXPECT_GE(stored, reported);
        EXPECT_GE(stored, lastRound);
        lastRound = stored;
    }
}

INSTANTIATE_TEST_SUITE_P(Types, DurabilityTest, ::testing::Values("sqlite", "binary"), [](const auto& info) { return std::string(info.param); });

// The writer: each round adds a person with notes, renames the counter
// and saves; then reports the round. Runs until it is killed.
TEST(DurabilityChild, DISABLED_WritesRoundsUntilKilled)
{
    const char* path = getenv(kStoreVariable);
    const char* type = getenv(kTypeVariable);
    const char* report = getenv(kReportVariable);
    ASSERT_TRUE(path && type && report);
    int reportDescriptor = std::atoi(report);
    Ref<NSManagedObjectModel> model = makeModel();
    Ref<NSError> error;
    Ref<NSPersistentStoreCoordinator> coordinator = makeCoordinator(model, storeTypeNamed(type), NSURL::fileURLWithPath(ns(path)), &error);
    ASSERT_TRUE(coordinator) << str(error);
    Ref<NSManagedObjectContext> context = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
    context->setPersistentStoreCoordinator(coordinator);
    Ref<NSArray> counters = fetch(context, "Tag");
    Ref<NSManagedObject> counter = counters->count() ? Ref<NSManagedObject>(cast<NSManagedObject>(counters->objectAtIndex(0))) : insert(context, "Tag");
    int round = counters->count() ? std::atoi(str(counter->valueForKey(NSSTR("title"))).substr(6).c_str()) : 0;
    for (;;) {
        ++round;
        Ref<NSManagedObject> owner = insert(context, "Person");
        owner->setValueForKey(NSString::stringWithFormat("writer of round %d", round), NSSTR("name"));
        for (int i = 0; i < kNotesPerRound; ++i) {
            Ref<NSManagedObject> note = insert(context, "Note");
            note->setValueForKey(NSString::stringWithFormat("round %d note %d", round, i), NSSTR("text"));
            note->setValueForKey(owner, NSSTR("owner"));
        }
        counter->setValueForKey(NSString::stringWithFormat("round %d", round), NSSTR("title"));
        ASSERT_TRUE(context->save(&error)) << str(error);
        context->reset();
        counter = context->objectWithID(counter->objectID());
        std::string line = std::to_string(round) + "\n";
        ASSERT_EQ(write(reportDescriptor, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
}

// Contexts on their own queues save while each merges the others' saves
// on its queue, as the store's contexts do.
TEST(Concurrency, ContextsOnSeveralQueuesSaveAndMergeAtOnce)
{
    constexpr int kContexts = 4;
    constexpr int kRounds = 20;
    Ref<NSManagedObjectModel> model = makeModel();
    Ref<NSPersistentStoreCoordinator> coordinator = makeCoordinator(model, NSSQLiteStoreType, storeURL("Concurrent.sqlite"));
    ASSERT_TRUE(coordinator);
    std::vector<Ref<NSManagedObjectContext>> contexts;
    for (int i = 0; i < kContexts; ++i) {
        Ref<NSManagedObjectContext> context = make<NSManagedObjectContext>(NSPrivateQueueConcurrencyType);
        context->setPersistentStoreCoordinator(coordinator);
        context->setMergePolicy(NSMergeByPropertyObjectTrumpMergePolicy);
        contexts.push_back(context);
    }
    // One shared object that every context changes.
    Ref<NSManagedObjectID> sharedID;
    contexts[0]->performBlockAndWait([&] {
        Ref<NSManagedObject> shared = insert(contexts[0], "Department");
        shared->setValueForKey(NSSTR("shared"), NSSTR("name"));
        ASSERT_TRUE(contexts[0]->save(nullptr));
        sharedID = shared->objectID();
    });

    dispatch_group_t merges = dispatch_group_create();
    Ref<NSObject> token = NSNotificationCenter::defaultCenter()->addObserverForName(NSManagedObjectContextDidSaveNotification, nullptr, nullptr, [&](NSNotification* notification) {
        Ref<NSNotification> saved(notification);
        for (const Ref<NSManagedObjectContext>& context : contexts) {
            if (context.get() == notification->object())
                continue;
            dispatch_group_enter(merges.get());
            context->performBlock([context, saved, merges] {
                context->mergeChangesFromContextDidSaveNotification(saved);
                dispatch_group_leave(merges.get());
            });
        }
    });

    std::atomic<int> finished { 0 };
    std::atomic<int> failures { 0 };
    for (int i = 0; i < kContexts; ++i) {
        Ref<NSManagedObjectContext> context = contexts[static_cast<size_t>(i)];
        context->performBlock([&, context, i] {
            Ref<NSManagedObject> owner = insert(context, "Person");
            owner->setValueForKey(NSString::stringWithFormat("writer %d", i), NSSTR("name"));
            Ref<NSManagedObject> shared = context->existingObjectWithID(sharedID, nullptr);
            for (int round = 0; round < kRounds; ++round) {
                for (int n = 0; n < 5; ++n) {
                    Ref<NSManagedObject> note = insert(context, "Note");
                    note->setValueForKey(NSString::stringWithFormat("%d.%d.%d", i, round, n), NSSTR("text"));
                    note->setValueForKey(owner, NSSTR("owner"));
                }
                owner->setValueForKey(NSNumber::numberWithInt(round), NSSTR("age"));
                shared->setValueForKey(NSString::stringWithFormat("shared by %d in %d", i, round), NSSTR("name"));
                Ref<NSError> error;
                if (!context->save(&error))
                    ++failures;
                // Let the queue run the merges waiting on it.
                context->performBlock([] { });
            }
            ++finished;
        });
    }
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return finished.load() == kContexts; }, 120));
    EXPECT_EQ(dispatch_group_wait(merges.get(), dispatch_time(DISPATCH_TIME_NOW, 60 * NSEC_PER_SEC)), 0);
    NSNotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_EQ(failures.load(), 0);

    // Every context sees every note, by fetching and by what it merged.
    for (const Ref<NSManagedObjectContext>& context : contexts) {
        context->performBlockAndWait([&] {
            EXPECT_EQ(fetch(context, "Note")->count(), static_cast<NSUInteger>(kContexts * kRounds * 5));
            EXPECT_EQ(fetch(context, "Person", NSPredicate::predicateWithFormat("age == %d", kRounds - 1))->count(), static_cast<NSUInteger>(kContexts));
            Ref<NSManagedObject> shared = context->existingObjectWithID(sharedID, nullptr);
            EXPECT_EQ(str(shared->valueForKey(NSSTR("name"))).rfind("shared by ", 0), 0u);
        });
    }
    Ref<NSManagedObjectContext> reader = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
    reader->setPersistentStoreCoordinator(coordinator);
    Ref<NSArray> people = fetch(reader, "Person");
    for (NSObject* person : *people)
        EXPECT_EQ(cast<NSOrderedSet>(person->valueForKey(NSSTR("notes")).get())->count(), static_cast<NSUInteger>(kRounds * 5));
}
