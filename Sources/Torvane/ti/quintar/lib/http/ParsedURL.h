// ParsedURL.h: splits a request URL into scheme, host, port, path, query
// and fragment.
//
// Absolute http and https URLs go through http-parser's URL parser; other
// text is read as a relative URL (origin form "/path?query#fragment" or
// authority form "host:port"). An IPv6 literal host keeps its brackets in
// `host()`; `hostNoBrackets()` drops them. Parsing never throws: a malformed
// URL gives `valid()` false.
#pragma once

#include <mossbank/HVString.h>

#include <cstdint>
#include <string>

namespace halvora::quintar {

class ParsedURL {
public:
    explicit ParsedURL(const std::string& url);

    const mossbank::hvstring& url() const { return url_; }
    const mossbank::hvstring& scheme() const { return scheme_; }
    /// The host, then ":" and the port when the URL names one.
    const mossbank::hvstring& hostAndPort() const { return hostAndPort_; }
    const mossbank::hvstring& host() const { return host_; }
    const mossbank::hvstring& hostNoBrackets() const;
    /// 0 when the URL names no port.
    uint16_t port() const { return port_; }
    const mossbank::hvstring& path() const { return path_; }
    /// Without the "?".
    const mossbank::hvstring& query() const { return query_; }
    /// Without the "#".
    const mossbank::hvstring& fragment() const { return fragment_; }
    bool valid() const { return valid_; }

private:
    void parse();
    void parseNonFully();
    bool parseAuthority();

    mossbank::hvstring url_;
    mossbank::hvstring scheme_;
    mossbank::hvstring hostAndPort_;
    mossbank::hvstring host_;
    // Computed on first request.
    mutable mossbank::hvstring hostNoBrackets_;
    mutable bool hasHostNoBrackets_ {false};
    uint16_t port_ {0};
    mossbank::hvstring path_;
    mossbank::hvstring query_;
    mossbank::hvstring fragment_;
    bool valid_ {false};
};

} // namespace halvora::quintar
