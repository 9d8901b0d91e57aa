// HVTorvaneErrors.h: the stack's failures as NSError.
//
// The stack reports a failure as an exception value (a std::exception_ptr
// handed to a response handler, or an exception thrown by a synchronous
// call); system code sees NSError. One table, in the order it is matched:
//
// | the stack's value                      | domain           | code | user info                                                            |
// |----------------------------------------|------------------|------|----------------------------------------------------------------------|
// | TTransportException (TSSLException too) | "halvora.torvane" | 200  | NSLocalizedDescriptionKey: what(); NSUnderlyingErrorKey: the POSIX error of its errno, when it has one |
// | std::system_error of the generic or system category | "halvora.torvane" | 200 | NSLocalizedDescriptionKey: what(); NSUnderlyingErrorKey: the POSIX error of its code |
// | any other std::exception (HTTPException, runtime_error, ...) | "halvora.torvane" | 200 | NSLocalizedDescriptionKey: what() |
// | anything else thrown                   | "halvora.torvane" | 200  | NSLocalizedDescriptionKey: "Unknown exception"                        |
// | no exception (a programming error, asserted) | "halvora.torvane" | 200 | NSLocalizedDescriptionKey: "Unknown exception"                  |
// | an errno value (HVPOSIXErrorFromErrno)  | NSPOSIXErrorDomain | the platform's number | NSLocalizedFailureReasonErrorKey: the system's text for the errno |
//
// Messages keep every byte (HVStringFromStdString). POSIX codes are the
// platform's numbers, which system code compares with (54 connection reset,
// 60 timed out, 61 refused); they differ from Linux's above 34 and for
// EAGAIN. An errno the platform has no number for becomes 5 (EIO), its own
// text kept as the failure reason.
#pragma once

#include <Foundation/NSString.h>

#include <exception>

class NSError;

// "halvora.torvane": every failure of a transfer over the stack.
extern NSString* const HVTorvaneErrorDomain;
// The one code of HVTorvaneErrorDomain: the transfer failed.
inline constexpr NSInteger HVTorvaneErrorTransferFailed = 200;

// Never nil. Any thread.
Ref<NSError> HVErrorFromTorvaneException(const std::exception_ptr& exception);

// An NSPOSIXErrorDomain error for a Linux errno value; nil for 0 and below.
Ref<NSError> HVPOSIXErrorFromErrno(int errnoValue);
// The platform's number for a Linux errno value (5 when it has none).
NSInteger HVPlatformPOSIXCode(int errnoValue);
