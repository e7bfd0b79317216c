// The voxel-object cache: the extracted surface of a label object kept in one file per object,
// as binary legacy VTK poly data, zlib-compressed and AES-128-CBC enciphered with a cipher built
// from the data key "VoxelCachePassPhrase". The file is the cipher text alone.
//
// Plain block (little-endian): int32 C (compressed length), int32 L (text length), C bytes of
// one zlib stream, zero bytes up to L + 8, then zero padding to a multiple of 16.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VolumeTextureObject;

// The cache file of a voxel object's meta key: program folder + "/Images/" + key + ".eco" when
// that is one plain name without "..", else the key's upper-case SHA-256 hex + ".eco" (keys come from the
// navigation server). The folder is not created.
std::string VoxelObjectCachePath(const std::string& metaKey);
// The file length for a poly data text of this many bytes: L + 8 rounded up to 16.
int64_t VoxelObjectCacheFileSize(int64_t textLength);

// The plain block of a poly data text (and the two size lines in the program log); false, and
// no block, for an empty text or one that does not compress into its own length.
bool MakeVoxelObjectCacheBlock(const std::string& text, std::vector<unsigned char>& block);
// True when the file was written (through "<path>.part", renamed over the path). An object
// without mesh text, a text that does not compress into its own length, or a file that cannot
// be written gives false and no file.
bool WriteVoxelObjectCache(std::string path, std::shared_ptr<VolumeTextureObject> object);
// The cached mesh, cut without caps as the label surface it was extracted as; empty when the file is missing, shorter
// than 32 bytes, or does not decipher, inflate and read into a mesh with geometry (the caller then extracts again).
std::shared_ptr<VolumeTextureObject> ReadVoxelObjectCache(std::string path);
