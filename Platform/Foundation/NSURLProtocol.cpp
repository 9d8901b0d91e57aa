// NSURLProtocol.cpp: the registry of protocol classes, the loading thread
// and the request properties.
#include <Foundation/NSURLProtocol.h>

#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <ObjC/Lock.h>
#include <ObjC/Reflection.h>
#include <dispatch/semaphore.h>
#include <dispatch/thread.h>

#include <vector>

OBJC_REGISTER_CLASS(NSURLProtocol,
    .classMethods = {
        objc_class_method<&NSURLProtocol::canInitWithRequest, "canInitWithRequest:">(),
        objc_class_method<&NSURLProtocol::canonicalRequestForRequest, "canonicalRequestForRequest:">(),
        objc_class_method<&NSURLProtocol::requestIsCacheEquivalent, "requestIsCacheEquivalent:toRequest:">(),
    })

namespace {

using CanInit = bool(Class, SEL, NSObject*);
using Canonical = Ref<NSObject>(Class, SEL, NSObject*);
using CacheEquivalent = bool(Class, SEL, NSObject*, NSObject*);

Lock& registryLock()
{
    static Lock* const lock = new Lock;
    return *lock;
}

// Newest first.
std::vector<Class>& registeredClasses() REQUIRES(registryLock())
{
    static auto* const classes = new std::vector<Class>;
    return *classes;
}

CanInit* canInitFunction(Class cls)
{
    return method_getImplementationAs<CanInit>(class_getClassMethod(cls, SELECTOR(canInitWithRequest:)));
}

// The URL-loading thread: a thread with a run loop that runs forever.
CFRunLoop* loadingRunLoop()
{
    static CFRunLoop* const runLoop = [] {
        CFRunLoop* loop = nullptr;
        Ref<dispatch_semaphore_s> ready = dispatch_semaphore_create(0);
        dispatch_thread_start([&loop, ready] {
            CFRunLoop* current = CFRunLoopGetCurrent();
            current->retain();
            loop = current;
            // A source that is never signalled keeps the loop waiting when
            // no connection of a protocol is scheduled on it.
            CFRunLoopSourceContext context {};
            Ref<CFRunLoopSource> keepAlive = CFRunLoopSourceCreate(kCFAllocatorDefault, 0, &context);
            CFRunLoopAddSource(current, keepAlive.get(), kCFRunLoopDefaultMode);
            dispatch_semaphore_signal(ready);
            for (;;)
                CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1e10, false);
        });
        dispatch_semaphore_wait(ready, DISPATCH_TIME_FOREVER);
        return loop;
    }();
    return runLoop;
}

}

NSURLProtocol::NSURLProtocol() = default;
NSURLProtocol::~NSURLProtocol() = default;

void NSURLProtocol::initWithRequest(NSURLRequest* request, NSCachedURLResponse* cachedResponse, const Id<NSURLProtocolClient>& client)
{
    m_request = request ? request->copy() : nullptr;
    m_cachedResponse = cachedResponse;
    m_client = client;
}

bool NSURLProtocol::requestIsCacheEquivalent(NSURLRequest* a, NSURLRequest* b)
{
    std::string key = NSURLCache::keyForRequest(a);
    return !key.empty() && key == NSURLCache::keyForRequest(b);
}

bool NSURLProtocol::registerClass(Class protocolClass)
{
    if (!protocolClass || !protocolClass->isSubclassOfClass(classObject()) || protocolClass == classObject() || !canInitFunction(protocolClass))
        return false;
    Locker locker { registryLock() };
    std::vector<Class>& classes = registeredClasses();
    std::erase(classes, protocolClass);
    classes.insert(classes.begin(), protocolClass);
    return true;
}

void NSURLProtocol::unregisterClass(Class protocolClass)
{
    Locker locker { registryLock() };
    std::erase(registeredClasses(), protocolClass);
}

Class NSURLProtocol::protocolClassForRequest(NSURLRequest* request)
{
    if (!request)
        return nullptr;
    std::vector<Class> classes;
    {
        Locker locker { registryLock() };
        classes = registeredClasses();
    }
    // Asked outside the lock: a class's answer may look at the registry.
    for (Class cls : classes) {
        if (CanInit* canInit = canInitFunction(cls); canInit && canInit(cls, SELECTOR(canInitWithRequest:), request))
            return cls;
    }
    return nullptr;
}

Ref<NSURLRequest> NSURLProtocol::canonicalRequestForClass(Class protocolClass, NSURLRequest* request)
{
    auto* canonical = method_getImplementationAs<Canonical>(class_getClassMethod(protocolClass, SELECTOR(canonicalRequestForRequest:)));
    if (!canonical)
        return request;
    Ref<NSObject> result = canonical(protocolClass, SELECTOR(canonicalRequestForRequest:), request);
    auto* canonicalRequest = dyn_cast<NSURLRequest>(result.get());
    return canonicalRequest ? Ref<NSURLRequest>(canonicalRequest) : Ref<NSURLRequest>(request);
}

bool NSURLProtocol::requestIsCacheEquivalentForClass(Class protocolClass, NSURLRequest* a, NSURLRequest* b)
{
    auto* equivalent = method_getImplementationAs<CacheEquivalent>(class_getClassMethod(protocolClass, SELECTOR(requestIsCacheEquivalent:toRequest:)));
    return equivalent ? equivalent(protocolClass, SELECTOR(requestIsCacheEquivalent:toRequest:), a, b) : requestIsCacheEquivalent(a, b);
}

void NSURLProtocolPerformOnLoadingThread(std::function<void()> block)
{
    CFRunLoop* runLoop = loadingRunLoop();
    CFRunLoopPerformBlock(runLoop, kCFRunLoopDefaultMode, std::move(block));
    CFRunLoopWakeUp(runLoop);
}

Ref<NSObject> NSURLProtocol::propertyForKey(NSString* key, NSURLRequest* request)
{
    if (!key || !request || !request->m_properties)
        return nullptr;
    return request->m_properties->objectForKey(key);
}

void NSURLProtocol::setProperty(NSObject* value, NSString* key, NSMutableURLRequest* request)
{
    if (!key || !request)
        return;
    if (!value) {
        removePropertyForKey(key, request);
        return;
    }
    if (!request->m_properties)
        request->m_properties = NSMutableDictionary::dictionary();
    request->m_properties->setObject(value, key);
}

void NSURLProtocol::removePropertyForKey(NSString* key, NSMutableURLRequest* request)
{
    if (key && request && request->m_properties)
        request->m_properties->removeObjectForKey(key);
}
