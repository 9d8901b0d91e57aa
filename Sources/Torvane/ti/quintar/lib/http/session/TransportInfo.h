// TransportInfo.h: the record of connection facts a session carries.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace apache::thrift::async {
class TAsyncSocket;
}

namespace halvora::quintar {

struct TransportInfo {
    /// Round-trip time read from the socket for a current record; -1 when
    /// the platform cannot measure it.
    int64_t socketRtt = 0;
    /// Error of that reading.
    int32_t socketInfoErrno = 0;
    /// Copied into every incoming message.
    bool secure = false;
    /// Describes the connection to whoever made it; not read here.
    uint64_t connectionValue = 0;
    /// Reason part of the last TLS error code seen by the session.
    int32_t sslError = 0;
    /// Bytes written on the connection.
    uint64_t totalBytes = 0;

    // Set-up facts that travel with the record; nothing in the library reads
    // them, they are only initialised and copied.
    std::string appProtocol;
    std::string sslCipher;
    std::string sslServerName;
    int64_t setupTimeMs = 0;
    int64_t sslSetupTimeMs = 0;
    int64_t sslSetupBytesRead = 0;
    int64_t sslSetupBytesWritten = 0;
    int32_t rtx = 0;
    int32_t cwnd = 0;
    uint8_t sslVersion = 2;
    std::array<uint8_t, 72> socketInfo = filledSocketInfo();

    /// Reads the socket's current figures. They cannot be measured on this
    /// platform: stores -1 and EINVAL and reports success.
    bool initWithSocket(const apache::thrift::async::TAsyncSocket* socket);

    /// Copies the set-up fields a current record carries over from the
    /// record taken at connection time.
    void copySetupFields(const TransportInfo& setup);

private:
    static std::array<uint8_t, 72> filledSocketInfo()
    {
        std::array<uint8_t, 72> info;
        info.fill(0xff);
        return info;
    }
};

} // namespace halvora::quintar
