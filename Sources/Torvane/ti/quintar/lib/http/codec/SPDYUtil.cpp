#include <ti/quintar/lib/http/codec/SPDYUtil.h>

#include <cstdint>

namespace halvora {
namespace quintar {

static bool isValidNameByte(uint8_t c)
{
    if (c >= 0x80)
        return true;
    return (c >= 0x20 && c <= 0x27) || (c >= 0x2a && c <= 0x2b) || (c >= 0x2d && c <= 0x39)
        || (c >= 0x5e && c <= 0x7a) || (c >= 0x7c && c <= 0x7e);
}

bool SPDYUtil::validateHeaderName(std::string_view name)
{
    for (char c : name) {
        if (!isValidNameByte(static_cast<uint8_t>(c)))
            return false;
    }
    return true;
}

bool SPDYUtil::validateHeaderValue(std::string_view value)
{
    enum class State { Normal, AfterCR, AfterCRLF, Folding };
    State state = State::Normal;
    bool quoted = false;
    bool escape = false;
    for (char ch : value) {
        auto c = static_cast<uint8_t>(ch);
        if (state == State::Folding) {
            if (c == ' ' || c == '\t')
                continue;
            state = State::Normal;
        }
        switch (state) {
        case State::Normal:
            if (escape) {
                // The escaped byte is still checked below.
                escape = false;
            } else if (c == '"') {
                quoted = !quoted;
                continue;
            } else if (c == '\\' && quoted) {
                escape = true;
                continue;
            }
            if (c == '\r') {
                state = State::AfterCR;
                continue;
            }
            if (c < 0x20 || c == 0x7f)
                return false;
            break;
        case State::AfterCR:
            if (c != '\n')
                return false;
            state = State::AfterCRLF;
            break;
        case State::AfterCRLF:
            if (c != ' ' && c != '\t')
                return false;
            state = State::Folding;
            break;
        case State::Folding:
            break;
        }
    }
    return (state == State::Normal || state == State::Folding) && !escape;
}

} // namespace quintar
} // namespace halvora
