/*
 * Maps series and study UIDs to weak pointers, in one registry per record type, so being
 * registered keeps no record alive. Registering and unregistering change the map under the
 * registry's lock and call the count hook once that lock is free, so the hook can itself ask for
 * the counts.
 */
#include "scans/DicomRegistry.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <vector>

#include "foundation/Locks.h"

namespace {

// Every live record of a UID is kept (two directories may hold the same series); a look-up
// gives the newest one still alive.
template <typename Record> class UidRegistry {
  public:
    void Register(const std::string& uid, const std::weak_ptr<Record>& record) {
        ScopedLock lock(lock_);
        // Appending keeps the list in order of registration, oldest first, which Find relies on.
        records_[uid].push_back(record);
    }

    // Takes no record because a dying one is recognised by its expired pointer: the last shared
    // owner is gone before the destructor runs. With live records A and B under one UID, A's
    // destructor leaves B listed, and B's then removes the UID. A call for a record that is still
    // owned removes nothing of it.
    void Unregister(const std::string& uid) {
        ScopedLock lock(lock_);
        auto found = records_.find(uid);
        if (found == records_.end())
            return;
        std::vector<std::weak_ptr<Record>>& records = found->second;
        records.erase(std::remove_if(records.begin(), records.end(),
                                     [](const std::weak_ptr<Record>& record) { return record.expired(); }),
                      records.end());
        if (records.empty())
            records_.erase(found);
    }

    std::shared_ptr<Record> Find(const std::string& uid) {
        ScopedLock lock(lock_);
        auto found = records_.find(uid);
        if (found == records_.end())
            return {};
        // Walks from the newest back. A record dying on another thread may still be listed, but
        // lock() gives null for it and the search moves on.
        for (auto it = found->second.rbegin(); it != found->second.rend(); ++it) {
            if (std::shared_ptr<Record> record = it->lock())
                return record;
        }
        return {};
    }

    // Counts UIDs, not records: one series held by two directories counts once.
    size_t Count() {
        ScopedLock lock(lock_);
        return records_.size();
    }

  private:
    CriticalSection lock_;
    std::map<std::string, std::vector<std::weak_ptr<Record>>> records_;
};

std::atomic<void (*)()> recordCountHook{nullptr};

// Never destroyed: records may die during static destruction.
UidRegistry<ImportDicomSeries>& SeriesRegistry() {
    static auto* registry = new UidRegistry<ImportDicomSeries>();
    return *registry;
}

UidRegistry<ImportDicomStudy>& StudyRegistry() {
    static auto* registry = new UidRegistry<ImportDicomStudy>();
    return *registry;
}

} // namespace

void RegisterSeries(const std::string& seriesInstanceUid, const std::weak_ptr<ImportDicomSeries>& series) {
    SeriesRegistry().Register(seriesInstanceUid, series);
    RecordCountChanged();
}

void UnregisterSeries(const std::string& seriesInstanceUid) {
    SeriesRegistry().Unregister(seriesInstanceUid);
    RecordCountChanged();
}

std::shared_ptr<ImportDicomSeries> FindRegisteredSeries(const std::string& seriesInstanceUid) {
    return SeriesRegistry().Find(seriesInstanceUid);
}

size_t RegisteredSeriesCount() {
    return SeriesRegistry().Count();
}

void RegisterStudy(const std::string& studyInstanceUid, const std::weak_ptr<ImportDicomStudy>& study) {
    StudyRegistry().Register(studyInstanceUid, study);
    RecordCountChanged();
}

void UnregisterStudy(const std::string& studyInstanceUid) {
    StudyRegistry().Unregister(studyInstanceUid);
    RecordCountChanged();
}

std::shared_ptr<ImportDicomStudy> FindRegisteredStudy(const std::string& studyInstanceUid) {
    return StudyRegistry().Find(studyInstanceUid);
}

size_t RegisteredStudyCount() {
    return StudyRegistry().Count();
}

// A thread that has already loaded the old hook may still call it after this returns, so the old
// function must remain callable.
void SetRecordCountHook(void (*hook)()) {
    recordCountHook.store(hook);
}

void RecordCountChanged() {
    // Loaded once into a local, so a hook cleared between the test and the call cannot lead to a
    // call through null.
    if (void (*hook)() = recordCountHook.load())
        hook();
}
