// The root document's side of the storage service: its handler, which files every received
// object into the received directory, and the service's start and stop.
#pragma once

#include <memory>
#include <string>

#include "scans/PatientDirectories.h"

class StoreSCP;

// Loads the stored file whole (any transfer syntax) and files it into the received directory
// current at that moment. A file that cannot be read or has no SOP instance UID logs
// "Received file not filed: " + the file's name.
void FileReceivedObject(const std::string& path, PatientDirectories& directories);

// Creates the service with the settings of programFolder + "/StoreSCP.cfg", storing into
// programFolder + "/Scratch/", connects the handler before it starts, and starts it.
std::shared_ptr<StoreSCP> StartStorageService(PatientDirectories& directories, const std::string& programFolder);
// Shutdown: stops the service's threads and deletes its scratch folder.
void StopStorageService(const std::shared_ptr<StoreSCP>& service);
