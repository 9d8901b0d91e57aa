// NSUndoManager.cpp
#include <Foundation/NSUndoManager.h>

#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSThread.h>
#include <ObjC/Runtime.h>

NSString* const NSUndoManagerCheckpointNotification = NSString::constantString("NSUndoManagerCheckpointNotification");
NSString* const NSUndoManagerWillUndoChangeNotification = NSString::constantString("NSUndoManagerWillUndoChangeNotification");
NSString* const NSUndoManagerDidUndoChangeNotification = NSString::constantString("NSUndoManagerDidUndoChangeNotification");
NSString* const NSUndoManagerWillRedoChangeNotification = NSString::constantString("NSUndoManagerWillRedoChangeNotification");
NSString* const NSUndoManagerDidRedoChangeNotification = NSString::constantString("NSUndoManagerDidRedoChangeNotification");
NSString* const NSUndoManagerDidOpenUndoGroupNotification = NSString::constantString("NSUndoManagerDidOpenUndoGroupNotification");
NSString* const NSUndoManagerDidCloseUndoGroupNotification = NSString::constantString("NSUndoManagerDidCloseUndoGroupNotification");

OBJC_REGISTER_CLASS(NSUndoManager)

struct NSUndoManager::Group {
    struct Action {
        Weak<NSObject> target;
        std::function<void(NSObject*)> run;
    };
    // In registration order; a nested group is an action that runs it.
    std::vector<Action> actions;
};

NSUndoManager::NSUndoManager() = default;
NSUndoManager::~NSUndoManager() = default;

void NSUndoManager::registerUndoWithTarget(NSObject* target, std::function<void(NSObject* target)> handler)
{
    registerAction(target, std::move(handler));
}

void NSUndoManager::registerUndoWithTarget(NSObject* target, SEL selector, NSObject* object)
{
    Ref<NSObject> argument(object);
    registerAction(target, [selector, argument](NSObject* receiver) { objc_msgSend(receiver, selector, argument.get()); });
}

void NSUndoManager::registerAction(NSObject* target, std::function<void(NSObject*)> action)
{
    if (!target)
        NSException::raise(NSInvalidArgumentException, "%s: target is nil", "-[NSUndoManager registerUndoWithTarget:handler:]");
    if (!isUndoRegistrationEnabled())
        return;
    if (m_openGroups.empty()) {
        if (!m_groupsByEvent)
            NSException::raise(NSInternalInconsistencyException, "undo: NSUndoManager %p is in invalid state, must begin a group before registering undo", static_cast<void*>(this));
        beginUndoGrouping();
        m_hasEventGroup = true;
        // On the main thread the event ends when its run loop is about to
        // wait; elsewhere (queues run no loop) when undo is asked for.
        if (!NSThread::isMainThread())
            return registerActionInOpenGroup(target, std::move(action));
        Weak<NSUndoManager> weakSelf(this);
        Ref<CFRunLoopObserver> observer = CFRunLoopObserverCreateWithHandler(nullptr, kCFRunLoopBeforeWaiting | kCFRunLoopExit, false, 0,
            [weakSelf](CFRunLoopObserverRef, CFRunLoopActivity) {
                if (Ref<NSUndoManager> manager = weakSelf.lock())
                    manager->closeEventGroup();
            });
        CFRunLoopAddObserver(CFRunLoopGetCurrent(), observer.get(), kCFRunLoopCommonModes);
    }
    registerActionInOpenGroup(target, std::move(action));
}

void NSUndoManager::registerActionInOpenGroup(NSObject* target, std::function<void(NSObject*)> action)
{
    m_openGroups.back()->actions.push_back({ Weak<NSObject>(target), std::move(action) });
}

void NSUndoManager::closeEventGroup()
{
    if (!m_hasEventGroup || m_openGroups.size() != 1)
        return;
    m_hasEventGroup = false;
    endUndoGrouping();
}

void NSUndoManager::beginUndoGrouping()
{
    m_openGroups.push_back(std::make_unique<Group>());
    NSNotificationCenter::defaultCenter()->postNotificationName(NSUndoManagerDidOpenUndoGroupNotification, this);
}

void NSUndoManager::endUndoGrouping()
{
    if (m_openGroups.empty())
        NSException::raise(NSInternalInconsistencyException, "endUndoGrouping: NSUndoManager %p is in invalid state, endUndoGrouping called with no matching begin", static_cast<void*>(this));
    std::unique_ptr<Group> group = std::move(m_openGroups.back());
    m_openGroups.pop_back();
    if (m_openGroups.empty())
        m_hasEventGroup = false;
    if (!group->actions.empty()) {
        if (!m_openGroups.empty()) {
            // A nested group runs as one action of its parent.
            auto nested = std::make_shared<std::unique_ptr<Group>>(std::move(group));
            m_openGroups.back()->actions.push_back({ Weak<NSObject>(this), [nested](NSObject* manager) {
                                                        cast<NSUndoManager>(manager)->runGroup(std::move(*nested));
                                                    } });
        } else {
            std::vector<std::unique_ptr<Group>>& stack = m_isUndoing ? m_redoStack : m_undoStack;
            if (!m_isUndoing && !m_isRedoing)
                m_redoStack.clear();
            stack.push_back(std::move(group));
            trim(stack);
        }
    }
    NSNotificationCenter::defaultCenter()->postNotificationName(NSUndoManagerDidCloseUndoGroupNotification, this);
}

void NSUndoManager::setLevelsOfUndo(NSUInteger levels)
{
    m_levelsOfUndo = levels;
    trim(m_undoStack);
    trim(m_redoStack);
}

void NSUndoManager::trim(std::vector<std::unique_ptr<Group>>& stack)
{
    if (m_levelsOfUndo && stack.size() > m_levelsOfUndo)
        stack.erase(stack.begin(), stack.begin() + static_cast<ptrdiff_t>(stack.size() - m_levelsOfUndo));
}

void NSUndoManager::enableUndoRegistration()
{
    if (!m_disableCount)
        NSException::raise(NSInternalInconsistencyException, "-[NSUndoManager enableUndoRegistration]: invalid state, enableUndoRegistration without disable");
    --m_disableCount;
}

bool NSUndoManager::canUndo() const
{
    if (!m_undoStack.empty())
        return true;
    return m_openGroups.size() == 1 && m_hasEventGroup && !m_openGroups.back()->actions.empty();
}

bool NSUndoManager::canRedo() const
{
    return !m_redoStack.empty();
}

void NSUndoManager::runGroup(std::unique_ptr<Group> group)
{
    // Actions registered while this group runs form the opposite group.
    beginUndoGrouping();
    for (auto action = group->actions.rbegin(); action != group->actions.rend(); ++action) {
        if (Ref<NSObject> target = action->target.lock())
            action->run(target.get());
    }
    endUndoGrouping();
}

void NSUndoManager::undo()
{
    if (m_openGroups.size() == 1 && m_hasEventGroup)
        closeEventGroup();
    if (!m_openGroups.empty())
        NSException::raise(NSInternalInconsistencyException, "undo: NSUndoManager %p is in invalid state, undo was called with too many nested undo groups", static_cast<void*>(this));
    undoNestedGroup();
}

void NSUndoManager::undoNestedGroup()
{
    runTopGroup(m_undoStack, m_isUndoing, NSUndoManagerWillUndoChangeNotification, NSUndoManagerDidUndoChangeNotification);
}

void NSUndoManager::redo()
{
    if (!m_openGroups.empty())
        NSException::raise(NSInternalInconsistencyException, "redo: NSUndoManager %p is in invalid state, redo was called with nested undo groups", static_cast<void*>(this));
    runTopGroup(m_redoStack, m_isRedoing, NSUndoManagerWillRedoChangeNotification, NSUndoManagerDidRedoChangeNotification);
}

void NSUndoManager::runTopGroup(std::vector<std::unique_ptr<Group>>& stack, bool& runningFlag, NSString* willName, NSString* didName)
{
    if (stack.empty())
        return;
    NSNotificationCenter::defaultCenter()->postNotificationName(willName, this);
    std::unique_ptr<Group> group = std::move(stack.back());
    stack.pop_back();
    runningFlag = true;
    try {
        runGroup(std::move(group));
    } catch (...) {
        runningFlag = false;
        throw;
    }
    runningFlag = false;
    NSNotificationCenter::defaultCenter()->postNotificationName(didName, this);
}

void NSUndoManager::removeAllActions()
{
    m_undoStack.clear();
    m_redoStack.clear();
    m_openGroups.clear();
    m_hasEventGroup = false;
}

void NSUndoManager::removeAllActionsWithTarget(NSObject* target)
{
    auto strip = [target](Group& group) {
        std::erase_if(group.actions, [target](const Group::Action& action) {
            Ref<NSObject> actionTarget = action.target.lock();
            return !actionTarget || actionTarget.get() == target;
        });
    };
    for (auto& group : m_undoStack)
        strip(*group);
    for (auto& group : m_redoStack)
        strip(*group);
    for (auto& group : m_openGroups)
        strip(*group);
}
