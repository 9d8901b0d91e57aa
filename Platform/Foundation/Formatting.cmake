# Formatting: time zones, calendars and date components, the date and number
# formatters, regular expressions and data detectors (over ICU); their tests.
target_sources(Foundation PRIVATE
  FormattingInternal.cpp
  NSCalendar.cpp
  NSDateComponents.cpp
  NSDateFormatter.cpp
  NSFormatter.cpp
  NSNumberFormatter.cpp
  NSTimeZone.cpp
)
trellion_tests(FormattingTests
  SOURCES
    Tests/FormattingCalendarTests.cpp
    Tests/FormattingDateFormatterTests.cpp
    Tests/FormattingNumberFormatterTests.cpp
    Tests/FormattingTimeZoneTests.cpp
  DEPS Foundation
)
