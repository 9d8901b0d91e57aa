// TDelayedDestruction: destroy now, or when the last guard goes.
#include <thrift/lib/cpp/async/TDelayedDestruction.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using apache::thrift::TDelayedDestruction;

namespace {

struct Events {
    std::vector<std::string> log;
};

class Tracked : public TDelayedDestruction {
public:
    explicit Tracked(Events* events)
        : events_(events)
    {
    }
    // Stands for a callback that may ask to destroy its own object.
    void runCallback(const std::function<void()>& callback)
    {
        DestructorGuard guard(this);
        callback();
        events_->log.push_back("callback returned");
    }

protected:
    void destroyNow(bool delayed) override
    {
        events_->log.push_back(delayed ? "destroyNow delayed" : "destroyNow");
        TDelayedDestruction::destroyNow(delayed);
    }
    ~Tracked() override { events_->log.push_back("deleted"); }

private:
    Events* events_;
};

} // namespace

TEST(TDelayedDestructionTest, DestroyWithoutGuardDeletesAtOnce)
{
    Events events;
    auto* object = new Tracked(&events);
    object->destroy();
    EXPECT_EQ(events.log, (std::vector<std::string> {"destroyNow", "deleted"}));
}

TEST(TDelayedDestructionTest, LastGuardDeletesAfterDestroyFromCallback)
{
    Events events;
    auto* object = new Tracked(&events);
    object->runCallback([&] {
        // Nested guard, as a callback that calls back into the object.
        TDelayedDestruction::DestructorGuard inner(object);
        EXPECT_EQ(object->getDestructorGuardCount(), 2u);
        object->destroy();
        EXPECT_TRUE(object->isDestroyPending());
        events.log.push_back("destroy returned");
    });
    EXPECT_EQ(events.log,
        (std::vector<std::string> {"destroy returned", "callback returned", "destroyNow delayed", "deleted"}));
}

TEST(TDelayedDestructionTest, GuardsWithoutDestroyLeaveObjectAlive)
{
    Events events;
    std::unique_ptr<Tracked, TDelayedDestruction::Destructor> owner(new Tracked(&events));
    {
        TDelayedDestruction::DestructorGuard guard(owner.get());
        TDelayedDestruction::DestructorGuard copy(guard);
        EXPECT_EQ(owner->getDestructorGuardCount(), 2u);
    }
    EXPECT_TRUE(events.log.empty());
    owner.reset();
    EXPECT_EQ(events.log, (std::vector<std::string> {"destroyNow", "deleted"}));
}
