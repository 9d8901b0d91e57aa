// NSAttributedString+HVFoundation.h: trimming attributed strings.
#pragma once

#include <ObjC/NSObject.h>

class NSAttributedString;

namespace hv {

// The string without the whitespace and newline characters at its start and
// end, attributes kept; an empty string answers itself, nil answers nil.
Ref<NSAttributedString> hv_attributedStringByTrimmingWhitespace(const NSAttributedString* string);

} // namespace hv
