// expect: completion arguments cross threads
// A completion's arguments cross threads, so a raw object pointer (kept
// alive by nobody on the way) is refused; a Ref is taken.
#include <HVTorvaneBridge/HVCompletion.h>

#include <Foundation/NSData.h>

void makeCompletion()
{
#ifdef FAULT
    HVCompletion<NSData*> completion(nullptr, [](NSData*) { });
#else
    HVCompletion<Ref<NSData>> completion(nullptr, [](Ref<NSData>) { });
#endif
}
