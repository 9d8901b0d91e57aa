#include <ti/quintar/lib/http/session/HTTPTransactionEgressSM.h>
#include <ti/quintar/lib/http/session/HTTPTransactionIngressSM.h>

#include "Tests/LoopTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <tuple>

using namespace halvora::quintar;

namespace {

using ES = HTTPTransactionEgressSM::State;
using EE = HTTPTransactionEgressSM::Event;
using IS = HTTPTransactionIngressSM::State;
using IE = HTTPTransactionIngressSM::Event;

// Every accepted egress pair; everything else must be refused.
const std::set<std::tuple<ES, EE, ES>> kEgressAccepted {
    { ES::Start, EE::sendHeaders, ES::HeadersSent },
    { ES::HeadersSent, EE::sendHeaders, ES::HeadersSent },
    { ES::HeadersSent, EE::sendBody, ES::RegularBodySent },
    { ES::HeadersSent, EE::sendChunkHeader, ES::ChunkHeaderSent },
    { ES::HeadersSent, EE::sendEOM, ES::SendingDone },
    { ES::RegularBodySent, EE::sendBody, ES::RegularBodySent },
    { ES::RegularBodySent, EE::sendEOM, ES::SendingDone },
    { ES::ChunkHeaderSent, EE::sendBody, ES::ChunkBodySent },
    { ES::ChunkBodySent, EE::sendBody, ES::ChunkBodySent },
    { ES::ChunkBodySent, EE::sendChunkTerminator, ES::ChunkTerminatorSent },
    { ES::ChunkTerminatorSent, EE::sendChunkHeader, ES::ChunkHeaderSent },
    { ES::ChunkTerminatorSent, EE::sendTrailers, ES::TrailersSent },
    { ES::ChunkTerminatorSent, EE::sendEOM, ES::SendingDone },
    { ES::TrailersSent, EE::sendEOM, ES::SendingDone },
};

const std::set<std::tuple<IS, IE, IS>> kIngressAcceptedBesidesErrors {
    { IS::Start, IE::onHeaders, IS::HeadersReceived },
    { IS::HeadersReceived, IE::onHeaders, IS::HeadersReceived },
    { IS::HeadersReceived, IE::onBody, IS::RegularBodyReceived },
    { IS::HeadersReceived, IE::onChunkHeader, IS::ChunkHeaderReceived },
    { IS::HeadersReceived, IE::onTrailers, IS::TrailersReceived },
    { IS::HeadersReceived, IE::onUpgrade, IS::UpgradeComplete },
    { IS::HeadersReceived, IE::onEOM, IS::ReceivingDone },
    { IS::RegularBodyReceived, IE::onBody, IS::RegularBodyReceived },
    { IS::RegularBodyReceived, IE::onEOM, IS::ReceivingDone },
    { IS::ChunkHeaderReceived, IE::onBody, IS::ChunkBodyReceived },
    { IS::ChunkBodyReceived, IE::onBody, IS::ChunkBodyReceived },
    { IS::ChunkBodyReceived, IE::onChunkComplete, IS::ChunkCompleted },
    { IS::ChunkCompleted, IE::onChunkHeader, IS::ChunkHeaderReceived },
    { IS::ChunkCompleted, IE::onTrailers, IS::TrailersReceived },
    { IS::ChunkCompleted, IE::onEOM, IS::ReceivingDone },
    { IS::TrailersReceived, IE::onEOM, IS::ReceivingDone },
    { IS::UpgradeComplete, IE::onBody, IS::UpgradeComplete },
    { IS::UpgradeComplete, IE::onEOM, IS::ReceivingDone },
};

template <class T>
std::string printed(T value)
{
    std::ostringstream os;
    os << value;
    return os.str();
}

} // namespace

TEST(TransactionStateMachineTest, EgressTableIsExactlyTheAcceptedPairs)
{
    int accepted = 0;
    for (uint32_t s = 0; s <= 7; ++s) {
        for (uint32_t e = 0; e <= 5; ++e) {
            ES state = static_cast<ES>(s);
            const ES before = state;
            bool ok = HTTPTransactionEgressSM::transit(state, static_cast<EE>(e));
            SCOPED_TRACE(printed(before) + " " + printed(static_cast<EE>(e)));
            bool expected = false;
            for (const auto& [from, ev, to] : kEgressAccepted) {
                if (from == before && ev == static_cast<EE>(e)) {
                    expected = true;
                    EXPECT_EQ(state, to);
                }
            }
            EXPECT_EQ(ok, expected);
            if (!ok) {
                EXPECT_EQ(state, before) << "a refused event must leave the state alone";
            }
            accepted += ok;
        }
    }
    EXPECT_EQ(accepted, 14);
}

TEST(TransactionStateMachineTest, IngressTableIsExactlyTheAcceptedPairs)
{
    int accepted = 0;
    for (uint32_t s = 0; s <= 9; ++s) {
        for (uint32_t e = 0; e <= 7; ++e) {
            IS state = static_cast<IS>(s);
            const IS before = state;
            const IE event = static_cast<IE>(e);
            bool ok = HTTPTransactionIngressSM::transit(state, event);
            SCOPED_TRACE(printed(before) + " " + printed(event));
            std::optional<IS> expected;
            if (event == IE::onError || before == IS::IngressError)
                expected = IS::IngressError;
            for (const auto& [from, ev, to] : kIngressAcceptedBesidesErrors)
                if (from == before && ev == event)
                    expected = to;
            EXPECT_EQ(ok, expected.has_value());
            EXPECT_EQ(state, expected.value_or(before));
            accepted += ok;
        }
    }
    EXPECT_EQ(accepted, 35);
}

TEST(TransactionStateMachineTest, MessageSequences)
{
    // A chunked message with trailers, then nothing more.
    ES egress = ES::Start;
    for (EE e : { EE::sendHeaders, EE::sendHeaders, EE::sendChunkHeader, EE::sendBody, EE::sendBody,
             EE::sendChunkTerminator, EE::sendChunkHeader, EE::sendBody, EE::sendChunkTerminator,
             EE::sendTrailers, EE::sendEOM })
        ASSERT_TRUE(HTTPTransactionEgressSM::transit(egress, e)) << printed(e);
    EXPECT_EQ(egress, ES::SendingDone);
    EXPECT_FALSE(HTTPTransactionEgressSM::transit(egress, EE::sendBody));

    // Trailers need chunks on egress, not on ingress.
    ES plain = ES::RegularBodySent;
    EXPECT_FALSE(HTTPTransactionEgressSM::transit(plain, EE::sendTrailers));
    ES terminated = ES::ChunkTerminatorSent;
    EXPECT_FALSE(HTTPTransactionEgressSM::transit(terminated, EE::sendBody));
    IS ingress = IS::HeadersReceived;
    EXPECT_TRUE(HTTPTransactionIngressSM::transit(ingress, IE::onTrailers));

    // An error after the end of the message, then everything stays there.
    IS done = IS::ReceivingDone;
    EXPECT_FALSE(HTTPTransactionIngressSM::transit(done, IE::onBody));
    EXPECT_TRUE(HTTPTransactionIngressSM::transit(done, IE::onError));
    for (IE e : { IE::onHeaders, IE::onBody, IE::onEOM, IE::onError }) {
        EXPECT_TRUE(HTTPTransactionIngressSM::transit(done, e));
        EXPECT_EQ(done, IS::IngressError);
    }
}

TEST(TransactionStateMachineTest, RefusalIsLoggedWithNames)
{
    torvane_test::LogCapture log;
    ES state = ES::SendingDone;
    EXPECT_FALSE(HTTPTransactionEgressSM::transit(state, EE::sendEOM));
    EXPECT_TRUE(log.contains("Invalid transition tried: SendingDone sendEOM"));
}

TEST(TransactionStateMachineTest, PrintedNames)
{
    EXPECT_EQ(printed(IS::UpgradeComplete), "UpgradeComplete");
    EXPECT_EQ(printed(IE::onChunkComplete), "onChunkComplete");
    EXPECT_EQ(printed(ES::ChunkTerminatorSent), "ChunkTerminatorSent");
    EXPECT_EQ(printed(EE::sendTrailers), "sendTrailers");
    EXPECT_EQ(printed(static_cast<IS>(10)), "");
    EXPECT_EQ(printed(static_cast<EE>(6)), "");
}
