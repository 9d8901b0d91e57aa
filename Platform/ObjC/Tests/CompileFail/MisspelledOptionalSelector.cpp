// expect: selector_does_not_fit_the_member_function
#include <ObjC/NSObject.h>

class UIScrollView;

class CFScrollDelegate {
    OBJC_PROTOCOL(CFScrollDelegate)
public:
    virtual ~CFScrollDelegate() = default;
    virtual void scrollViewDidScroll(UIScrollView*) { }
};
#ifdef FAULT
OBJC_METHOD_SELECTORS(CFScrollDelegate, (scrollViewDidScroll, "scrollViewDidScrol:"))
#else
OBJC_METHOD_SELECTORS(CFScrollDelegate, (scrollViewDidScroll, "scrollViewDidScroll:"))
#endif
