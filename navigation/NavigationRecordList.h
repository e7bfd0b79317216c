// A list file of one record kind (points, trajectories or tracking data): an int32 count, then
// that many binary records with nothing between or after them.
#pragma once

#include <cstdint>
#include <fstream>
#include <list>
#include <string>
#include <vector>

#include "foundation/Locks.h"
#include "foundation/Paths.h"
#include "navigation/RecordStream.h"

template <typename Record> class NavigationRecordList {
  public:
    // Under the list lock, copies the records to the end of the records to write.
    template <typename Iterator> void Append(Iterator begin, Iterator end) {
        ScopedLock lock(listLock_);
        records_.insert(records_.end(), begin, end);
    }
    template <typename Range> void Append(const Range& records) { Append(std::begin(records), std::end(records)); }

    // Writes "<path>.part" and renames it over the path; false when any of it fails.
    bool WriteToFile(const std::string& path) {
        return WriteFileReplacing(path, [this](std::ostream& stream) { return WriteToStream(stream); });
    }

    bool WriteToStream(std::ostream& stream) {
        ScopedLock lock(listLock_);
        if (records_.size() > static_cast<size_t>(INT32_MAX))
            return false;
        WriteValue(stream, static_cast<int32_t>(records_.size()));
        for (const Record& record : records_) {
            if (!record.Write(stream))
                return false;
        }
        return static_cast<bool>(stream);
    }

    // Replaces the loaded records. False, with no records loaded, when the file cannot be read,
    // its count is negative or larger than the bytes could hold, or a record does not read.
    bool ReadFromFile(const std::string& path) {
        ScopedLock lock(loadedLock_);
        loaded_.clear();
        if (path.empty())
            return false;
        std::ifstream stream(path, std::ios::binary);
        if (!stream)
            return false;
        return ReadFromStream(stream);
    }

    // As ReadFromFile, from a seekable stream.
    bool ReadFromStream(std::istream& stream) {
        ScopedLock lock(loadedLock_);
        loaded_.clear();
        RecordReader reader(stream);
        int32_t count = 0;
        if (!reader.ReadValue(count) || count < 0 || count > reader.Remaining() / Record::MinimumRecordSize)
            return false;
        // Never reserved by the stored count: it is only trusted as far as the records read.
        std::vector<Record> read;
        for (int32_t i = 0; i < count; ++i) {
            Record record;
            if (!record.ReadFrom(reader))
                return false;
            read.push_back(std::move(record));
        }
        loaded_ = std::move(read);
        return true;
    }

    std::vector<Record> GetLoaded() {
        ScopedLock lock(loadedLock_);
        return loaded_;
    }

  private:
    CriticalSection listLock_;
    std::list<Record> records_;
    CriticalSection loadedLock_;
    std::vector<Record> loaded_;
};
