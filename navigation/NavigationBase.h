// The abstract navigation record: every kind can name itself by a key, print a text dump and
// write and read itself as a binary record (little-endian, no header or padding).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

class RecordReader;

class NavigationBase {
  public:
    // Set at construction from the process-wide counter; copies keep it; never stored in files.
    uint32_t RecordNumber;

    virtual std::string GetKey() const = 0;
    virtual std::string ToString(uint32_t number) const = 0;
    // The stream's state after writing.
    virtual bool Write(std::ostream& stream) const = 0;
    // Writes "<path>.part" and renames it over the path once it is complete.
    virtual bool SaveToFile(const std::string& path) const;
    // False when the data ends early or holds sizes that do not fit; the record is then unchanged.
    // The stream must be seekable (a file or memory stream).
    virtual bool Read(std::istream& stream);
    virtual bool LoadFromFile(const std::string& path);
    // Reads the record from a reader that tracks the bytes left (used for embedded records).
    virtual bool ReadFrom(RecordReader& reader) = 0;

  protected:
    NavigationBase();
    NavigationBase(const NavigationBase&) = default;
    NavigationBase& operator=(const NavigationBase&) = default;
    // Records are destroyed through their own type only.
    ~NavigationBase() = default;
};

// The next record number; the first record of the process gets 1.
uint32_t TakeRecordNumber();

// The pattern with every "%x", "%y" and "%z" replaced by the values ("%hu").
std::string FormatVector3us(const std::string& pattern, uint16_t x, uint16_t y, uint16_t z);
