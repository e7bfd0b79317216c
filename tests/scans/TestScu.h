// An in-process DICOM peer on DCMTK's association and DIMSE calls, for what the command-line
// peers cannot send: chosen presentation contexts, mismatched or missing UIDs, commands other
// than C-ECHO and C-STORE, aborts and stalls halfway, and associations held open.
#pragma once

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dimse.h>

#include <cstdint>
#include <string>
#include <vector>

class DcmDataset;

struct Proposal {
    std::string abstractSyntax;
    std::vector<std::string> transferSyntaxes;
};

class TestScu {
  public:
    explicit TestScu(uint16_t port, std::string callingTitle = "TESTSCU", std::string calledTitle = "KORVANESCP");
    // Aborts an association still open.
    ~TestScu();
    TestScu(const TestScu&) = delete;
    TestScu& operator=(const TestScu&) = delete;

    // Requests an association with one context per proposal (ids 1, 3, 5, ...); true when it
    // is acknowledged.
    bool Connect(const std::vector<Proposal>& proposals,
                 const std::string& applicationContext = "1.2.840.10008.3.1.1.1");
    bool Rejected() const { return rejected_; }
    const T_ASC_RejectParameters& Reject() const { return reject_; }

    // The transfer syntax accepted for the proposal, empty when it was refused.
    std::string AcceptedSyntax(size_t proposal);
    T_ASC_P_ResultReason Result(size_t proposal);
    int AcceptedCount();

    // C-STORE on the proposal's context; the response status, or -1 when the exchange failed.
    int Store(size_t proposal, DcmDataset& dataset, const std::string& sopClass, const std::string& sopInstance);
    // Sends the data set and aborts the association once about half of it is out.
    OFCondition StoreAndAbortHalfway(size_t proposal, DcmDataset& dataset, const std::string& sopClass,
                                     const std::string& sopInstance);
    // A C-FIND request on the proposal's context; the condition of waiting for its response.
    OFCondition Find(size_t proposal, DcmDataset& identifier, const std::string& sopClass);
    // Writes the start of a P-DATA-TF PDU announcing more bytes than follow.
    bool SendPartialPdu();
    // Waits (up to the time-out) for the peer to end the association; its condition.
    OFCondition WaitForPeerEnd(int timeoutSeconds);
    OFCondition Release();
    bool IsOpen() const { return association_ != nullptr; }

  private:
    T_ASC_PresentationContextID ContextId(size_t proposal) const {
        return static_cast<T_ASC_PresentationContextID>(2 * proposal + 1);
    }
    void Close();
    bool FindContext(size_t proposal, T_ASC_PresentationContext& context);

    uint16_t port_;
    std::string callingTitle_;
    std::string calledTitle_;
    T_ASC_Network* network_ = nullptr;
    T_ASC_Association* association_ = nullptr;
    bool rejected_ = false;
    T_ASC_RejectParameters reject_{};
    DIC_US nextMessageId_ = 1;
};
