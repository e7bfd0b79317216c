// StoreSCP: the system's DICOM storage service, a service class provider for Verification
// (C-ECHO) and every storage SOP class (C-STORE) on DCMTK's network layer. Each accepted object
// is written into the storage directory as <SHA-256 of its study, series and instance UIDs>.dcm
// and announced through FileStored on the association's thread.
//
// Always held by a shared pointer: the listener and every association thread hold one, and
// FileStored passes one to its slots. Threads are owned: Stop asks them to end (each notices
// within a one-second slice) and the destructor joins them.
//
// Locks: each setting has its own lock, taken only to copy the value; threadsMutex_ guards the
// thread list and the listener state and is never held while calling out.
#pragma once

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dimse.h>

#include <atomic>
#include <boost/signals2/signal.hpp>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/Locks.h"
#include "scans/dicom/storescp/StoreSCPSettings.h"

class DcmFileFormat;
class DcmTLSTransportLayer;

class StoreSCP : public std::enable_shared_from_this<StoreSCP> {
  public:
    // Reads "StoreSCP.cfg" in the program folder.
    StoreSCP();
    explicit StoreSCP(const StoreSCPSettings& settings);
    // Stops and joins every thread, then deletes the storage directory (scratch folders only).
    ~StoreSCP();
    StoreSCP(const StoreSCP&) = delete;
    StoreSCP& operator=(const StoreSCP&) = delete;

    // Called before Start.
    void SetStorageDirectory(const std::string& folder);
    std::string GetStorageDirectory();
    std::string GetAETitle();
    int32_t GetPort();
    std::string GetExtension();
    bool GetUseTLS();
    const StoreSCPSettings& GetSettings() const { return settings_; }

    // Empties and re-makes the storage directory, then starts the listener and returns. A
    // storage directory that is not a scratch folder logs "StoreSCP not started" and nothing
    // listens. Once per service.
    void Start();
    // Asks every service thread to end and waits up to 5 s for them; logs how many still run.
    void Stop();
    bool IsListening() const;
    // Waits until the listener listens (true) or has given up (false), at most the time-out.
    bool WaitForListener(int32_t timeoutMs);
    // Listener and association threads that have not ended.
    int32_t ServiceThreadCount();

    // Deletes the storage directory when its absolute, normalised path ends in a component
    // "Scratch" and is not "/", $HOME, the program folder or an ancestor of it. Otherwise logs
    // "Refusing to delete '" + path + "': not a scratch folder" and returns false.
    bool DeleteStorageDirectory();

    // (service, full path of the written file), once per stored object, on the association
    // thread, after the file is complete under its final name.
    boost::signals2::signal<void(std::shared_ptr<StoreSCP>, std::string)> FileStored;

    OFCondition RunServer();
    OFCondition CreateTransportLayer(const std::shared_ptr<DcmTLSTransportLayer>& layer);
    OFCondition AcceptAssociation(T_ASC_Association* association);
    OFCondition ProcessCommands(T_ASC_Association* association);
    OFCondition HandleEchoSCP(T_ASC_Association* association, T_DIMSE_Message* message,
                              T_ASC_PresentationContextID presentationId);
    OFCondition HandleStoreSCP(T_ASC_Association* association, T_DIMSE_Message* message,
                               T_ASC_PresentationContextID presentationId);
    static void StoreCallback(void* context, T_DIMSE_StoreProgress* progress, T_DIMSE_C_StoreRQ* request,
                              char* fileName, DcmDataset** dataset, T_DIMSE_C_StoreRSP* response,
                              DcmDataset** statusDetail);

  private:
    enum class ListenerState { Idle, Starting, Listening, Ended };
    struct ServiceThread {
        std::thread thread;
        bool ended = false; // guarded by threadsMutex_
    };

    // Starts a thread that holds the service; its end is noted in its entry.
    void StartServiceThread(std::function<void()> body);
    // Joins the entries whose threads have ended.
    void JoinEndedThreads();
    void SetListenerState(ListenerState state);
    // Sends one rejection and cleans the association up (listener thread).
    void RejectAndDrop(T_ASC_Association* association, const T_ASC_RejectParameters& reject);
    void DropAndDestroy(T_ASC_Association*& association);

    const StoreSCPSettings settings_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> started_{false};
    std::atomic<int32_t> liveAssociations_{0};

    CriticalSection aeTitleLock_;
    std::string aeTitle_;
    CriticalSection portLock_;
    int32_t port_;
    CriticalSection extensionLock_;
    std::string extension_ = ".dcm";
    CriticalSection folderLock_;
    std::string storageDirectory_ = ".";
    CriticalSection tlsLock_;
    bool useTLS_ = false;

    mutable std::mutex threadsMutex_;
    std::condition_variable threadsChanged_;
    std::list<ServiceThread> threads_;
    ListenerState listenerState_ = ListenerState::Idle;
};

// The value of one top-level element as text (all values joined by '\'); empty when absent.
std::string GetDatasetString(DcmDataset* dataset, const DcmTagKey& tag);
