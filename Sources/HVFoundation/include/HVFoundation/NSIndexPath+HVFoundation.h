// NSIndexPath+HVFoundation.h: the platform's NSIndexPath category
// HVFoundation.
#pragma once

#include <Foundation/NSIndexPath.h>

namespace hv {

// initForRow:inSection:: a path of length 2, the section first and the row
// second.
Ref<NSIndexPath> initForRow(NSUInteger row, NSUInteger section);

} // namespace hv
