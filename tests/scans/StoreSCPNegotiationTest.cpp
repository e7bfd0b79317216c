// Presentation-context negotiation of the storage service: its order of preference among the
// proposed transfer syntaxes, refused syntaxes and SOP classes, and a query peer.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcuid.h>

#include <gtest/gtest.h>

#include "ScansTestSupport.h"
#include "StorageTestSupport.h"
#include "TestScu.h"
#include "scans/dicom/storescp/StoreSCP.h"

using namespace storage_test;

namespace {

const std::string Implicit = UID_LittleEndianImplicitTransferSyntax;
const std::string BigEndian = UID_BigEndianExplicitTransferSyntax;
const std::string LittleEndian = UID_LittleEndianExplicitTransferSyntax;
const std::string CtStorage = UID_CTImageStorage;

} // namespace

// All proposals travel in one association, one context for each row and a last one for the query
// class, so the index of a context is the index of its row.
TEST(StoreSCPNegotiationTest, EachContextGetsTheServicesPreferredProposedSyntax) {
    struct Case {
        std::vector<std::string> proposed;
        std::string accepted; // empty: refused
        T_ASC_P_ResultReason result;
    };
    // In each accepted row the expected syntax is proposed last. A service that followed the
    // peer's order would take implicit VR in the first row and RLE in the second, and fail.
    const Case cases[] = {
        {{Implicit, BigEndian, LittleEndian}, LittleEndian, ASC_P_ACCEPTANCE},
        {{UID_RLELosslessTransferSyntax, UID_JPEGLSLosslessTransferSyntax},
         UID_JPEGLSLosslessTransferSyntax,
         ASC_P_ACCEPTANCE},
        {{UID_JPEGProcess1TransferSyntax, UID_JPEGProcess2_4TransferSyntax},
         UID_JPEGProcess2_4TransferSyntax,
         ASC_P_ACCEPTANCE},
        {{Implicit, UID_DeflatedExplicitVRLittleEndianTransferSyntax},
         UID_DeflatedExplicitVRLittleEndianTransferSyntax,
         ASC_P_ACCEPTANCE},
        {{UID_JPEG2000LosslessOnlyTransferSyntax, UID_JPEG2000TransferSyntax},
         UID_JPEG2000TransferSyntax,
         ASC_P_ACCEPTANCE},
        {{"1.2.840.10008.1.2.4.57"}, "", ASC_P_TRANSFERSYNTAXESNOTSUPPORTED},
    };
    ServiceRun run = StartService();
    ASSERT_TRUE(run.service);
    std::vector<Proposal> proposals;
    for (const Case& c : cases)
        proposals.push_back({CtStorage, c.proposed});
    // A query SOP class is not served.
    proposals.push_back({UID_FINDStudyRootQueryRetrieveInformationModel, {LittleEndian}});
    TestScu scu(run.port);
    ASSERT_TRUE(scu.Connect(proposals));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(scu.AcceptedSyntax(i), cases[i].accepted);
        EXPECT_EQ(scu.Result(i), cases[i].result);
    }
    // The query context was added after the rows, so its index equals their number: six rows take
    // 0 to 5 and it is 6.
    EXPECT_EQ(scu.AcceptedSyntax(std::size(cases)), "");
    // The class itself is refused here although its syntax is one the service takes, hence a
    // different reason from the row with the unsupported syntax.
    EXPECT_EQ(scu.Result(std::size(cases)), ASC_P_ABSTRACTSYNTAXNOTSUPPORTED);
    // Refused contexts do not end the association; it is released normally.
    EXPECT_TRUE(scu.Release().good());
}

TEST(StoreSCPNegotiationTest, QueryPeerIsAcknowledgedWithoutContexts) {
    scans_test::LogWatch log;
    ServiceRun run = StartService();
    ASSERT_TRUE(run.service);
    std::string output;
    // The association is accepted, but none of its contexts is, so findscu has nothing to send its
    // query on and ends with an error.
    EXPECT_NE(RunPeer(PeerCommand("findscu", run.port, {"-S", "-k", "QueryRetrieveLevel=STUDY"}), &output), 0)
        << output;
    // The log is polled because the peer may exit before the service has written the line.
    EXPECT_TRUE(WaitForText([&] { return log.NewText(); }, "    (but no valid presentation contexts)"))
        << log.NewText();
}
