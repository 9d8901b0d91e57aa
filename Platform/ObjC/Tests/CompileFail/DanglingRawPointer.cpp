// expect: will be destroyed at the end of the full-expression
// clang only: the lifetime-bound conversion of Ref.
#include <Foundation/NSString.h>

NSUInteger nameLength()
{
#ifdef FAULT
    NSString* name = NSString::stringWithFormat("user-%d", 42);
#else
    Ref<NSString> name = NSString::stringWithFormat("user-%d", 42);
#endif
    return name->length();
}
