// HTTPMethod.cpp: method names.
#include <ti/quintar/lib/http/HTTPMethod.h>

#include <array>
#include <strings.h>

namespace halvora::quintar {

namespace {

constexpr size_t kMethodCount = 8;

const std::array<std::string, kMethodCount>& methodNames()
{
    static const auto* names = new std::array<std::string, kMethodCount> {
        "GET", "POST", "OPTIONS", "DELETE", "HEAD", "CONNECT", "PUT", "TRACE"};
    return *names;
}

[[maybe_unused]] const bool kNamesBuilt = (methodNames(), true);

} // namespace

boost::optional<HTTPMethod> methodFromString(const std::string& method)
{
    const auto& names = methodNames();
    for (size_t i = 0; i < kMethodCount; ++i) {
        if (method.size() == names[i].size() && strncasecmp(method.data(), names[i].data(), method.size()) == 0)
            return static_cast<HTTPMethod>(i);
    }
    return boost::none;
}

const std::string& methodToString(HTTPMethod method)
{
    return methodNames()[static_cast<size_t>(method)];
}

} // namespace halvora::quintar
