/*
 * Starts a storage service for a test on a port just seen free, aims DCMTK peer programs at it and
 * inspects what was stored. StartService and StartWiredService differ in the callback that builds
 * the service; both run it through StartOnFreePort, which picks the folder and port and returns a
 * ServiceRun that stops the service when it goes. A test then passes the command from PeerCommand
 * to RunPeer and checks the scratch folder with FileNames, PartFiles and ExpectedName, or the
 * filed images with CountImages.
 */
#include "StorageTestSupport.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <thread>

#include "ScansTestSupport.h"
#include "platform/Sockets.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomPatient.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "scans/StorageService.h"
#include "scans/dicom/storescp/StoreSCP.h"
#include "tools/dicom_fixtures/RunProgram.h"

namespace fs = std::filesystem;

namespace storage_test {

StoreSCPSettings TestSettings() {
    StoreSCPSettings settings;
    settings.associationTimeout = HangTimeoutSeconds;
    settings.dimseTimeout = HangTimeoutSeconds;
    return settings;
}

StoreSCPSettings TimeoutSettings() {
    StoreSCPSettings settings;
    settings.associationTimeout = 5;
    settings.dimseTimeout = 5;
    return settings;
}

// Stops the service held so far before its pointer is replaced, because dropping the pointer alone
// does not call Stop. The moved-from run is left with a null service, so its destructor stops
// nothing.
ServiceRun& ServiceRun::operator=(ServiceRun&& other) {
    Stop();
    service = std::move(other.service);
    programFolder = std::move(other.programFolder);
    scratch = std::move(other.scratch);
    port = other.port;
    return *this;
}

// Does nothing for a run that never got a service. The pointer is kept, so a test can still query
// the stopped service, and the destructor calls Stop on it a second time.
void ServiceRun::Stop() {
    if (service)
        service->Stop();
}

uint16_t FreePort() {
    uint16_t port = 0;
    // Port 0 lets the system choose; the chosen number comes back through the reference. The
    // socket is closed at once so that the service can bind the port, which also means another
    // process may take it first.
    TcpSocket socket = ListenLoopback(0, port, 1000);
    Close(socket);
    return port;
}

namespace {

// Up to 5 free ports: the port may be taken between looking and binding.
ServiceRun
StartOnFreePort(StoreSCPSettings settings,
                const std::function<std::shared_ptr<StoreSCP>(const StoreSCPSettings&, ServiceRun&)>& start) {
    ServiceRun run;
    for (int attempt = 0; attempt < 5; ++attempt) {
        run.programFolder = scans_test::NewFolder("program");
        run.scratch = run.programFolder + "/Scratch/";
        // The settings are a private copy, so each attempt changes only the port and the callback
        // sees the new one.
        settings.port = FreePort();
        std::shared_ptr<StoreSCP> service = start(settings, run);
        // The run takes the service only once it listens, so a run with a non-null service also
        // has a valid port.
        if (service->WaitForListener(HangTimeoutMs)) {
            run.service = service;
            run.port = static_cast<uint16_t>(settings.port);
            return run;
        }
        // A service that did not get its port is stopped here, because the run does not hold it
        // and its destructor would not do so.
        StopStorageService(service);
    }
    // Marks the test as failed but does not leave it, so callers must check run.service before
    // they use it.
    ADD_FAILURE() << "no storage service listens";
    return run;
}

} // namespace

ServiceRun StartService(StoreSCPSettings settings, const std::function<void(StoreSCP&)>& beforeStart) {
    return StartOnFreePort(settings, [&](const StoreSCPSettings& chosen, ServiceRun& run) {
        auto service = std::make_shared<StoreSCP>(chosen);
        service->SetStorageDirectory(run.scratch);
        // The hook runs before Start, so its slots are in place before the first object can
        // arrive. The test for an empty hook is needed because calling an empty std::function
        // throws.
        if (beforeStart)
            beforeStart(*service);
        service->Start();
        return service;
    });
}

ServiceRun StartWiredService(PatientDirectories& directories, StoreSCPSettings settings) {
    return StartOnFreePort(settings, [&](const StoreSCPSettings& chosen, ServiceRun& run) {
        auto element = [](const char* name, const std::string& value) {
            return std::string("<") + name + " Value=\"" + value + "\" />\n";
        };
        // The file must exist before StartStorageService runs, since the settings reach it only
        // this way. Port 50123 becomes a Port element with the Value "50123", and the flag is
        // written as 1 or 0. A setting without a line here is not passed on.
        testing_support::WriteFileBytes(run.programFolder + "/StoreSCP.cfg",
                                        element("Port", std::to_string(chosen.port)) +
                                            element("AETitle", chosen.aeTitle) +
                                            element("RequireCalledAETitle", chosen.requireCalledAETitle ? "1" : "0") +
                                            element("MaxAssociations", std::to_string(chosen.maxAssociations)) +
                                            element("AssociationTimeout", std::to_string(chosen.associationTimeout)) +
                                            element("DimseTimeout", std::to_string(chosen.dimseTimeout)));
        return StartStorageService(directories, run.programFolder);
    });
}

// Counts entries without comparing UIDs, so an object filed twice shows up as one too many.
size_t CountImages(DicomDirectory& directory) {
    size_t count = 0;
    for (const auto& patient : directory.GetPatients()) {
        for (const auto& study : patient->GetStudies()) {
            for (const auto& series : study->GetSeries())
                count += series->GetImages().size();
        }
    }
    return count;
}

std::vector<std::string> PeerCommand(const std::string& program, uint16_t port, const std::vector<std::string>& options,
                                     const std::vector<std::string>& files) {
    std::vector<std::string> command = {program};
    // dcmsend names its time-out options differently from the other peers.
    const std::string limit = std::to_string(HangTimeoutSeconds);
    if (program == "dcmsend")
        command.insert(command.end(), {"--timeout", limit, "--acse-timeout", limit, "--dimse-timeout", limit});
    else
        command.insert(command.end(), {"-to", limit, "-ta", limit, "-td", limit});
    // Options go before the host and port, files after them. For storescu, port 50123, option -v
    // and a.dcm the result is: storescu -to 300 -ta 300 -td 300 -v, the loopback address, 50123,
    // a.dcm.
    command.insert(command.end(), options.begin(), options.end());
    command.insert(command.end(), {"127.0.0.1", std::to_string(port)});
    command.insert(command.end(), files.begin(), files.end());
    return command;
}

int RunPeer(const std::vector<std::string>& command, std::string* output) {
    return dicom_fixtures::RunProgram(command, output);
}

std::vector<std::string> FileNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> PartFiles(const std::string& folder) {
    std::vector<std::string> parts;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        // Searching backwards from position 0 can match only at the start: ".part-1" gives 0,
        // while "x.part-1" gives npos.
        if (entry.path().filename().string().rfind(".part-", 0) == 0)
            parts.push_back(entry.path().filename().string());
    }
    return parts;
}

std::string OpenSslSha256Hex(const std::string& text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    static const char* hex = "0123456789ABCDEF";
    std::string result;
    for (unsigned char byte : digest) {
        // The high half of the byte comes first: 0xA7 gives index 10, "A", then index 7, "7". The
        // 32 bytes make 64 characters.
        result += hex[byte >> 4];
        result += hex[byte & 15];
    }
    return result;
}

std::string ExpectedName(const std::string& dicomFile) {
    DcmFileFormat file;
    EXPECT_TRUE(file.loadFile(dicomFile.c_str()).good()) << dicomFile;
    OFString study, series, instance;
    file.getDataset()->findAndGetOFStringArray(DCM_StudyInstanceUID, study);
    file.getDataset()->findAndGetOFStringArray(DCM_SeriesInstanceUID, series);
    file.getDataset()->findAndGetOFStringArray(DCM_SOPInstanceUID, instance);
    // The three UIDs are joined without a separator, in this order; another order would give
    // another hash. A UID that is absent adds nothing to the text.
    return OpenSslSha256Hex(std::string(study.c_str()) + series.c_str() + instance.c_str()) + ".dcm";
}

bool WaitFor(const std::function<bool()>& condition, int32_t timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the clock, so one that comes true during the last sleep still
    // counts. With 50 ms the tests fall at about 0, 20, 40 and 60 ms, and the last one decides.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool WaitForText(const std::function<std::string()>& text, const std::string& needle) {
    // The text is fetched anew on each poll, so it may grow while waiting.
    return WaitFor([&] { return text().find(needle) != std::string::npos; });
}

} // namespace storage_test
