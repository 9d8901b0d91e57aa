// The keychain's files: nothing in the clear, tampering detected, an unsafe
// key refused, and several writers (threads and processes) losing nothing.
#include "KeychainTestSupport.h"

#include <Foundation/NSArray.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace KeychainTests;

namespace {

// Set in a child process started by a test below; names what it does.
constexpr const char kChildVariable[] = "TRELLION_KEYCHAIN_TEST_CHILD";
// The child waits until this descriptor reports end of file before it starts.
constexpr int kStartDescriptor = 100;

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& contents)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

unsigned permissionsOf(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 0777 : 0;
}

size_t countOfItems(NSDictionary* query)
{
    Ref<NSMutableDictionary> all = NSMutableDictionary::dictionaryWithDictionary(query);
    all->setObject(kSecMatchLimitAll, kSecMatchLimit);
    all->setObject(yes(), kSecReturnAttributes);
    Ref<NSObject> result;
    if (SecItemCopyMatching(all, &result) != errSecSuccess)
        return 0;
    auto* list = dyn_cast<NSArray>(result.get());
    return list ? list->count() : 0;
}

class KeychainFileTest : public KeychainTest {
protected:
    std::string itemsFile(const std::string& group) const { return directory() + "/" + group + ".keychain"; }
    std::string keyFile() const { return directory() + "/keychain.key"; }
};

// A copy of this test binary running one child test, with the environment
// changed by `overrides` ("NAME=value", or "NAME=" to remove). All children of
// one batch start together when release() closes the pipe they wait on.
class ChildProcesses {
public:
    ChildProcesses()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) {
            m_startRead = fds[0];
            m_startWrite = fds[1];
        }
    }
    ~ChildProcesses()
    {
        release();
        for (pid_t pid : m_children) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (m_startRead >= 0)
            close(m_startRead);
    }

    bool spawn(const char* testName, const std::vector<std::string>& overrides)
    {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            std::string variable = *entry;
            std::string name = variable.substr(0, variable.find('='));
            bool isOverridden = name == kChildVariable;
            for (const std::string& override : overrides)
                isOverridden = isOverridden || override.substr(0, override.find('=')) == name;
            if (!isOverridden)
                environment.push_back(variable);
        }
        environment.push_back(std::string(kChildVariable) + "=1");
        for (const std::string& override : overrides) {
            if (override.back() != '=')
                environment.push_back(override);
        }
        std::vector<char*> environmentPointers;
        for (std::string& variable : environment)
            environmentPointers.push_back(variable.data());
        environmentPointers.push_back(nullptr);
        std::string executable = "/proc/self/exe";
        std::string filter = std::string("--gtest_filter=KeychainChildProcess.DISABLED_") + testName;
        std::string alsoDisabled = "--gtest_also_run_disabled_tests";
        char* arguments[] = { executable.data(), filter.data(), alsoDisabled.data(), nullptr };

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, m_startRead, kStartDescriptor);
        pid_t pid = 0;
        int error = posix_spawn(&pid, executable.c_str(), &actions, nullptr, arguments, environmentPointers.data());
        posix_spawn_file_actions_destroy(&actions);
        if (error)
            return false;
        m_children.push_back(pid);
        return true;
    }

    void release()
    {
        if (m_startWrite >= 0)
            close(m_startWrite);
        m_startWrite = -1;
    }

    // Waits for every child; true when all passed within the time limit.
    bool waitForAll(std::chrono::seconds limit)
    {
        release();
        auto deadline = std::chrono::steady_clock::now() + limit;
        bool allPassed = true;
        while (!m_children.empty()) {
            int status = 0;
            pid_t pid = waitpid(m_children.back(), &status, WNOHANG);
            if (pid == 0) {
                if (std::chrono::steady_clock::now() > deadline)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            m_children.pop_back();
            allPassed = allPassed && pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        return allPassed;
    }

private:
    int m_startRead { -1 };
    int m_startWrite { -1 };
    std::vector<pid_t> m_children;
};

bool isChildProcess()
{
    return std::getenv(kChildVariable);
}

void waitForStart()
{
    char byte;
    while (read(kStartDescriptor, &byte, 1) > 0) { }
}

}

TEST_F(KeychainFileTest, RawFilesHoldNothingInTheClear)
{
    const std::string token = "EAAB-secret-token-6f1e9c";
    const std::string account = "alice@example.com";
    const std::string service = "com.example.session";
    const std::string name = "Alice Example";
    ASSERT_EQ(SecItemAdd(genericPassword({ { kSecAttrService, ns(service) }, { kSecAttrAccount, ns(account) }, { kSecValueData, dataOf(token) }, { kSecAttrGeneric, dataOf("{\"HVUserName\":\"" + name + "\"}") } }), nullptr), errSecSuccess);
    ASSERT_EQ(addPassword(service, account, token, kSharedGroup), errSecSuccess);

    size_t filesRead = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory())) {
        SCOPED_TRACE(entry.path().string());
        std::string contents = readFile(entry.path());
        ++filesRead;
        for (const std::string& clear : { token, account, service, name })
            EXPECT_EQ(contents.find(clear), std::string::npos) << clear;
    }
    EXPECT_GE(filesRead, 3u);
    EXPECT_FALSE(readFile(itemsFile(kAppGroup)).empty());
    EXPECT_EQ(permissionsOf(keyFile()), 0600u);
    EXPECT_EQ(permissionsOf(itemsFile(kAppGroup)), 0600u);
    EXPECT_EQ(permissionsOf(directory()), 0700u);
    EXPECT_EQ(passwordOf(service, account), token);
}

TEST_F(KeychainFileTest, TamperingIsDetectedNeverDropped)
{
    ASSERT_EQ(addPassword("svc", "alice", "secret"), errSecSuccess);
    ASSERT_EQ(addPassword("svc", "bob", "other", kSharedGroup), errSecSuccess);
    const std::string path = itemsFile(kAppGroup);
    const std::string original = readFile(path);
    ASSERT_FALSE(original.empty());
    auto appGroupQuery = [] { return genericPassword({ { kSecAttrAccessGroup, ns(kAppGroup) }, { kSecReturnData, yes() } }); };

    for (size_t position = 0; position < original.size(); ++position) {
        SCOPED_TRACE(position);
        std::string damaged = original;
        damaged[position] = static_cast<char>(damaged[position] ^ 0x01);
        writeFile(path, damaged);
        EXPECT_EQ(SecItemCopyMatching(appGroupQuery(), nullptr), errSecDecode);
        // A write must not replace the damaged file with a new one.
        EXPECT_EQ(addPassword("svc", "carol", "x"), errSecDecode);
    }
    for (const std::string& damaged : { original.substr(0, original.size() - 1), std::string(), original + "x" }) {
        SCOPED_TRACE(damaged.size());
        writeFile(path, damaged);
        EXPECT_EQ(SecItemCopyMatching(appGroupQuery(), nullptr), errSecDecode);
    }
    // A search over every group fails rather than skipping the damaged one.
    EXPECT_EQ(SecItemCopyMatching(genericPassword({ { kSecAttrAccount, ns("bob") } }), nullptr), errSecDecode);

    writeFile(path, original);
    EXPECT_EQ(passwordOf("svc", "alice"), "secret");

    // One group's file does not pass for another's.
    const std::string sharedOriginal = readFile(itemsFile(kSharedGroup));
    writeFile(itemsFile(kSharedGroup), original);
    EXPECT_EQ(SecItemCopyMatching(genericPassword({ { kSecAttrAccessGroup, ns(kSharedGroup) } }), nullptr), errSecDecode);
    writeFile(itemsFile(kSharedGroup), sharedOriginal);

    // Under another key, or with the key gone, nothing decodes and no new key
    // is made over the old files.
    const std::string key = readFile(keyFile());
    std::string otherKey = key;
    otherKey[0] = static_cast<char>(otherKey[0] ^ 0xff);
    writeFile(keyFile(), otherKey);
    EXPECT_EQ(SecItemCopyMatching(appGroupQuery(), nullptr), errSecDecode);
    ASSERT_EQ(unlink(keyFile().c_str()), 0);
    EXPECT_EQ(SecItemCopyMatching(appGroupQuery(), nullptr), errSecDecode);
    EXPECT_EQ(addPassword("svc", "carol", "x"), errSecDecode);
    EXPECT_FALSE(std::filesystem::exists(keyFile()));
    writeFile(keyFile(), key);
    chmod(keyFile().c_str(), 0600);
    EXPECT_EQ(passwordOf("svc", "alice"), "secret");
    EXPECT_EQ(countOfItems(genericPassword()), 2u);
}

TEST_F(KeychainFileTest, KeyReadableByOthersIsRefused)
{
    ASSERT_EQ(addPassword("svc", "alice", "secret"), errSecSuccess);
    for (unsigned mode : { 0644u, 0640u, 0604u, 0660u }) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(keyFile().c_str(), mode), 0);
        EXPECT_EQ(SecItemCopyMatching(genericPassword({ { kSecAttrAccount, ns("alice") } }), nullptr), errSecNotAvailable);
        EXPECT_EQ(addPassword("svc", "bob", "x"), errSecNotAvailable);
        EXPECT_EQ(SecItemDelete(genericPassword()), errSecNotAvailable);
    }
    ASSERT_EQ(chmod(keyFile().c_str(), 0600), 0);
    EXPECT_EQ(passwordOf("svc", "alice"), "secret");

    // A key reached through a link is refused too.
    std::string elsewhere = directory() + "/../moved.key";
    ASSERT_EQ(rename(keyFile().c_str(), elsewhere.c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), keyFile().c_str()), 0);
    EXPECT_EQ(SecItemCopyMatching(genericPassword(), nullptr), errSecNotAvailable);
}

TEST_F(KeychainFileTest, ConcurrentThreadsLoseNoWrite)
{
    constexpr int kThreads = 4;
    constexpr int kItemsPerThread = 25;
    std::vector<std::thread> threads;
    std::atomic<int> failures { 0 };
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([thread, &failures] {
            for (int index = 0; index < kItemsPerThread; ++index) {
                if (addPassword("threads", "t" + std::to_string(thread) + "-" + std::to_string(index), "x") != errSecSuccess)
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(countOfItems(genericPassword({ { kSecAttrService, ns("threads") } })), static_cast<size_t>(kThreads * kItemsPerThread));
}

TEST_F(KeychainFileTest, ConcurrentProcessesLoseNoWrite)
{
    // Neither the key nor any file exists yet: the two also race to make them.
    ChildProcesses children;
    ASSERT_TRUE(children.spawn("AddsItems", { "TRELLION_KEYCHAIN_TEST_PREFIX=first" }));
    ASSERT_TRUE(children.spawn("AddsItems", { "TRELLION_KEYCHAIN_TEST_PREFIX=second" }));
    ASSERT_TRUE(children.waitForAll(std::chrono::seconds(300)));

    EXPECT_EQ(countOfItems(genericPassword({ { kSecAttrService, ns("race") } })), 400u);
    EXPECT_EQ(passwordOf("race", "first-0"), "first-0-secret");
    EXPECT_EQ(passwordOf("race", "second-199"), "second-199-secret");
}

TEST_F(KeychainFileTest, ProcessesShareTheirGroupOnly)
{
    ASSERT_EQ(addPassword("shared", "parent", "from-parent"), errSecSuccess);
    {
        ChildProcesses children;
        ASSERT_TRUE(children.spawn("AddsItems", { "TRELLION_KEYCHAIN_TEST_PREFIX=sibling", "TRELLION_KEYCHAIN_TEST_COUNT=1", "TRELLION_KEYCHAIN_TEST_SERVICE=shared" }));
        ASSERT_TRUE(children.spawn("ReachesOnlyItsGroups", { "TRELLION_KEYCHAIN_ACCESS_GROUP=ZZZZZ99999.com.example.other", "TRELLION_KEYCHAIN_ACCESS_GROUPS=" }));
        ASSERT_TRUE(children.waitForAll(std::chrono::seconds(120)));
    }
    // The sibling of the same group wrote where this process reads; the other
    // group's item under the same service and account stayed apart.
    EXPECT_EQ(passwordOf("shared", "sibling-0"), "sibling-0-secret");
    EXPECT_EQ(passwordOf("shared", "parent"), "from-parent");
    EXPECT_EQ(countOfItems(genericPassword({ { kSecAttrService, ns("shared") } })), 2u);
}

// The children of the tests above: disabled, so that an ordinary run neither
// runs nor skips them; the tests start them by name.
TEST(KeychainChildProcess, DISABLED_AddsItems)
{
    if (!isChildProcess())
        GTEST_SKIP() << "runs only as a child of a keychain test";
    const char* prefix = std::getenv("TRELLION_KEYCHAIN_TEST_PREFIX");
    const char* count = std::getenv("TRELLION_KEYCHAIN_TEST_COUNT");
    const char* service = std::getenv("TRELLION_KEYCHAIN_TEST_SERVICE");
    ASSERT_TRUE(prefix);
    waitForStart();
    int total = count ? std::atoi(count) : 200;
    for (int index = 0; index < total; ++index) {
        std::string account = std::string(prefix) + "-" + std::to_string(index);
        ASSERT_EQ(addPassword(service ? service : "race", account, account + "-secret"), errSecSuccess) << account;
    }
}

TEST(KeychainChildProcess, DISABLED_ReachesOnlyItsGroups)
{
    if (!isChildProcess())
        GTEST_SKIP() << "runs only as a child of a keychain test";
    waitForStart();
    EXPECT_EQ(SecItemCopyMatching(genericPassword({ { kSecAttrService, ns("shared") } }), nullptr), errSecItemNotFound);
    EXPECT_EQ(SecItemCopyMatching(genericPassword({ { kSecAttrAccessGroup, ns(kAppGroup) } }), nullptr), errSecMissingEntitlement);
    EXPECT_EQ(SecItemDelete(genericPassword({ { kSecAttrAccessGroup, ns(kAppGroup) } })), errSecMissingEntitlement);
    EXPECT_EQ(addPassword("shared", "parent", "from-other-group"), errSecSuccess);
    EXPECT_EQ(passwordOf("shared", "parent"), "from-other-group");
}
