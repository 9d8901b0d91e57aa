# Formatting: time zones, calendars and date components, the date and number
# formatters, regular expressions and data detectors (over ICU); their tests.
target_sources(Foundation PRIVATE
  FormattingInternal.cpp
  NSCalendar.cpp
  NSDataDetector.cpp
  NSDateComponents.cpp
  NSDateFormatter.cpp
  NSFormatter.cpp
  NSNumberFormatter.cpp
  NSRegularExpression.cpp
  NSTextCheckingResult.cpp
  NSTimeZone.cpp
)
trellion_tests(FormattingTests
  SOURCES
    Tests/FormattingCalendarTests.cpp
    Tests/FormattingDataDetectorTests.cpp
    Tests/FormattingDateFormatterTests.cpp
    Tests/FormattingNumberFormatterTests.cpp
    Tests/FormattingRegularExpressionTests.cpp
    Tests/FormattingTimeZoneTests.cpp
  DEPS Foundation
)
