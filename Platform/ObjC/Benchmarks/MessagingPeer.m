/* MessagingPeer.m: the same sends in GCC's Objective-C runtime, the peer the
 * runtime benchmark measures against. A plain C interface for C++. */
#include <objc/runtime.h>
#include <objc/message.h>
#import <objc/Object.h>

/* Counted, so that a check can see the sends arrive. */
long peerTouches;

@interface PeerTarget : Object
- (void)touch:(id)argument;
@end
@implementation PeerTarget
- (void)touch:(id)argument { (void)argument; ++peerTouches; }
@end

@interface PeerSubclass : PeerTarget
@end
@implementation PeerSubclass
@end

@interface PeerLeaf : PeerSubclass
@end
@implementation PeerLeaf
@end

/* The root class Object answers no +class: classes are looked up by name. */
void* messagingPeerMakeReceiver(int inherited)
{
    return class_createInstance(objc_getClass(inherited ? "PeerLeaf" : "PeerTarget"), 0);
}

void messagingPeerSend(void* receiver, void* argument, long count)
{
    id target = (id)receiver;
    for (long i = 0; i < count; ++i)
        [target touch:(id)argument];
}

long messagingPeerRespondsToSelector(void* receiver, long count)
{
    Class cls = object_getClass((id)receiver);
    SEL selector = @selector(touch:);
    long responds = 0;
    for (long i = 0; i < count; ++i)
        responds += class_respondsToSelector(cls, selector);
    return responds;
}
