// Assembled volumes stay bit-equal across changes of the assembly: each case's grid, geometry and
// voxel bytes hash to the digest its volume had when the digest was recorded.
#include <dcmtk/config/osconfig.h>

#include <cstring>
#include <gtest/gtest.h>
#include <itkImage.h>

#include "ScansTestSupport.h"
#include "foundation/Sha.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomSeries.h"
#include "tools/dicom_fixtures/FixtureSets.h"

using namespace scans_test;
namespace series_names = dicom_fixtures::series;

namespace {

// Copies the object's own bytes, so the value must be a plain type without padding, and the result
// follows the byte order of the host.
template <typename Value> void Append(std::string& bytes, const Value& value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Builds one byte string and hashes it. For each axis it holds the size, the origin, the spacing
// and a row of the direction matrix, then come the voxels in buffer order. Changing this order, or
// the width of a value, changes every recorded digest even when the volumes are the same.
std::string VolumeDigest(const FloatVolume& volume) {
    std::string bytes;
    const auto size = volume.GetLargestPossibleRegion().GetSize();
    for (unsigned i = 0; i < 3; ++i) {
        // The cast fixes the width at 8 bytes, whatever integer type ITK uses for sizes on the
        // platform.
        Append(bytes, static_cast<uint64_t>(size[i]));
        Append(bytes, volume.GetOrigin()[i]);
        Append(bytes, volume.GetSpacing()[i]);
        for (unsigned j = 0; j < 3; ++j)
            Append(bytes, volume.GetDirection()(i, j));
    }
    // The geometry part has the same length for every volume, so no separator is needed before the
    // voxels. A 64 x 64 x 8 volume adds 32768 * 4 = 131072 bytes here.
    bytes.append(reinterpret_cast<const char*>(volume.GetBufferPointer()),
                 volume.GetLargestPossibleRegion().GetNumberOfPixels() * sizeof(float));
    // The test compares the digest as text, so letter case counts: the recorded digests are in
    // upper case.
    return GetSha256Hex(bytes);
}

// The CT series of the transfer-syntax set gives the same volume in every syntax.
constexpr const char* TransferSyntaxCt = "7DBD77EF265DE6633832091667E03CE2A0565283C1C28785D1393D900A2892BC";

} // namespace

TEST(VolumeDigest, AssembledVolumesMatchTheirRecordedDigests) {
    // The transfer-syntax rows share one constant, so a decoder that alters a single voxel bit
    // fails its own row while the others still pass. A row with its own digest says only that
    // something changed, not whether it was the grid, the geometry or the voxels.
    const struct {
        std::string set;
        std::string folder;
        const char* description;
        const char* digest;
    } cases[] = {
        {"transfer-syntaxes", "original", series_names::TransferSyntaxCt, TransferSyntaxCt},
        {"transfer-syntaxes", "big-endian", series_names::TransferSyntaxCt, TransferSyntaxCt},
        {"transfer-syntaxes", "implicit", series_names::TransferSyntaxCt, TransferSyntaxCt},
        {"transfer-syntaxes", "deflated", series_names::TransferSyntaxCt, TransferSyntaxCt},
        {"transfer-syntaxes", "jpeg-lossless", series_names::TransferSyntaxCt, TransferSyntaxCt},
        {"transfer-syntaxes", "jpeg-ls", series_names::TransferSyntaxCt, TransferSyntaxCt},
        {"transfer-syntaxes", "rle", series_names::TransferSyntaxCt, TransferSyntaxCt},
        {"ct", "axial", series_names::CtAxial, "2C2042708673402A46F8D40D21314FC0A5E9ED504976F2DF61EDD075F30C2CDA"},
        {"ct", "single", series_names::CtSingle, "5FBF4E188932203FB30D53868B777785395D6490DA03D36D94E5390954563273"},
        {"ct", "oneposition", series_names::CtOnePosition,
         "126649A35FB817CDE7A5F7FE4CD411C40AB354BB7F55D6ED5D6CC20CABE47264"},
        {"mr", "sagittal", series_names::MrSagittal,
         "689784C33CD8E779F0042A6FCB27E85AF0934676D2D29FCC82F6123C245561CE"},
        {"mr", "fractional", series_names::MrFractional,
         "4C6A96CF74D22C54194E577AAFE74CBC610CC3D541BBB31B78DDECCB7B7EC4C0"},
        {"mr", "nothickness", series_names::MrNoThickness,
         "20A41AF07CF91D63060FAEE73A2156C17F9821300F97B6903684458B464A7F0E"},
        {"mr", "nogeometry", series_names::MrNoGeometry,
         "8AB1E3D11AE5EEB932748D66AE0DC0952BBF1DA3134DB15A92A1272CFAC17373"},
        {"mr", "othersize", series_names::MrOtherSize,
         "E8334692FE803D7E5288F6CF46735693AEB880EF59248454D57F6EE906175B3F"},
        {"rtdose", "dose", series_names::RtDose, "63AAC559644882D0440DF7EC1B637D11000AF75A691F8A3149086D5F4592D6B7"},
        {"rtdose", "descending", series_names::RtDoseDescending,
         "B26C184D4DA35BCBCA19E60BFD756360D9630F68D06CE99C07CA8A046D5EE60F"},
        {"rtdose", "scaling-absent", series_names::RtDoseScalingAbsent,
         "A3D25ADCF0187DD770672319504382067E90EF9F9329044A8D9E4185678CCE0C"},
    };
    for (const auto& c : cases) {
        // Several rows have the same description, so the set and folder are what identify a
        // failing case.
        SCOPED_TRACE(c.set + "/" + c.folder);
        auto directory = LoadFolder(FixtureSet(c.set) + "/" + c.folder);
        FloatVolumePointer volume = FindSeriesByDescription(*directory, c.description)->LoadImageVolume();
        // A missing volume ends the whole test because the digest dereferences it, whereas a wrong
        // digest lets the remaining cases run.
        ASSERT_TRUE(volume);
        EXPECT_EQ(VolumeDigest(*volume), c.digest);
    }
}
