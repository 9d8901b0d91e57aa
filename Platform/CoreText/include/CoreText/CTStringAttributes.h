// CTStringAttributes.h: attribute names of attributed strings that the text
// system reads.
#pragma once

class NSString;

// The run's CTFont.
extern NSString* const kCTFontAttributeName;
