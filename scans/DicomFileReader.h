// Reads a DICOM file for the import: the one place where files of other writers become data
// sets. Files cut inside their pixel data keep their header; nothing DCMTK or the standard
// library throws leaves the reader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class DcmDataset;

// Loads the file with the given maximum read length (longer values stay in the file until
// used); with loadAll every value is read into memory, so the file is closed afterwards.
// A file that ends inside its pixel data gives its data set without the pixel data element,
// one log line saying so; any other unreadable file gives an empty pointer.
std::shared_ptr<DcmDataset> ReadDicomFile(const std::string& path, uint32_t maxReadLength, bool loadAll);
