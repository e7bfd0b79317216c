/*
 * Receives DICOM objects over the network and stores each as one file in a scratch folder. Start
 * empties that folder and launches a listener thread, whose loop in RunServer gives each admitted
 * association its own thread: AcceptAssociation negotiates, ProcessCommands reads requests, and
 * HandleEchoSCP or HandleStoreSCP answers them. A stored object passes through StoreCallback,
 * which names it, saves it and calls FileStored before the response goes out. The thread list, its
 * ended flags and the listener state share threadsMutex_ and threadsChanged_, while stopRequested_
 * is polled about once a second by idle loops. The object must be owned by a shared_ptr, since
 * each service thread holds one.
 */
#include "scans/dicom/storescp/StoreSCP.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/dcmtrans.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/dcmnet/dul.h>
#include <dcmtk/dcmtls/tlslayer.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Sha.h"
#include "scans/DicomCodecs.h"
#include "scans/dicom/storescp/StoreSCPLog.h"

namespace fs = std::filesystem;

namespace {

// Largest PDU in bytes that the listener offers to receive; it is passed along when an association
// request is read.
constexpr long MaximumReceivePdu = 16384;
constexpr int DropTimeoutSeconds = 180;
// Upper bound for Stop. Threads still busy after it stay in the list and finish on their own.
constexpr auto StopWait = std::chrono::seconds(5);
// The application context name DICOM defines; AcceptAssociation rejects an association that names
// a different one.
constexpr const char* DicomApplicationContext = "1.2.840.10008.3.1.1.1";

// The service's order of preference: each context gets the earliest of these that its peer
// proposed, whatever the peer's own order.
struct TransferSyntaxTable {
    // The size must agree with the count of 14 passed twice in AcceptAssociation. With fewer
    // entries than that, DCMTK would be handed null pointers.
    const char* uids[14];
};

// Explicit VR in the host's own byte order comes first and implicit VR last. A context that
// proposes implicit little endian and JPEG 2000 is therefore accepted with JPEG 2000 (index 2
// against index 13), and implicit is used only when nothing else in the table was proposed.
TransferSyntaxTable PreferredTransferSyntaxes() {
    const bool littleEndianHost = gLocalByteOrder == EBO_LittleEndian;
    return {{
        littleEndianHost ? UID_LittleEndianExplicitTransferSyntax : UID_BigEndianExplicitTransferSyntax,
        littleEndianHost ? UID_BigEndianExplicitTransferSyntax : UID_LittleEndianExplicitTransferSyntax,
        UID_JPEG2000TransferSyntax,
        UID_JPEG2000LosslessOnlyTransferSyntax,
        UID_JPEGProcess2_4TransferSyntax,
        UID_JPEGProcess1TransferSyntax,
        UID_JPEGProcess14SV1TransferSyntax,
        UID_JPEGLSLossyTransferSyntax,
        UID_JPEGLSLosslessTransferSyntax,
        UID_RLELosslessTransferSyntax,
        UID_MPEG2MainProfileAtMainLevelTransferSyntax,
        UID_MPEG2MainProfileAtHighLevelTransferSyntax,
        UID_DeflatedExplicitVRLittleEndianTransferSyntax,
        UID_LittleEndianImplicitTransferSyntax,
    }};
}

// DCMTK writes the description into the local OFString, and the return copies it into a
// std::string before that buffer goes away.
std::string Dump(const OFCondition& condition) {
    OFString text;
    return DimseCondition::dump(text, condition).c_str();
}

// Removes spaces at both ends, and no other white space. For "  ARCHIVE " the first other
// character is at 2 and the last at 8, so 8 - 2 + 1 = 7 characters are kept. Null and all-blank
// text both give an empty string.
std::string Trimmed(const char* text) {
    std::string value = text ? text : "";
    const size_t first = value.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return value.substr(first, value.find_last_not_of(' ') - first + 1);
}

// An empty folder gives the bare name, which is then relative to the current directory. A folder
// that already ends in either kind of slash gets no second one.
std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    const char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

// The name carries 64 random bits as 16 hex digits, and the buffer has one more place for the
// terminator. The generator is per thread, so association threads draw names at the same time
// without a lock.
std::string TemporaryName() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(generator()));
    return std::string(".part-") + text;
}

// True when the other path is the path itself or lies below it.
bool IsSameOrBelow(const fs::path& path, const fs::path& other) {
    // Compares whole path components, not characters: "/data/Scratch" holds "/data/Scratch/app"
    // because the first path is used up, but does not hold "/data/Scratch2", where the second
    // components differ.
    auto mismatch = std::mismatch(path.begin(), path.end(), other.begin(), other.end());
    return mismatch.first == path.end();
}

// Follows links in the part of the path that exists and accepts a missing tail. If the file system
// reports an error, the path is only tidied as text, so the caller still has something to compare.
fs::path Resolved(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : resolved;
}

// Only a folder named "Scratch" that holds neither the program folder nor the home folder is
// ever deleted: the folder comes from a setting, and a wrong one must not wipe anything else.
bool IsScratchFolder(const std::string& folder, fs::path& target) {
    if (folder.empty())
        return false;
    std::string text = folder;
    std::replace(text.begin(), text.end(), '\\', '/');
    std::error_code error;
    // Removes "." and ".." before the name is tested. "/data/Scratch/.." becomes "/data/", whose
    // last folder is "data", and is refused.
    fs::path absolute = fs::absolute(text, error).lexically_normal();
    if (error)
        return false;
    // A trailing slash leaves an empty last component; stepping to the parent turns
    // "/data/Scratch/" into "/data/Scratch" so that the name test below sees the folder.
    if (absolute.filename().empty())
        absolute = absolute.parent_path();
    if (absolute.filename() != "Scratch" || absolute == absolute.root_path())
        return false;
    // The last component itself is not resolved: a link named "Scratch" is removed as a link.
    const fs::path resolved = Resolved(absolute.parent_path()) / "Scratch";
    // Without a configured program folder the current directory takes its place, so the check is
    // not skipped merely because WorkingDirectory is empty.
    const std::string programFolder = WorkingDirectory.empty() ? fs::current_path(error).string() : WorkingDirectory;
    if (!programFolder.empty() && IsSameOrBelow(resolved, Resolved(programFolder)))
        return false;
    const char* home = std::getenv("HOME");
    if (home && *home && IsSameOrBelow(resolved, Resolved(home)))
        return false;
    // The caller gets the unresolved absolute path; the resolved one served only for the
    // comparisons.
    target = absolute;
    return true;
}

// Travels through DCMTK as the untyped pointer given to StoreCallback. It lives on
// HandleStoreSCP's stack, which is enough because the callback runs inside the DIMSE_storeProvider
// call made there.
struct StoreContext {
    std::shared_ptr<StoreSCP> service;
    DcmFileFormat* file = nullptr;
};

} // namespace

// Looks at the top level of the data set only, not inside sequences. A null data set and a missing
// element both give an empty text, so a caller cannot tell them from an empty value. Several
// values come back as one text joined by backslashes.
std::string GetDatasetString(DcmDataset* dataset, const DcmTagKey& tag) {
    OFString value;
    if (!dataset || dataset->findAndGetOFStringArray(tag, value, OFFalse).bad())
        return {};
    return value.c_str();
}

StoreSCP::StoreSCP() : StoreSCP(ReadStoreSCPSettings(WorkingDirectory)) {}

// The AE title and port are copied into members with their own locks. Nothing here changes
// settings_ afterwards, so the service threads read it without a lock.
StoreSCP::StoreSCP(const StoreSCPSettings& settings)
    : settings_(settings), aeTitle_(settings.aeTitle), port_(settings.port) {
    // DCMTK's network start ignores SIGPIPE, so a send to a closed peer fails instead of
    // ending the process; the logger is set up before any thread logs.
    StoreSCPLogger();
}

// Each service thread holds a shared_ptr to this object until its function ends. When this runs,
// the thread bodies have therefore returned, and the joins only wait for threads that are on their
// way out.
StoreSCP::~StoreSCP() {
    stopRequested_ = true;
    std::list<ServiceThread> threads;
    {
        std::lock_guard lock(threadsMutex_);
        threads.swap(threads_);
    }
    for (ServiceThread& entry : threads) {
        // The last holder may be one of the service's own threads, ending right now.
        if (entry.thread.get_id() == std::this_thread::get_id())
            entry.thread.detach();
        else if (entry.thread.joinable())
            entry.thread.join();
    }
    // An instance that was never started has received nothing, so it leaves the folder alone.
    if (started_)
        DeleteStorageDirectory();
}

// Takes effect with the next stored object, because StoreCallback reads the folder anew for each
// one. Files already in the former folder stay there, and later deletions act on the new folder
// only.
void StoreSCP::SetStorageDirectory(const std::string& folder) {
    ScopedLock lock(folderLock_);
    storageDirectory_ = folder;
}

// Returns a copy made under the lock, so the caller can keep using it while another thread sets a
// different folder.
std::string StoreSCP::GetStorageDirectory() {
    ScopedLock lock(folderLock_);
    return storageDirectory_;
}

std::string StoreSCP::GetAETitle() {
    ScopedLock lock(aeTitleLock_);
    return aeTitle_;
}

// Read once, when the listener opens its network; a listener that is already running keeps its
// port.
int32_t StoreSCP::GetPort() {
    ScopedLock lock(portLock_);
    return port_;
}

std::string StoreSCP::GetExtension() {
    ScopedLock lock(extensionLock_);
    return extension_;
}

// Read once by RunServer before it starts to listen, so each association of one run is handled the
// same way.
bool StoreSCP::GetUseTLS() {
    ScopedLock lock(tlsLock_);
    return useTLS_;
}

// False means either that the folder failed the scratch check, as an empty setting does, or that
// the deletion itself failed. Start treats both as a reason not to run.
bool StoreSCP::DeleteStorageDirectory() {
    const std::string folder = GetStorageDirectory();
    fs::path target;
    if (!IsScratchFolder(folder, target)) {
        Log("Refusing to delete '" + folder + "': not a scratch folder");
        return false;
    }
    if (DeleteDirectoryTree(target.string()) != 0) {
        Log("Cannot delete '" + folder + "'");
        return false;
    }
    return true;
}

// Works once per object: started_ is not reset here, so a second call returns at once, even after
// a failed start. The process-wide DCMTK settings are made before the listener thread exists, so
// that its first association already runs under them.
void StoreSCP::Start() {
    if (started_.exchange(true))
        return;
    if (!dcmDataDict.isDictionaryLoaded())
        Log("Warning: no data dictionary loaded, check environment variable: DCMDICTPATH");
    // Before the first association: received data sets are parsed as they arrive.
    PrepareDicomParsing();
    // Turns off DCMTK's reverse name lookup of peers, which could hold up an incoming association
    // when a name server is slow. Peers are then reported by address.
    dcmDisableGethostbyaddr.set(OFTrue);
    // A peer stalled inside a PDU blocks a read, not the DIMSE wait: the socket time-outs
    // (process-wide in DCMTK) bound those reads by the same limit.
    dcmSocketReceiveTimeout.set(settings_.dimseTimeout);
    dcmSocketSendTimeout.set(settings_.dimseTimeout);
    // Whatever an earlier run left in the folder is removed before anything new arrives. On
    // failure the state becomes Ended, which releases a caller in WaitForListener at once instead
    // of letting it run into its time-out.
    if (!DeleteStorageDirectory()) {
        Log("StoreSCP not started");
        SetListenerState(ListenerState::Ended);
        return;
    }
    const std::string folder = GetStorageDirectory();
    // Creates the folder's parent: "/data/in/Scratch" is cut at its last slash to "/data/in". A
    // separator at position 0 is skipped, since the parent is then the root.
    const size_t separator = folder.find_last_of("/\\");
    if (separator != std::string::npos && separator > 0) {
        std::error_code error;
        fs::create_directories(folder.substr(0, separator), error);
    }
    // Must come before the thread is started. WaitForListener returns at once on Idle, so a caller
    // that waits right after Start would otherwise be told that there is no listener.
    SetListenerState(ListenerState::Starting);
    StartServiceThread([this] { RunServer(); });
}

// Asks the loops to end and waits a limited time for them. The calling thread is left out of the
// count, so a Stop made from one of the service's own threads, such as from a FileStored handler,
// does not wait for itself.
void StoreSCP::Stop() {
    stopRequested_ = true;
    size_t running = 0;
    {
        std::unique_lock lock(threadsMutex_);
        const auto self = std::this_thread::get_id();
        auto othersEnded = [&] {
            running = 0;
            for (const ServiceThread& entry : threads_) {
                if (!entry.ended && entry.thread.get_id() != self)
                    ++running;
            }
            return running == 0;
        };
        // The predicate recounts on each wake-up and once more when the time is up, so running
        // holds the latest count when the wait returns.
        threadsChanged_.wait_for(lock, StopWait, othersEnded);
    }
    if (running > 0)
        Log("StoreSCP: " + std::to_string(running) + " service threads still running");
    // Called after the lock above is released, because it takes the same mutex, which cannot be
    // locked twice by one thread.
    JoinEndedThreads();
}

bool StoreSCP::IsListening() const {
    std::lock_guard lock(threadsMutex_);
    return listenerState_ == ListenerState::Listening;
}

// Waits only while the state is Starting; Idle, Listening and Ended return at once. False covers a
// time-out, a failed start and a service that was not started alike.
bool StoreSCP::WaitForListener(int32_t timeoutMs) {
    std::unique_lock lock(threadsMutex_);
    threadsChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return listenerState_ == ListenerState::Listening || listenerState_ == ListenerState::Ended ||
               listenerState_ == ListenerState::Idle;
    });
    return listenerState_ == ListenerState::Listening;
}

// Includes the listener's own thread, unlike liveAssociations_. Threads that have ended but are
// not yet joined are left out.
int32_t StoreSCP::ServiceThreadCount() {
    std::lock_guard lock(threadsMutex_);
    int32_t count = 0;
    for (const ServiceThread& entry : threads_) {
        if (!entry.ended)
            ++count;
    }
    return count;
}

// Notifies after releasing the mutex, so that a woken waiter can take it straight away. The state
// must change under the mutex, or a waiter could test the old value and then miss the
// notification.
void StoreSCP::SetListenerState(ListenerState state) {
    {
        std::lock_guard lock(threadsMutex_);
        listenerState_ = state;
    }
    threadsChanged_.notify_all();
}

void StoreSCP::StartServiceThread(std::function<void()> body) {
    // Captured by the thread to keep the service alive while its body uses a plain this pointer.
    // It throws if no shared_ptr owns the object.
    std::shared_ptr<StoreSCP> self = shared_from_this();
    // Held until the new thread has been stored in its entry. The thread needs the same mutex to
    // mark itself ended, so JoinEndedThreads cannot find an entry that is ended but has no thread
    // yet.
    std::lock_guard lock(threadsMutex_);
    threads_.emplace_back();
    // The thread keeps this iterator to its own entry. It stays valid while other entries come and
    // go, and also across splice and swap, which is a property of std::list that a vector would
    // not give.
    auto entry = std::prev(threads_.end());
    entry->thread = std::thread([self, entry, body = std::move(body)] {
        // An exception that left a std::thread's function would end the whole process, so it stops
        // here and is logged.
        try {
            body();
        } catch (const std::exception& error) {
            Log(std::string("StoreSCP thread failed: ") + error.what());
        } catch (...) {
            Log("StoreSCP thread failed: unknown exception");
        }
        {
            std::lock_guard endLock(self->threadsMutex_);
            entry->ended = true;
        }
        self->threadsChanged_.notify_all();
    });
}

// Moves the ended entries out under the lock and joins them after releasing it, so other threads
// are not held up meanwhile. A service thread may call this itself: its own entry is not marked
// ended while its body runs, so it never joins itself.
void StoreSCP::JoinEndedThreads() {
    std::list<ServiceThread> ended;
    {
        std::lock_guard lock(threadsMutex_);
        for (auto it = threads_.begin(); it != threads_.end();) {
            // Taken before the splice, which moves the node into the other list; stepping on from
            // it afterwards would walk that list instead.
            auto next = std::next(it);
            if (it->ended)
                ended.splice(ended.end(), threads_, it);
            it = next;
        }
    }
    for (ServiceThread& entry : ended) {
        if (entry.thread.joinable())
            entry.thread.join();
    }
}

// Closes the connection, frees the association and sets the caller's pointer to null. A null
// association is accepted and ignored. A failed drop is only logged, so the memory is still
// released.
void StoreSCP::DropAndDestroy(T_ASC_Association*& association) {
    if (!association)
        return;
    OFLogger& logger = StoreSCPLogger();
    // The drop waits up to its time-out for the peer to go first; on a stop it closes at once.
    OFCondition condition = stopRequested_ ? ASC_dropAssociation(association)
                                           : ASC_dropSCPAssociation(association, DropTimeoutSeconds);
    if (condition.bad())
        OFLOG_FATAL(logger, Dump(condition));
    condition = ASC_destroyAssociation(&association);
    if (condition.bad())
        OFLOG_FATAL(logger, Dump(condition));
    association = nullptr;
}

// The pointer is passed by value, so the caller's copy dangles after this call and must not be
// used again.
void StoreSCP::RejectAndDrop(T_ASC_Association* association, const T_ASC_RejectParameters& reject) {
    const OFCondition condition = ASC_rejectAssociation(association, &reject);
    if (condition.bad())
        OFLOG_DEBUG(StoreSCPLogger(), Dump(condition));
    DropAndDestroy(association);
}

// The body given to StartServiceThread discards the result, so the outcome shows in the log and in
// the listener state. Each return sets Ended first, to wake those waiting on the state.
OFCondition StoreSCP::RunServer() {
    OFLogger& logger = StoreSCPLogger();
    T_ASC_Network* network = nullptr;
    OFCondition condition = ASC_initializeNetwork(NET_ACCEPTOR, GetPort(), settings_.associationTimeout, &network);
    if (condition.bad()) {
        OFLOG_ERROR(logger, "cannot create network: " << Dump(condition));
        SetListenerState(ListenerState::Ended);
        return condition;
    }
    const bool useTLS = GetUseTLS();
    std::shared_ptr<DcmTLSTransportLayer> transportLayer;
    if (useTLS) {
        transportLayer = std::make_shared<DcmTLSTransportLayer>(NET_ACCEPTOR, nullptr, OFTrue);
        condition = CreateTransportLayer(transportLayer);
        if (condition.good()) {
            // The network is given the bare pointer, so the shared_ptr in this function has to
            // outlive it.
            condition = ASC_setTransportLayer(network, transportLayer.get(), 0);
            if (condition.bad())
                OFLOG_ERROR(logger, Dump(condition));
        }
        if (condition.bad()) {
            ASC_dropNetwork(&network);
            SetListenerState(ListenerState::Ended);
            return condition;
        }
    }
    SetListenerState(ListenerState::Listening);

    // Waits in one-second slices so a stop request is seen; an empty slice logs nothing.
    while (!stopRequested_) {
        T_ASC_Association* association = nullptr;
        condition = ASC_receiveAssociation(network, &association, MaximumReceivePdu, nullptr, nullptr,
                                           useTLS ? OFTrue : OFFalse, DUL_NOBLOCK, 1);
        if (condition == DUL_NOASSOCIATIONREQUEST) {
            // An empty slice may still have allocated an association structure, which has to be
            // freed on each round or it would pile up while the service is idle.
            DropAndDestroy(association);
            // Keeps an idle slice from becoming the result when a stop ends the loop right after
            // it.
            condition = EC_Normal;
            continue;
        }
        if (condition.bad()) {
            OFLOG_ERROR(logger, "Receiving Association failed: " << Dump(condition));
            // Does not use DropAndDestroy because the results matter here: a failed request alone
            // lets the loop go on, but a connection that cannot be cleaned up ends the listener.
            OFCondition cleanup = ASC_dropSCPAssociation(association, DropTimeoutSeconds);
            if (cleanup.bad())
                OFLOG_FATAL(logger, Dump(cleanup));
            OFCondition destroyed = ASC_destroyAssociation(&association);
            if (destroyed.bad()) {
                OFLOG_FATAL(logger, Dump(destroyed));
                cleanup = destroyed;
            }
            if (cleanup.bad()) {
                condition = cleanup;
                break;
            }
            continue;
        }
        // Reaps the threads of finished associations before another is added, so the list does not
        // grow with each association served.
        JoinEndedThreads();
        // With a limit of 10, a request that finds 9 live associations is admitted as the tenth,
        // and the next one is refused. The refusal is marked transient, which tells the peer that
        // a later attempt may succeed.
        if (liveAssociations_ >= settings_.maxAssociations) {
            OFLOG_INFO(logger, "Association Rejected: Too Many Associations");
            const T_ASC_RejectParameters reject = {ASC_RESULT_REJECTEDTRANSIENT,
                                                   ASC_SOURCE_SERVICEPROVIDER_PRESENTATION_RELATED,
                                                   ASC_REASON_SP_PRES_LOCALLIMITEXCEEDED};
            RejectAndDrop(association, reject);
            continue;
        }
        // Counted here rather than in the new thread, so the next request is already checked
        // against it even if that thread has not run yet.
        ++liveAssociations_;
        // From here on the association belongs to the new thread, which also destroys it; the
        // listener does not touch it again.
        StartServiceThread([this, association] {
            AcceptAssociation(association);
            --liveAssociations_;
        });
    }

    const OFCondition dropped = ASC_dropNetwork(&network);
    if (dropped.bad())
        OFLOG_ERROR(logger, Dump(dropped));
    // Released after the network that was given its bare pointer.
    transportLayer.reset();
    SetListenerState(ListenerState::Ended);
    return condition;
}

// Loads the certificate folder, key, certificate and cipher suites into the layer. A failing step
// returns an error at once, upon which RunServer drops the network and ends; it does not fall back
// to an unencrypted listener.
OFCondition StoreSCP::CreateTransportLayer(const std::shared_ptr<DcmTLSTransportLayer>& layer) {
    OFLogger& logger = StoreSCPLogger();
    // Nothing in the system names these files: TLS stays off unless they become settings.
    const std::string certificateFolder = "certs";
    const std::string dhParameterFile;
    const std::string privateKeyPassword;
    const std::string privateKeyFile;
    const std::string certificateFile;

    if (layer->addTrustedCertificateDir(certificateFolder.c_str(), DCF_Filetype_PEM).bad()) {
        OFLOG_WARN(logger, "unable to load certificates from directory '" << certificateFolder << "', ignoring");
        return EC_IllegalParameter;
    }
    if (!dhParameterFile.empty() && !layer->setTempDHParameters(dhParameterFile.c_str())) {
        OFLOG_WARN(logger, "unable to load temporary DH parameter file '" << dhParameterFile << "', ignoring");
        return EC_IllegalParameter;
    }
    // Has to come before the key file is loaded, as that is when DCMTK needs the password.
    if (!privateKeyPassword.empty())
        layer->setPrivateKeyPasswd(privateKeyPassword.c_str());
    if (layer->setPrivateKeyFile(privateKeyFile.c_str(), DCF_Filetype_PEM).bad()) {
        OFLOG_WARN(logger, "unable to load private TLS key from '" << privateKeyFile << "'");
        return EC_IllegalParameter;
    }
    if (layer->setCertificateFile(certificateFile.c_str(), DCF_Filetype_PEM).bad()) {
        OFLOG_WARN(logger, "unable to load certificate from '" << certificateFile << "'");
        return EC_IllegalParameter;
    }
    // Possible only once both files are loaded; a mismatched pair would otherwise show up later,
    // in the handshake with a peer.
    if (!layer->checkPrivateKeyMatchesCertificate()) {
        OFLOG_WARN(logger,
                   "private key '" << privateKeyFile << "' and certificate '" << certificateFile << "' do not match");
        return EC_IllegalParameter;
    }
    // The current profile in place of the old 3DES/SHA-1 list, and no certificate-less peers.
    if (layer->setTLSProfile(TSP_Profile_BCP195).bad() || layer->activateCipherSuites().bad()) {
        OFLOG_WARN(logger, "unable to set selected cipher suites");
        return EC_IllegalParameter;
    }
    layer->setCertificateVerification(DCV_requireCertificate);
    return EC_Normal;
}

namespace {

// DCMTK writes a response's PDU header and its data in separate sends; with Nagle's algorithm
// the second waits for the peer's delayed acknowledgement of the first (some 40 ms on Linux),
// and a peer that sends the next object only after the response is held up by that on every
// object. Replies go out at once instead (the bytes on the wire are the same).
struct ConnectionSocket : DcmTransportConnection {
    // The connection keeps its socket to itself and its subclasses.
    static DcmNativeSocketType Of(DcmTransportConnection& connection) {
        // Naming the member through the derived class satisfies the access check, yet the
        // resulting pointer is of the base class's member type. It can therefore be applied to a
        // connection that is not a ConnectionSocket, without a cast.
        return (connection.*(&ConnectionSocket::getSocket))();
    }
};

void SendWithoutDelay(T_ASC_Association* association) {
    DcmTransportConnection* connection =
        association ? DUL_getTransportConnection(association->DULassociation) : nullptr;
    if (!connection)
        return;
    const int on = 1;
    // The result is not checked, since a failure costs only speed and the association works
    // without the option.
    setsockopt(ConnectionSocket::Of(*connection), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

} // namespace

// Runs on the association's own thread and owns the association: each path, refused or served,
// leads to the drop at the end. The order follows the protocol: contexts are settled first, then
// the title and application context are checked, and only then is the acknowledgement sent.
OFCondition StoreSCP::AcceptAssociation(T_ASC_Association* association) {
    OFLogger& logger = StoreSCPLogger();
    SendWithoutDelay(association);
    OFString text;
    T_ASC_Parameters* params = association->params;
    OFLOG_INFO(logger, "Association Received");
    OFLOG_INFO(logger, "Association Peer: " << params->DULparams.callingPresentationAddress
                                            << ", Calling AE Title: " << params->DULparams.callingAPTitle
                                            << ", Called AE Title: " << params->DULparams.calledAPTitle);
    OFLOG_INFO(logger, "Parameters:" << OFendl << ASC_dumpParameters(text, params, ASC_ASSOC_RQ));

    const TransferSyntaxTable syntaxes = PreferredTransferSyntaxes();
    const char* verification[] = {UID_VerificationSOPClass};
    // Verification and storage classes are offered in two calls because each call takes one list
    // of SOP classes. A failure of the first skips the second and leads straight to the drop.
    OFCondition condition = ASC_acceptContextsWithPreferredTransferSyntaxes(
        params, verification, 1, const_cast<const char**>(syntaxes.uids), 14);
    if (condition.good()) {
        condition = ASC_acceptContextsWithPreferredTransferSyntaxes(params, dcmAllStorageSOPClassUIDs,
                                                                    numberOfDcmAllStorageSOPClassUIDs,
                                                                    const_cast<const char**>(syntaxes.uids), 14);
    }
    if (condition.bad()) {
        OFLOG_DEBUG(logger, Dump(condition));
    } else {
        // Contexts of other SOP classes (queries, say) are refused explicitly.
        const int contexts = ASC_countPresentationContexts(params);
        for (int i = 0; i < contexts; ++i) {
            T_ASC_PresentationContext context;
            // Contexts that the calls above have already decided keep their result; only the
            // undecided ones are refused here.
            if (ASC_getPresentationContext(params, i, &context).good() &&
                context.resultReason == ASC_P_NOTYETNEGOTIATED)
                ASC_refusePresentationContext(params, context.presentationContextID, ASC_P_ABSTRACTSYNTAXNOTSUPPORTED);
        }
        // Sets only the responding title; the two null arguments leave the calling and called
        // titles as the peer sent them.
        ASC_setAPTitles(params, nullptr, nullptr, GetAETitle().c_str());

        char contextName[BUFSIZ];
        // AE titles are padded with spaces on the wire, so an untrimmed "ARCHIVE         " would
        // not equal the configured "ARCHIVE".
        const std::string calledTitle = Trimmed(params->DULparams.calledAPTitle);
        if (settings_.requireCalledAETitle && calledTitle != GetAETitle()) {
            OFLOG_INFO(logger, "Association Rejected: Bad Called AE Title: " << calledTitle);
            // Permanent, unlike the refusal for too many associations: repeating the same request
            // would not help the peer.
            const T_ASC_RejectParameters reject = {ASC_RESULT_REJECTEDPERMANENT, ASC_SOURCE_SERVICEUSER,
                                                   ASC_REASON_SU_CALLEDAETITLENOTRECOGNIZED};
            condition = ASC_rejectAssociation(association, &reject);
            if (condition.bad())
                OFLOG_DEBUG(logger, Dump(condition));
        } else if (ASC_getApplicationContextName(params, contextName, sizeof(contextName)).bad() ||
                   std::string(contextName) != DicomApplicationContext) {
            OFLOG_INFO(logger, "Association Rejected: Bad Application Context Name: " << contextName);
            const T_ASC_RejectParameters reject = {ASC_RESULT_REJECTEDPERMANENT, ASC_SOURCE_SERVICEUSER,
                                                   ASC_REASON_SU_APPCONTEXTNAMENOTSUPPORTED};
            condition = ASC_rejectAssociation(association, &reject);
            if (condition.bad())
                OFLOG_DEBUG(logger, Dump(condition));
        } else {
            condition = ASC_acknowledgeAssociation(association);
            if (condition.bad()) {
                OFLOG_ERROR(logger, Dump(condition));
            } else {
                OFLOG_INFO(logger, "Association Acknowledged (Max Send PDV: " << association->sendPDVLength << ")");
                if (ASC_countAcceptedPresentationContexts(params) == 0)
                    OFLOG_INFO(logger, "    (but no valid presentation contexts)");
                OFLOG_INFO(logger, ASC_dumpParameters(text, params, ASC_ASSOC_AC));

                // Comes back on a release, an abort, an error, a stop or the idle limit. The last
                // two both arrive as DIMSE_NODATAAVAILABLE and so take the final branch below,
                // where the association is aborted unless a stop is under way.
                condition = ProcessCommands(association);
                if (condition == DUL_PEERREQUESTEDRELEASE) {
                    OFLOG_INFO(logger, "Association Release");
                    condition = ASC_acknowledgeRelease(association);
                } else if (condition == DUL_PEERABORTEDASSOCIATION) {
                    OFLOG_INFO(logger, "Association Aborted");
                } else {
                    OFLOG_ERROR(logger, "DIMSE failure (aborting association): " << Dump(condition));
                    // An abort waits up to the association time-out for the peer to close; on
                    // a stop the connection is closed at once by the drop below.
                    if (!stopRequested_)
                        condition = ASC_abortAssociation(association);
                }
            }
        }
    }
    DropAndDestroy(association);
    return condition;
}

// Serves requests one after another, so the next is read only when the current one has been
// answered. A peer's release or abort appears as the condition of the receive call and ends the
// loop.
OFCondition StoreSCP::ProcessCommands(T_ASC_Association* association) {
    OFLogger& logger = StoreSCPLogger();
    using Clock = std::chrono::steady_clock;
    const auto idleLimit = std::chrono::seconds(settings_.dimseTimeout);
    // Moved forward only after a command has been handled; an empty slice jumps back past that
    // line. With a limit of 30 seconds, a peer that sends nothing is given up after about 30 empty
    // slices, and the time spent on handling a command does not count.
    auto lastCommand = Clock::now();
    OFCondition condition = EC_Normal;
    // DIMSE_OUTOFRESOURCES keeps the association open only when a handler returned it. Coming from
    // the receive call it counts as an error and leaves the loop below.
    while (condition == EC_Normal || condition == DIMSE_NODATAAVAILABLE || condition == DIMSE_OUTOFRESOURCES) {
        if (stopRequested_)
            return DIMSE_NODATAAVAILABLE;
        T_DIMSE_Message message;
        T_ASC_PresentationContextID presentationId = 0;
        DcmDataset* statusDetail = nullptr;
        // One-second slices: the stop flag and the idle limit are checked between them.
        condition = DIMSE_receiveCommand(association, DIMSE_NONBLOCKING, 1, &presentationId, &message, &statusDetail);
        if (statusDetail) {
            OFLOG_DEBUG(logger, "Status Detail:" << OFendl << DcmObject::PrintHelper(*statusDetail));
            // DCMTK hands the status detail over to the caller, so it must be deleted on each
            // round.
            delete statusDetail;
        }
        if (condition == DIMSE_NODATAAVAILABLE) {
            if (Clock::now() - lastCommand >= idleLimit)
                return condition;
            continue;
        }
        if (condition.bad())
            break;
        switch (message.CommandField) {
        case DIMSE_C_ECHO_RQ:
            condition = HandleEchoSCP(association, &message, presentationId);
            break;
        case DIMSE_C_STORE_RQ:
            condition = HandleStoreSCP(association, &message, presentationId);
            // A data set that stalled past the time-out leaves the association unusable.
            if (condition == DIMSE_NODATAAVAILABLE)
                return condition;
            break;
        default: {
            // This condition ends the loop, and AcceptAssociation then aborts the association. A
            // C-FIND request, for instance, is logged as 0x0020.
            condition = DIMSE_BADCOMMANDTYPE;
            char field[8];
            std::snprintf(field, sizeof(field), "%04x", static_cast<unsigned>(message.CommandField));
            OFLOG_ERROR(logger, "Expected C-ECHO or C-STORE request but received DIMSE command 0x" << field);
            OFString text;
            OFLOG_DEBUG(logger, DIMSE_dumpMessage(text, message, DIMSE_INCOMING, nullptr, presentationId));
            break;
        }
        }
        lastCommand = Clock::now();
    }
    return condition;
}

OFCondition StoreSCP::HandleEchoSCP(T_ASC_Association* association, T_DIMSE_Message* message,
                                    T_ASC_PresentationContextID presentationId) {
    OFLogger& logger = StoreSCPLogger();
    if (logger.isEnabledFor(OFLogger::DEBUG_LOG_LEVEL)) {
        OFString text;
        OFLOG_INFO(logger, "Received Echo Request");
        OFLOG_DEBUG(logger, DIMSE_dumpMessage(text, message->msg.CEchoRQ, DIMSE_INCOMING, nullptr, presentationId));
    } else {
        OFLOG_INFO(logger, "Received Echo Request (MsgID " << message->msg.CEchoRQ.MessageID << ")");
    }
    // Answers on the presentation context the request came in on, as the peer expects. The status
    // is success in each case, since an echo has nothing that could fail but the sending.
    const OFCondition condition =
        DIMSE_sendEchoResponse(association, presentationId, &message->msg.CEchoRQ, STATUS_Success, nullptr);
    if (condition.bad())
        OFLOG_ERROR(logger, "Echo SCP Failed: " << Dump(condition));
    return condition;
}

// Receives one object into memory, lets StoreCallback save it and sends the response. The returned
// condition tells only how the exchange went: an object that StoreCallback turns down changes the
// response status, not this result, so the association carries on with the next request.
OFCondition StoreSCP::HandleStoreSCP(T_ASC_Association* association, T_DIMSE_Message* message,
                                     T_ASC_PresentationContextID presentationId) {
    OFLogger& logger = StoreSCPLogger();
    T_DIMSE_C_StoreRQ* request = &message->msg.CStoreRQ;
    if (logger.isEnabledFor(OFLogger::DEBUG_LOG_LEVEL)) {
        OFString text;
        OFLOG_INFO(logger, "Received Store Request");
        OFLOG_DEBUG(logger, DIMSE_dumpMessage(text, *request, DIMSE_INCOMING, nullptr, presentationId));
    } else {
        OFLOG_INFO(logger, "Received Store Request (MsgID "
                               << request->MessageID << ", "
                               << dcmSOPClassUIDToModality(request->AffectedSOPClassUID, "UNK") << ")");
    }
    DcmFileFormat file;
    StoreContext context;
    context.service = shared_from_this();
    context.file = &file;
    // Records the sender in the file's meta header, which is written together with the data set.
    if (association->params)
        file.getMetaInfo()->putAndInsertString(DCM_SourceApplicationEntityTitle,
                                               association->params->DULparams.callingAPTitle);
    // Points into file, so the received data set lands there and StoreCallback can save it with
    // its meta header. It belongs to file and must not be deleted separately.
    DcmDataset* dataset = file.getDataset();
    const OFCondition condition =
        DIMSE_storeProvider(association, presentationId, request, nullptr, OFTrue, &dataset, StoreCallback, &context,
                            DIMSE_NONBLOCKING, settings_.dimseTimeout);
    if (condition.bad())
        OFLOG_ERROR(logger, "Store SCP Failed: " << Dump(condition));
    return condition;
}

// DCMTK calls this repeatedly while data arrives, and only the final call does any work. The
// status left in the response is what the peer is told, so each failure sets one and returns.
void StoreSCP::StoreCallback(void* contextPointer, T_DIMSE_StoreProgress* progress, T_DIMSE_C_StoreRQ* request, char*,
                             DcmDataset** dataset, T_DIMSE_C_StoreRSP* response, DcmDataset** statusDetail) {
    if (progress->state != DIMSE_StoreEnd)
        return;
    auto* context = static_cast<StoreContext*>(contextPointer);
    StoreSCP& service = *context->service;
    OFLogger& logger = StoreSCPLogger();
    *statusDetail = nullptr;
    // If receiving has already failed, the status set by DCMTK is passed on unchanged and nothing
    // is written.
    if (!dataset || !*dataset || response->DimseStatus != STATUS_Success)
        return;

    char sopClass[128];
    char sopInstance[128];
    // The last argument tolerates UIDs padded with a space instead of the null byte DICOM
    // prescribes. The buffers have ample room, as a UID has at most 64 characters.
    if (!DU_findSOPClassAndInstanceInDataSet(*dataset, sopClass, sizeof(sopClass), sopInstance, sizeof(sopInstance),
                                             OFTrue)) {
        response->DimseStatus = STATUS_STORE_Error_CannotUnderstand;
        return;
    }
    // The command and the data set each name the object; if they disagree, it is turned down
    // before anything is written.
    if (std::string(sopClass) != request->AffectedSOPClassUID ||
        std::string(sopInstance) != request->AffectedSOPInstanceUID) {
        response->DimseStatus = STATUS_STORE_Error_DataSetDoesNotMatchSOPClass;
        return;
    }

    // Only the digest of the peer's UIDs reaches the path.
    const std::string name = GetSha256Hex(GetDatasetString(*dataset, DCM_StudyInstanceUID) +
                                          GetDatasetString(*dataset, DCM_SeriesInstanceUID) +
                                          GetDatasetString(*dataset, DCM_SOPInstanceUID)) +
                             service.GetExtension();
    // Read once for both names, so the temporary and the final file share a folder even if
    // SetStorageDirectory runs in between. A rename within one folder replaces the target in a
    // single step.
    const std::string folder = service.GetStorageDirectory();
    // The same three UIDs give the same name, so a re-sent object replaces the earlier file
    // instead of adding another.
    const std::string path = JoinPath(folder, name);
    // Written beside its final name and renamed over it only when complete, so a failed save
    // never leaves a partial file and a re-send never exposes a half-written one.
    const std::string temporary = JoinPath(folder, TemporaryName());
    // Saving in the syntax the object arrived in avoids conversion, so compressed pixel data is
    // written as it came.
    const E_TransferSyntax syntax = (*dataset)->getOriginalXfer();
    OFCondition saved = context->file->saveFile(temporary.c_str(), syntax, EET_UndefinedLength, EGL_recalcGL,
                                                EPD_noChange, 0, 0, EWM_fileformat);
    std::error_code error;
    if (saved.good()) {
        fs::rename(temporary, path, error);
        // Turns a failed rename into the same failure as a failed save, so both are cleaned up and
        // reported in one place.
        if (error)
            saved = EC_InvalidFilename;
    }
    if (saved.bad()) {
        // The outcome is ignored, because a save that failed early may have left no file to
        // remove.
        fs::remove(temporary, error);
        OFLOG_ERROR(logger, "Cannot write " << name << ": " << saved.text());
        response->DimseStatus = STATUS_STORE_Refused_OutOfResources;
        return;
    }
    // A failing slot must not unwind through DCMTK's C callback; the object is stored.
    try {
        // Called when the file is complete under its final name but before the response is sent,
        // so a slow handler delays the peer. It runs on the association's thread, and handlers for
        // different associations can run at the same time.
        service.FileStored(context->service, path);
    } catch (const std::exception& error) {
        OFLOG_ERROR(logger, "FileStored handler failed: " << error.what());
    }
}
