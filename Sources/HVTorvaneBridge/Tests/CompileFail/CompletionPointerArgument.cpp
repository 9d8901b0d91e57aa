// Must not compile: a completion's arguments cross threads, so a raw object
// pointer (kept alive by nobody on the way) is refused.
#include <HVTorvaneBridge/HVCompletion.h>

#include <Foundation/NSData.h>

int main()
{
    HVCompletion<NSData*> completion(nullptr, [](NSData*) { });
    return 0;
}
