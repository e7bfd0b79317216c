/*
 * Keeps one patient directory per kind, each under its own mutex, and the selected patient of the
 * whole process.
 */
#include "scans/PatientDirectories.h"

#include "scans/DicomDirectory.h"

PatientDirectories::PatientDirectories() {
    for (Slot& slot : slots_)
        slot.directory = std::make_shared<DicomDirectory>();
}

PatientDirectories::~PatientDirectories() = default;

std::shared_ptr<DicomDirectory> PatientDirectories::Get(DirectoryKind kind) const {
    const Slot& slot = slots_[static_cast<size_t>(kind)];
    // The returned pointer keeps the directory alive even if Replace swaps it out right
    // afterwards.
    std::lock_guard lock(slot.mutex);
    return slot.directory;
}

std::shared_ptr<DicomDirectory> PatientDirectories::Replace(DirectoryKind kind,
                                                            std::shared_ptr<DicomDirectory> directory) {
    Slot& slot = slots_[static_cast<size_t>(kind)];
    std::lock_guard lock(slot.mutex);
    // The old directory leaves through the return value, so if this was its last owner it is
    // destroyed after the mutex is released.
    slot.directory.swap(directory);
    return directory;
}

namespace {

std::mutex selectedMutex;
// Weak, so selecting a patient does not keep it alive; GetSelectedPatient turns empty once it is
// gone.
std::weak_ptr<ImportDicomPatient> selectedPatient;

} // namespace

void SetSelectedPatient(const std::shared_ptr<ImportDicomPatient>& patient) {
    std::weak_ptr<ImportDicomPatient> previous;
    std::lock_guard lock(selectedMutex);
    previous.swap(selectedPatient);
    selectedPatient = patient;
}

std::shared_ptr<ImportDicomPatient> GetSelectedPatient() {
    std::lock_guard lock(selectedMutex);
    return selectedPatient.lock();
}
