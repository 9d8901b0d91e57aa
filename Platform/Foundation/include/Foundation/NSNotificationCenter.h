// NSNotificationCenter.h: delivers notifications to the observers that
// registered for their name and sender.
//
// A nil name or a nil object in a registration matches every name or every
// sender. Posting delivers synchronously on the posting thread, in the order
// the observers registered; a block observer with a queue gets its block run
// on that queue while the poster waits for it (at once when the poster is
// already on that queue). A post works on the observers registered when it
// began: observers added during a post see the next one, and an observer
// removed during a post gets nothing more. The center may be used from any
// thread.
#pragma once

#include <Foundation/NSNotification.h>
#include <ObjC/Lock.h>

#include <functional>
#include <memory>
#include <vector>

class NSOperationQueue;

class NSNotificationCenter : public NSObject {
    OBJC_CLASS(NSNotificationCenter, NSObject)
public:
    NSNotificationCenter();
    ~NSNotificationCenter() override;

    static NSNotificationCenter* defaultCenter();

    // Sends `selector` to the observer (through its method table, with the
    // notification as the argument). The observer is not retained: once it
    // has gone it is skipped and forgotten.
    void addObserver(NSObject* observer, SEL selector, NSString* name, NSObject* object);
    // Runs the block on the queue (nil: the posting thread). The returned
    // token is kept by the center until it is passed to removeObserver.
    Ref<NSObject> addObserverForName(NSString* name, NSObject* object, NSOperationQueue* queue, std::function<void(NSNotification*)> block);

    void postNotification(NSNotification* notification);
    void postNotificationName(NSString* name, NSObject* object);
    void postNotificationName(NSString* name, NSObject* object, NSDictionary* userInfo);

    // Every registration of the observer (or of the token).
    void removeObserver(NSObject* observer);
    // The observer's registrations that match the name and the object; nil
    // matches any.
    void removeObserver(NSObject* observer, NSString* name, NSObject* object);

private:
    struct Registration;
    void removeMatching(NSObject* observer, NSString* name, NSObject* object);

    mutable Lock m_lock;
    std::vector<std::shared_ptr<Registration>> m_registrations GUARDED_BY(m_lock);
};
