/*
 * Supplies a DICOM file and sends it to a running storage service with the storescu program.
 * WriteFirstFixtureFile makes the file, and PushWithStorescu takes the port from the same settings
 * file the service is configured with, so both ends agree without passing a port around.
 */
#include "StoragePush.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "platform/Process.h"
#include "tools/dicom_fixtures/FixtureSets.h"

std::string WriteFirstFixtureFile(const std::string& set, const std::string& folder) {
    std::string error;
    if (!dicom_fixtures::WriteFixtureSet(set, folder, &error)) {
        ADD_FAILURE() << error;
        return {};
    }
    // Subfolders are searched too, and "first" means the first one the iterator meets, whose order
    // is unspecified.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".dcm")
            return entry.path().string();
    }
    ADD_FAILURE() << "no .dcm file in " << folder;
    return {};
}

int PushWithStorescu(const std::string& programFolder, const std::string& file) {
    const std::string settings = testing_support::ReadFileBytes(programFolder + "/StoreSCP.cfg");
    // The port is the first quoted text in the file, so the Port line must come first. In <Port
    // Value="11112" /> the quotes are at 12 and 18, which gives 18 - 12 - 1 = 5 characters.
    const size_t quote = settings.find('"');
    const std::string port = settings.substr(quote + 1, settings.find('"', quote + 1) - quote - 1);
    ChildProcess peer;
    // The peer's own time-outs (connection, association, messages) are reached only by a hang.
    const std::string limit = std::to_string(testing_support::HangTimeoutSeconds);
    if (!peer.Start({"storescu", "-to", limit, "-ta", limit, "-td", limit, "-aec", "OCULENT", "127.0.0.1", port, file},
                    false))
        return -1;
    int status = -1;
    if (!peer.Wait(testing_support::HangTimeoutMs, status))
        return -1;
    return status;
}
