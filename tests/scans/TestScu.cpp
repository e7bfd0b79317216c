/*
 * Plays the requesting side of a DICOM association against a server on the local machine, for
 * tests of negotiation, storing and broken connections. The constructor sets up the network and
 * Connect negotiates the proposals; the calls after that share the one association and need
 * Connect to have succeeded. A proposal is addressed by its index, which ContextId turns into the
 * same presentation context ID when proposing, looking up and sending. Release, the halfway abort
 * and a detected peer end all finish in Close, after which a new Connect is needed before further
 * requests.
 */
#include "TestScu.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmnet/dcmtrans.h>
#include <dcmtk/dcmnet/dulstruc.h>

#include <cstring>

#include "StorageTestSupport.h"

using storage_test::HangTimeoutSeconds;

TestScu::TestScu(uint16_t port, std::string callingTitle, std::string calledTitle)
    : port_(port), callingTitle_(std::move(callingTitle)), calledTitle_(std::move(calledTitle)) {
    // A requestor does not listen, hence port 0; the timeout bounds network waits.
    ASC_initializeNetwork(NET_REQUESTOR, 0, HangTimeoutSeconds, &network_);
}

// An association still open is aborted so that the peer is told, then freed. The network goes last
// because the association uses it.
TestScu::~TestScu() {
    if (association_)
        ASC_abortAssociation(association_);
    Close();
    if (network_)
        ASC_dropNetwork(&network_);
}

// Closes the transport without sending a release or an abort, so callers that owe the peer either
// send it first. A repeated call does nothing.
void TestScu::Close() {
    if (!association_)
        return;
    ASC_dropAssociation(association_);
    ASC_destroyAssociation(&association_);
    association_ = nullptr;
}

bool TestScu::Connect(const std::vector<Proposal>& proposals, const std::string& applicationContext) {
    T_ASC_Parameters* params = nullptr;
    ASC_createAssociationParameters(&params, ASC_DEFAULTMAXPDU);
    ASC_setAPTitles(params, callingTitle_.c_str(), calledTitle_.c_str(), nullptr);
    // Replaces the default name filled in with the parameters, so a test can propose an unsuitable
    // application context.
    OFStandard::strlcpy(params->DULparams.applicationContextName, applicationContext.c_str(),
                        sizeof(params->DULparams.applicationContextName));
    const std::string peer = "127.0.0.1:" + std::to_string(port_);
    ASC_setPresentationAddresses(params, "localhost", peer.c_str());
    for (size_t i = 0; i < proposals.size(); ++i) {
        // Holds borrowed pointers into the proposal's strings, which outlive the call below.
        std::vector<const char*> syntaxes;
        for (const std::string& syntax : proposals[i].transferSyntaxes)
            syntaxes.push_back(syntax.c_str());
        ASC_addPresentationContext(params, ContextId(i), proposals[i].abstractSyntax.c_str(), syntaxes.data(),
                                   static_cast<int>(syntaxes.size()));
    }
    const OFCondition condition = ASC_requestAssociation(network_, params, &association_);
    if (condition.bad()) {
        // The reject details have to be copied before the parameters are freed below.
        if (condition == DUL_ASSOCIATIONREJECTED) {
            rejected_ = true;
            ASC_getRejectParameters(params, &reject_);
        }
        // An association owns its parameters and frees them with itself. They are freed separately
        // when none was created, so exactly one branch releases them.
        if (association_) {
            ASC_destroyAssociation(&association_);
            association_ = nullptr;
        } else {
            ASC_destroyAssociationParameters(&params);
        }
        return false;
    }
    return true;
}

// Matches by ID, not by position in the list. The context is overwritten while searching and means
// something only when the result is true.
bool TestScu::FindContext(size_t proposal, T_ASC_PresentationContext& context) {
    const int count = ASC_countPresentationContexts(association_->params);
    for (int i = 0; i < count; ++i) {
        if (ASC_getPresentationContext(association_->params, i, &context).good() &&
            context.presentationContextID == ContextId(proposal))
            return true;
    }
    return false;
}

// Empty both for a refused proposal and for an index that was not proposed; Result tells them
// apart.
std::string TestScu::AcceptedSyntax(size_t proposal) {
    T_ASC_PresentationContext context;
    if (!FindContext(proposal, context) || context.resultReason != ASC_P_ACCEPTANCE)
        return {};
    return context.acceptedTransferSyntax;
}

T_ASC_P_ResultReason TestScu::Result(size_t proposal) {
    T_ASC_PresentationContext context;
    return FindContext(proposal, context) ? context.resultReason : ASC_P_NOTYETNEGOTIATED;
}

int TestScu::AcceptedCount() {
    return ASC_countAcceptedPresentationContexts(association_->params);
}

namespace {

void FillStoreRequest(T_DIMSE_C_StoreRQ& request, DIC_US messageId, const std::string& sopClass,
                      const std::string& sopInstance) {
    // Zeroing first leaves the optional fields marked as absent.
    std::memset(&request, 0, sizeof(request));
    request.MessageID = messageId;
    OFStandard::strlcpy(request.AffectedSOPClassUID, sopClass.c_str(), sizeof(request.AffectedSOPClassUID));
    OFStandard::strlcpy(request.AffectedSOPInstanceUID, sopInstance.c_str(), sizeof(request.AffectedSOPInstanceUID));
    request.DataSetType = DIMSE_DATASET_PRESENT;
    request.Priority = DIMSE_PRIORITY_MEDIUM;
}

struct AbortContext {
    T_ASC_Association* association;
    // Progress is reported repeatedly, and this lets the abort happen once.
    bool aborted = false;
};

// Runs inside the store call while data is being sent. With 1000 bytes in total it aborts at the
// first report of 500 or more; doubling the progress avoids the rounding of a halved odd total.
void AbortHalfway(void* data, T_DIMSE_StoreProgress* progress, T_DIMSE_C_StoreRQ*) {
    auto* context = static_cast<AbortContext*>(data);
    if (!context->aborted && progress->state == DIMSE_StoreProgressing &&
        progress->progressBytes * 2 >= progress->totalBytes) {
        context->aborted = true;
        ASC_abortAssociation(context->association);
    }
}

} // namespace

// Returns the peer's status, or -1 when the exchange itself failed. The status is an unsigned
// 16-bit value, so the two cannot be confused.
int TestScu::Store(size_t proposal, DcmDataset& dataset, const std::string& sopClass, const std::string& sopInstance) {
    T_DIMSE_C_StoreRQ request;
    FillStoreRequest(request, nextMessageId_++, sopClass, sopInstance);
    T_DIMSE_C_StoreRSP response;
    std::memset(&response, 0, sizeof(response));
    DcmDataset* statusDetail = nullptr;
    const OFCondition condition = DIMSE_storeUser(association_, ContextId(proposal), &request, nullptr, &dataset,
                                                  nullptr, nullptr, DIMSE_BLOCKING, 0, &response, &statusDetail);
    delete statusDetail;
    return condition.good() ? response.DimseStatus : -1;
}

OFCondition TestScu::StoreAndAbortHalfway(size_t proposal, DcmDataset& dataset, const std::string& sopClass,
                                          const std::string& sopInstance) {
    T_DIMSE_C_StoreRQ request;
    FillStoreRequest(request, nextMessageId_++, sopClass, sopInstance);
    T_DIMSE_C_StoreRSP response;
    std::memset(&response, 0, sizeof(response));
    DcmDataset* statusDetail = nullptr;
    AbortContext context{association_};
    const OFCondition condition =
        DIMSE_storeUser(association_, ContextId(proposal), &request, nullptr, &dataset, AbortHalfway, &context,
                        DIMSE_NONBLOCKING, HangTimeoutSeconds, &response, &statusDetail);
    delete statusDetail;
    Close();
    return condition;
}

// Reports whether the exchange worked, not the status the peer answered with; no callback is
// given, so matches are not passed on.
OFCondition TestScu::Find(size_t proposal, DcmDataset& identifier, const std::string& sopClass) {
    T_DIMSE_C_FindRQ request;
    std::memset(&request, 0, sizeof(request));
    request.MessageID = nextMessageId_++;
    OFStandard::strlcpy(request.AffectedSOPClassUID, sopClass.c_str(), sizeof(request.AffectedSOPClassUID));
    request.DataSetType = DIMSE_DATASET_PRESENT;
    request.Priority = DIMSE_PRIORITY_MEDIUM;
    int responses = 0;
    T_DIMSE_C_FindRSP response;
    std::memset(&response, 0, sizeof(response));
    DcmDataset* statusDetail = nullptr;
    const OFCondition condition =
        DIMSE_findUser(association_, ContextId(proposal), &request, &identifier, responses, nullptr, nullptr,
                       DIMSE_NONBLOCKING, HangTimeoutSeconds, &response, &statusDetail);
    delete statusDetail;
    return condition;
}

bool TestScu::SendPartialPdu() {
    // Goes beneath the DIMSE layer to the raw connection, because the regular calls send whole
    // PDUs. The peer is left waiting for the announced remainder.
    auto* key = reinterpret_cast<PRIVATE_ASSOCIATIONKEY*>(association_->DULassociation);
    // P-DATA-TF announcing 1000 bytes, of which only a PDV header follows.
    unsigned char bytes[] = {0x04, 0x00, 0x00, 0x00, 0x03, 0xE8, 0x00, 0x00, 0x03, 0xE4, 0x01, 0x03};
    return key->connection->write(bytes, sizeof(bytes)) == static_cast<ssize_t>(sizeof(bytes));
}

// Closes this side when the peer aborted or asked for release. Another outcome, such as a timeout,
// leaves the association open for the caller.
OFCondition TestScu::WaitForPeerEnd(int timeoutSeconds) {
    T_DIMSE_Message message;
    T_ASC_PresentationContextID presentationId = 0;
    const OFCondition condition =
        DIMSE_receiveCommand(association_, DIMSE_NONBLOCKING, timeoutSeconds, &presentationId, &message, nullptr);
    if (condition == DUL_PEERABORTEDASSOCIATION || condition == DUL_PEERREQUESTEDRELEASE)
        Close();
    return condition;
}

OFCondition TestScu::Release() {
    // The handshake needs the association, so closing follows it and happens whatever the result.
    const OFCondition condition = ASC_releaseAssociation(association_);
    Close();
    return condition;
}
