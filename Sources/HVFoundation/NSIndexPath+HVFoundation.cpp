#include <HVFoundation/NSIndexPath+HVFoundation.h>

Ref<NSIndexPath> initForRow(NSUInteger row, NSUInteger section)
{
    return NSIndexPath::indexPathWithIndexes({ section, row });
}
