// Helpers of the storage-service tests: a started service on a free loopback port with its own
// program and scratch folders, DCMTK peers run as programs, the stored files, the file name
// expected for a data set (SHA-256 through OpenSSL), and waiting for log text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scans/dicom/storescp/StoreSCPSettings.h"

class DicomDirectory;
class PatientDirectories;
class StoreSCP;

namespace storage_test {

// The bound of every wait on a peer, a service or a thread: only a hang reaches it, however
// loaded the machine and slow the sanitizer build.
constexpr int32_t HangTimeoutSeconds = 300;
constexpr int32_t HangTimeoutMs = HangTimeoutSeconds * 1000;

// Time-outs long enough for peers on a loaded machine.
StoreSCPSettings TestSettings();
// The short time-outs of the tests that wait for them to pass.
StoreSCPSettings TimeoutSettings();

// A started service; it is stopped when the run goes.
struct ServiceRun {
    ServiceRun() = default;
    ServiceRun(ServiceRun&&) = default;
    ServiceRun& operator=(ServiceRun&& other);
    ~ServiceRun() { Stop(); }
    void Stop();

    std::shared_ptr<StoreSCP> service;
    std::string programFolder;
    std::string scratch; // programFolder + "/Scratch/"
    uint16_t port = 0;
};

// A port that was free on 127.0.0.1 a moment ago.
uint16_t FreePort();
// Creates a service on a free port storing into a new scratch folder; before it starts, the
// hook may connect slots. Retries up to 5 ports; fails the test when none listens.
ServiceRun StartService(StoreSCPSettings settings = TestSettings(),
                        const std::function<void(StoreSCP&)>& beforeStart = {});

// The root document's wiring (StartStorageService) with the settings written into a new
// program folder's "StoreSCP.cfg" and a free port; up to 5 tries.
ServiceRun StartWiredService(PatientDirectories& directories, StoreSCPSettings settings = TestSettings());
// Images of every series of every study of every patient.
size_t CountImages(DicomDirectory& directory);

// A DCMTK peer aimed at the service: program, its time-outs (HangTimeoutSeconds), its options,
// "127.0.0.1", the port, then files.
std::vector<std::string> PeerCommand(const std::string& program, uint16_t port,
                                     const std::vector<std::string>& options = {},
                                     const std::vector<std::string>& files = {});
int RunPeer(const std::vector<std::string>& command, std::string* output = nullptr);

// Names of the regular files directly in the folder, hidden ones included, sorted.
std::vector<std::string> FileNames(const std::string& folder);
// Names starting with ".part-".
std::vector<std::string> PartFiles(const std::string& folder);
// The stored name of a DICOM file: upper-case hex SHA-256 of its study, series and SOP instance
// UIDs, then ".dcm" (computed with OpenSSL).
std::string ExpectedName(const std::string& dicomFile);
std::string OpenSslSha256Hex(const std::string& text);

// Polls the condition until it holds (at most the time-out); WaitForText until the text holds
// the needle.
bool WaitFor(const std::function<bool()>& condition, int32_t timeoutMs = HangTimeoutMs);
bool WaitForText(const std::function<std::string()>& text, const std::string& needle);

} // namespace storage_test
