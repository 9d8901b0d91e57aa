// expect: selector_does_not_fit_the_member_function
#include <ObjC/NSObject.h>

class CFTableView;

class CFTableDelegate {
    OBJC_PROTOCOL(CFTableDelegate)
public:
    virtual ~CFTableDelegate() = default;
    virtual void tableViewDidSelectRow(CFTableView*, int) { }
};
#ifdef FAULT
OBJC_METHOD_SELECTORS(CFTableDelegate, (tableViewDidSelectRow, "tableView:didSelectRow"))
#else
OBJC_METHOD_SELECTORS(CFTableDelegate, (tableViewDidSelectRow, "tableView:didSelectRow:"))
#endif
