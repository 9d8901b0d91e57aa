// NSUndoManager.h: undo and redo stacks of grouped actions.
//
// Actions are registered with a target (held weakly: an action whose
// target has gone is skipped) and run in reverse order of registration when
// their group is undone. Actions registered while undoing go to the redo
// stack, and while redoing to the undo stack. With groupsByEvent (the
// default) the first registration outside a group opens one, which is
// closed, on the main thread, when its run loop is about to wait (the end of
// the event), and anywhere when undo is asked for. A manager belongs to one thread or queue at a
// time.
#pragma once

#include <Foundation/NSString.h>

#include <functional>
#include <memory>
#include <vector>

extern NSString* const NSUndoManagerCheckpointNotification;
extern NSString* const NSUndoManagerWillUndoChangeNotification;
extern NSString* const NSUndoManagerDidUndoChangeNotification;
extern NSString* const NSUndoManagerWillRedoChangeNotification;
extern NSString* const NSUndoManagerDidRedoChangeNotification;
extern NSString* const NSUndoManagerDidOpenUndoGroupNotification;
extern NSString* const NSUndoManagerDidCloseUndoGroupNotification;

class NSUndoManager : public NSObject {
    OBJC_CLASS(NSUndoManager, NSObject)
public:
    NSUndoManager();
    ~NSUndoManager() override;

    // registerUndoWithTarget:handler:
    void registerUndoWithTarget(NSObject* target, std::function<void(NSObject* target)> handler);
    // registerUndoWithTarget:selector:object: (a dynamic send).
    void registerUndoWithTarget(NSObject* target, SEL selector, NSObject* object);
    void removeAllActions();
    void removeAllActionsWithTarget(NSObject* target);

    void beginUndoGrouping();
    // Raises NSInternalInconsistencyException without an open group.
    void endUndoGrouping();
    NSInteger groupingLevel() const { return static_cast<NSInteger>(m_openGroups.size()); }
    bool groupsByEvent() const { return m_groupsByEvent; }
    void setGroupsByEvent(bool groupsByEvent) { m_groupsByEvent = groupsByEvent; }
    // Levels kept on each stack; 0 (the default) keeps all.
    NSUInteger levelsOfUndo() const { return m_levelsOfUndo; }
    void setLevelsOfUndo(NSUInteger levels);

    void disableUndoRegistration() { ++m_disableCount; }
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return m_disableCount == 0; }

    bool canUndo() const;
    bool canRedo() const;
    bool isUndoing() const { return m_isUndoing; }
    bool isRedoing() const { return m_isRedoing; }
    // Closes a group opened by event, then undoes the top group. Raises
    // NSInternalInconsistencyException inside a group of the caller's own.
    void undo();
    void redo();
    // Undoes the top group of the undo stack without closing groups.
    void undoNestedGroup();

    struct Group;

private:
    void closeEventGroup();
    void trim(std::vector<std::unique_ptr<Group>>& stack);
    void runGroup(std::unique_ptr<Group> group);
    void runTopGroup(std::vector<std::unique_ptr<Group>>& stack, bool& runningFlag, NSString* willName, NSString* didName);
    void registerAction(NSObject* target, std::function<void(NSObject*)> action);
    void registerActionInOpenGroup(NSObject* target, std::function<void(NSObject*)> action);

    std::vector<std::unique_ptr<Group>> m_undoStack;
    std::vector<std::unique_ptr<Group>> m_redoStack;
    std::vector<std::unique_ptr<Group>> m_openGroups;
    bool m_groupsByEvent { true };
    bool m_hasEventGroup { false };
    bool m_isUndoing { false };
    bool m_isRedoing { false };
    NSUInteger m_disableCount { 0 };
    NSUInteger m_levelsOfUndo { 0 };
};
