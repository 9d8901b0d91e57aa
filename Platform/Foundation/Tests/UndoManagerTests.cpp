// UndoManagerTests.cpp: grouping, undo and redo order, registration while
// undoing, disabled registration, targets that go away, event groups.
#include <Foundation/NSException.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSUndoManager.h>
#include <Testing/RunLoopPump.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

namespace {

class Counter : public NSObject {
    OBJC_CLASS(Counter, NSObject)
public:
    // Sets the value and registers the way back.
    void setValue(NSUndoManager* manager, int value)
    {
        int old = m_value;
        manager->registerUndoWithTarget(this, [manager, old](NSObject* target) { cast<Counter>(target)->setValue(manager, old); });
        m_value = value;
    }
    int value() const { return m_value; }

private:
    int m_value { 0 };
};

} // namespace

OBJC_REGISTER_CLASS(Counter)

TEST(UndoManager, UndoesAndRedoesGroupsInOrder)
{
    Ref<NSUndoManager> manager = make<NSUndoManager>();
    manager->setGroupsByEvent(false);
    Ref<Counter> counter = make<Counter>();

    manager->beginUndoGrouping();
    counter->setValue(manager, 1);
    counter->setValue(manager, 2);
    manager->endUndoGrouping();
    manager->beginUndoGrouping();
    counter->setValue(manager, 3);
    manager->endUndoGrouping();

    EXPECT_TRUE(manager->canUndo());
    manager->undo();
    EXPECT_EQ(counter->value(), 2);
    manager->undo();
    EXPECT_EQ(counter->value(), 0);
    EXPECT_FALSE(manager->canUndo());
    EXPECT_TRUE(manager->canRedo());

    manager->redo();
    EXPECT_EQ(counter->value(), 2);
    manager->redo();
    EXPECT_EQ(counter->value(), 3);
    EXPECT_FALSE(manager->canRedo());

    // A new registration after undo drops what could be redone.
    manager->undo();
    manager->beginUndoGrouping();
    counter->setValue(manager, 9);
    manager->endUndoGrouping();
    EXPECT_FALSE(manager->canRedo());
}

TEST(UndoManager, NestedGroupsUndoAsOne)
{
    Ref<NSUndoManager> manager = make<NSUndoManager>();
    manager->setGroupsByEvent(false);
    Ref<Counter> counter = make<Counter>();
    manager->beginUndoGrouping();
    counter->setValue(manager, 1);
    manager->beginUndoGrouping();
    counter->setValue(manager, 2);
    EXPECT_EQ(manager->groupingLevel(), 2);
    manager->endUndoGrouping();
    counter->setValue(manager, 3);
    manager->endUndoGrouping();
    manager->undo();
    EXPECT_EQ(counter->value(), 0);
    manager->redo();
    EXPECT_EQ(counter->value(), 3);
}

TEST(UndoManager, EventGroupsCloseAtUndoOrWhenTheLoopWaits)
{
    Ref<NSUndoManager> manager = make<NSUndoManager>();
    Ref<Counter> counter = make<Counter>();
    counter->setValue(manager, 1);
    counter->setValue(manager, 2);
    EXPECT_EQ(manager->groupingLevel(), 1);
    manager->undo();
    EXPECT_EQ(counter->value(), 0);
    EXPECT_EQ(manager->groupingLevel(), 0);

    counter->setValue(manager, 5);
    EXPECT_EQ(manager->groupingLevel(), 1);
    Testing::pumpMainRunLoopUntil([&] { return manager->groupingLevel() == 0; }, 5.0);
    EXPECT_EQ(manager->groupingLevel(), 0);
    counter->setValue(manager, 6);
    manager->undo();
    EXPECT_EQ(counter->value(), 5);
}

TEST(UndoManager, RegistrationCanBeDisabledAndTargetsMayGo)
{
    Ref<NSUndoManager> manager = make<NSUndoManager>();
    manager->setGroupsByEvent(false);
    Ref<Counter> counter = make<Counter>();
    manager->beginUndoGrouping();
    manager->disableUndoRegistration();
    counter->setValue(manager, 1);
    manager->enableUndoRegistration();
    manager->endUndoGrouping();
    EXPECT_FALSE(manager->canUndo());

    manager->beginUndoGrouping();
    {
        Ref<Counter> gone = make<Counter>();
        gone->setValue(manager, 4);
    }
    counter->setValue(manager, 2);
    manager->endUndoGrouping();
    manager->undo();
    EXPECT_EQ(counter->value(), 1);

    EXPECT_THROW(manager->endUndoGrouping(), ObjCException);
    EXPECT_THROW(manager->enableUndoRegistration(), ObjCException);
    manager->removeAllActions();
    EXPECT_FALSE(manager->canRedo());
}
