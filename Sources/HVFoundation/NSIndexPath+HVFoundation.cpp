#include <HVFoundation/NSIndexPath+HVFoundation.h>

namespace hv {

Ref<NSIndexPath> initForRow(NSUInteger row, NSUInteger section)
{
    return NSIndexPath::indexPathWithIndexes({ section, row });
}

} // namespace hv
