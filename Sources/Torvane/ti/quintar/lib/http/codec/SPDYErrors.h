// SPDYErrors.h: the two failures thrown inside the SPDY codec and turned
// into onError events before they leave it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace halvora {
namespace quintar {

/// The connection cannot go on; `statusCode` is the GOAWAY status.
class SPDYSessionFailed : public std::exception {
public:
    explicit SPDYSessionFailed(uint32_t status)
        : statusCode(status)
    {
    }

    uint32_t statusCode;
};

/// One stream fails; the connection goes on. `isNew`: the session does not
/// know the stream yet. A `statusCode` of 100 or more is an HTTP status.
class SPDYStreamFailed : public std::exception {
public:
    SPDYStreamFailed(bool isNew, uint32_t streamID, uint32_t statusCode, const std::string& text)
        : isNew(isNew)
        , streamID(streamID)
        , statusCode(statusCode)
        , message("new=" + std::to_string(isNew ? 1 : 0) + " txnID=" + std::to_string(streamID)
              + " statusCode=" + std::to_string(statusCode) + " message=" + text)
        , text_(text)
    {
    }

    const char* what() const noexcept override { return message.c_str(); }
    /// The text given at construction, without the prefix of `message`.
    const std::string& text() const { return text_; }

    bool isNew;
    uint32_t streamID;
    uint32_t statusCode;
    std::string message;

private:
    std::string text_;
};

} // namespace quintar
} // namespace halvora
