// One CT series in every transfer syntax the import reads gives the same voxels, and assembly
// decodes each slice straight into the volume: no data set is left holding a second, decoded
// copy of its pixels.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>

#include <cstring>
#include <gtest/gtest.h>
#include <itkImage.h>

#include "ScansTestSupport.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomDataset.h"
#include "scans/ImportDicomImage.h"
#include "scans/ImportDicomSeries.h"
#include "tools/dicom_fixtures/FixtureSets.h"

using namespace scans_test;

namespace {

// Both flags stay false when the data set cannot be copied or holds no pixel data, so a false flag
// alone proves nothing. The tests therefore also expect the other flag to be true.
struct Representations {
    bool uncompressed = false;
    bool compressed = false;
};

// A copy of the data set keeps every pixel representation the original holds.
Representations RepresentationsOf(ImportDicomImage& image, E_TransferSyntax compressed) {
    Representations held;
    std::shared_ptr<DcmDataset> copy = image.GetDataset()->CopyDataset();
    DcmElement* element = nullptr;
    if (!copy || copy->findAndGetElement(DCM_PixelData, element).bad())
        return held;
    // The downcast rests on DCMTK building a DcmPixelData element for the PixelData tag of a data
    // set.
    auto* pixels = static_cast<DcmPixelData*>(element);
    DcmPixelSequence* sequence = nullptr;
    // DCMTK keeps one unencapsulated form, so naming any uncompressed syntax asks whether decoded
    // pixels are held at all. Neither this query nor the next one decodes, so the check cannot
    // create the copy it looks for.
    held.uncompressed = pixels->hasRepresentation(EXS_LittleEndianExplicit, nullptr);
    held.compressed = pixels->getEncapsulatedRepresentation(compressed, nullptr, sequence).good();
    return held;
}

} // namespace

TEST(TransferSyntaxVolume, EverySyntaxGivesTheOriginalVoxels) {
    const std::string set = FixtureSet("transfer-syntaxes");
    std::shared_ptr<DicomDirectory> originalDirectory = LoadFolder(set + "/original");
    FloatVolumePointer original =
        FindSeriesByDescription(*originalDirectory, dicom_fixtures::series::TransferSyntaxCt)->LoadImageVolume();
    ASSERT_TRUE(original);
    const size_t voxels = original->GetLargestPossibleRegion().GetNumberOfPixels();
    ASSERT_EQ(voxels, 64u * 64u * 8u);
    // The other folders are compared only with this volume, so one absolute value is needed to
    // catch an error that all of them share.
    EXPECT_EQ(original->GetPixel({{0, 0, 0}}), -1000.0f);

    for (const std::string& folder : dicom_fixtures::TransferSyntaxFolders()) {
        auto directory = LoadFolder(set + "/" + folder);
        auto series = FindSeriesByDescription(*directory, dicom_fixtures::series::TransferSyntaxCt);
        FloatVolumePointer volume = series->LoadImageVolume();
        ASSERT_TRUE(volume) << folder;
        // The region must match before the memcmp below, which reads the original's voxel count
        // from both buffers: 64 * 64 * 8 floats, or 131072 bytes.
        ASSERT_EQ(volume->GetLargestPossibleRegion(), original->GetLargestPossibleRegion()) << folder;
        EXPECT_EQ(volume->GetSpacing(), original->GetSpacing()) << folder;
        EXPECT_EQ(volume->GetOrigin(), original->GetOrigin()) << folder;
        // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 would count as different
        // here.
        EXPECT_EQ(std::memcmp(volume->GetBufferPointer(), original->GetBufferPointer(), voxels * sizeof(float)), 0)
            << folder;
    }
}

TEST(TransferSyntaxVolume, KeepsOnlyTheCompressedPixelsAfterAssembly) {
    // Each folder is paired with the syntax of its files, because the encapsulated form is looked
    // up under exactly that syntax.
    const struct {
        const char* folder;
        E_TransferSyntax syntax;
    } cases[] = {
        {"jpeg-lossless", EXS_JPEGProcess14SV1},
        {"jpeg-ls", EXS_JPEGLSLossless},
        {"rle", EXS_RLELossless},
    };
    for (const auto& c : cases) {
        auto directory = LoadFolder(FixtureSet("transfer-syntaxes") + "/" + c.folder);
        auto series = FindSeriesByDescription(*directory, dicom_fixtures::series::TransferSyntaxCt);
        auto images = series->GetImages();
        ASSERT_FALSE(images.empty());
        // This is the state before assembly. Without it, the checks after LoadImageVolume could
        // not tell pixels decoded by the assembly from pixels that were already decoded when the
        // folder was loaded.
        Representations before = RepresentationsOf(*images[0], c.syntax);
        EXPECT_TRUE(before.compressed) << c.folder;
        EXPECT_FALSE(before.uncompressed) << c.folder;

        ASSERT_TRUE(series->LoadImageVolume()) << c.folder;
        for (const auto& image : series->GetImages()) {
            Representations after = RepresentationsOf(*image, c.syntax);
            EXPECT_FALSE(after.uncompressed) << c.folder;
            EXPECT_TRUE(after.compressed) << c.folder;
        }
    }
}
