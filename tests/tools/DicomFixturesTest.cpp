// make_dicom_fixtures writes every set, and DCMTK's dcmdump reads every file it writes.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dctagkey.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "scans/DiffusionDictionary.h"
#include "tools/dicom_fixtures/FixtureSets.h"
#include "tools/dicom_fixtures/RunProgram.h"

namespace fs = std::filesystem;
using dicom_fixtures::RunProgram;
using testing_support::FilesBelow;

namespace {

// DCMTK's dictionaries plus the vendor entries the import adds in-process (those DCMTK lacks),
// so dcmdump resolves the private VRs of implicit-VR files the way the import does.
std::string DictionaryPath(const std::string& folder) {
    // Written into the test's temporary folder, so the extra dictionary goes away with it.
    const std::string extra = folder + "/diffusion.dic";
    std::ofstream out(extra);
    char tag[64];
    // The dictionary may be used just while the read lock is held, so the lacking entries are
    // copied and the file is written after the lock is released.
    const DcmDataDictionary& known = dcmDataDict.rdlock();
    std::vector<DiffusionDictionaryEntry> missing;
    for (const DiffusionDictionaryEntry& entry : DiffusionDictionaryEntries()) {
        if (known.findEntry(DcmTagKey(entry.group, entry.element), entry.creator) == nullptr)
            missing.push_back(entry);
    }
    dcmDataDict.rdunlock();
    for (const DiffusionDictionaryEntry& entry : missing) {
        // A private tag is listed by its creator and the low byte of its element, because the
        // block in the high byte is assigned in each file. Element 0x100C therefore becomes 0c.
        if (entry.creator)
            std::snprintf(tag, sizeof(tag), "(%04x,\"%s\",%02x)", entry.group, entry.creator, entry.element & 0xFF);
        else
            std::snprintf(tag, sizeof(tag), "(%04x,%04x)", entry.group, entry.element);
        // DCMTK's dictionary format: tag, VR, name, multiplicity and version, separated by tabs.
        out << tag << '\t' << entry.vr << '\t' << "Diffusion" << entry.group << '\t' << entry.vmMin << '\t'
            << "PrivateTag\n";
    }
    // The stream is closed as the function returns, so the file is complete before dcmdump first
    // reads it. The colon separates the paths of DCMDICTPATH.
    return std::string(DCM_DICT_DEFAULT_PATH) + ":" + extra;
}

} // namespace

TEST(DicomFixtures, WritesEverySetThatDcmdumpReads) {
    testing_support::TempFolder folder;
    // Set before the programs are started, since they inherit the environment of this process.
    const testing_support::ScopedEnvironment dictionary("DCMDICTPATH", DictionaryPath(folder.Path()).c_str());
    size_t dumped = 0;
    for (const auto& set : dicom_fixtures::FixtureSets()) {
        // Benchmark sets are large; the foreign set is hostile on purpose (its own test below).
        if (set.name.rfind("bench-", 0) == 0 || set.name == "foreign")
            continue;
        const std::string target = folder / set.name;
        ASSERT_EQ(RunProgram({MAKE_DICOM_FIXTURES, set.name, target}), 0) << set.name;
        for (const std::string& file : FilesBelow(target)) {
            std::string dump;
            ASSERT_EQ(RunProgram({"dcmdump", "-q", file}, &dump), 0) << file << "\n" << dump;
            // The SOP Instance UID lies below 2.25, the root for UIDs made from UUIDs.
            EXPECT_NE(dump.find("(0008,0018) UI [2.25."), std::string::npos) << file;
            EXPECT_EQ(dump.find(") UN "), std::string::npos) << file << "\n" << dump;
            EXPECT_EQ(dump.find(") ?? "), std::string::npos) << file << "\n" << dump;
            ++dumped;
        }
    }
    // Guards against a run in which the sets are empty or skipped and nothing is dumped.
    EXPECT_GT(dumped, 200u);

    // Key values as written, in both encodings of one diffusion variant.
    for (const char* encoding : {"explicit", "implicit"}) {
        const std::vector<std::string> files = FilesBelow(folder / ("dwi/siemens/" + std::string(encoding)));
        // The dumps of a series are joined because its files differ in their diffusion values: it
        // is enough that one of them holds each value.
        std::string dumps;
        for (const std::string& file : files) {
            std::string dump;
            RunProgram({"dcmdump", "-q", file}, &dump);
            dumps += dump;
        }
        EXPECT_NE(dumps.find("(0008,0070) LO [SIEMENS]"), std::string::npos) << encoding;
        EXPECT_NE(dumps.find("(0019,100c) IS [1000]"), std::string::npos) << encoding;
        EXPECT_NE(dumps.find("(0019,100e) FD 0.6\\0.8\\0"), std::string::npos) << encoding;
    }
    std::string dose;
    RunProgram({"dcmdump", "-q", FilesBelow(folder / "rtdose/dose").at(0)}, &dose);
    EXPECT_NE(dose.find("(3004,000e) DS [0.0001]"), std::string::npos);
    EXPECT_NE(dose.find("(0028,0008) IS [10]"), std::string::npos);
}

TEST(DicomFixtures, WritesTheForeignFilesAsOtherWritersWould) {
    testing_support::TempFolder folder;
    ASSERT_EQ(RunProgram({MAKE_DICOM_FIXTURES, "foreign", folder / "foreign"}), 0);
    // The exit status is left out of account here, since some of these files are malformed on
    // purpose; the text that dcmdump prints is what counts.
    auto dump = [&](const std::string& subfolder) {
        std::string text;
        for (const std::string& file : FilesBelow(folder / ("foreign/" + subfolder))) {
            std::string one;
            RunProgram({"dcmdump", "-q", file}, &one);
            text += one;
        }
        return text;
    };
    // Values longer than DS allows, exactly as written.
    const std::string longValues = dump("long-values");
    // DS allows 16 characters a value. These have 19, while those of cut-values end after 14
    // decimals and so have exactly 16.
    EXPECT_NE(longValues.find("\\0.93969262078590843\\0.34202014332566871]"), std::string::npos) << longValues;
    EXPECT_NE(dump("cut-values").find("\\0.93969262078590\\0.34202014332566]"), std::string::npos);
    // Standard attributes stored as UN.
    const std::string unknown = dump("unknown-types");
    for (const char* tag : {"(0020,0032) UN", "(0028,0030) UN", "(0028,1053) UN", "(3004,000c) UN", "(3004,000e) UN"})
        EXPECT_NE(unknown.find(tag), std::string::npos) << tag;
    EXPECT_NE(dump("frame-count").find("(0028,0008) IS [10]"), std::string::npos);
    // 65535 is the largest value that US can hold.
    EXPECT_NE(dump("sizes/single").find("(0028,0010) US 65535"), std::string::npos);
    const std::string unreadable = dump("unreadable");
    EXPECT_NE(unreadable.find("(0028,0030) DS [0,5\\0,5]"), std::string::npos);
    // The length is passed because the text holds a zero byte, at which a plain literal would end:
    // 19 characters before it, the zero and the bracket make 21.
    EXPECT_NE(unreadable.find(std::string("(0018,0050) DS [2.5\0]", 21)), std::string::npos);
    // One file of each cut series ends inside its pixel data.
    for (const char* cut : {"foreign/cut-middle", "foreign/cut-top"}) {
        // Counts the files that dcmdump rejects; a second one would mean that more than the
        // intended file was cut.
        size_t failing = 0;
        for (const std::string& file : FilesBelow(folder / cut))
            failing += RunProgram({"dcmdump", "-q", file}) != 0;
        EXPECT_EQ(failing, 1u) << cut;
    }
}

TEST(DicomFixtures, WritesTheSameBytesEveryTime) {
    testing_support::TempFolder folder;
    for (const char* run : {"first", "second"})
        ASSERT_EQ(RunProgram({MAKE_DICOM_FIXTURES, "ct", folder / run}), 0);
    const std::vector<std::string> first = FilesBelow(folder / "first");
    const std::vector<std::string> second = FilesBelow(folder / "second");
    // Has to hold before the loop, which uses the first list's indices on the second.
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        // Equal names at each index show that the pairs belong together before their bytes are
        // compared.
        EXPECT_EQ(fs::path(first[i]).filename(), fs::path(second[i]).filename());
        EXPECT_EQ(testing_support::ReadFileBytes(first[i]), testing_support::ReadFileBytes(second[i])) << first[i];
    }
}

TEST(DicomFixtures, RefusesUnknownSetsAndArguments) {
    testing_support::TempFolder folder;
    EXPECT_EQ(RunProgram({MAKE_DICOM_FIXTURES, "no-such-set", folder / "x"}), 1);
    EXPECT_EQ(RunProgram({MAKE_DICOM_FIXTURES}), 2);
    std::string list;
    EXPECT_EQ(RunProgram({MAKE_DICOM_FIXTURES, "--list"}, &list), 0);
    EXPECT_NE(list.find("transfer-syntaxes\n"), std::string::npos);
    EXPECT_EQ(RunProgram({"no-such-program-for-oculent"}), -1);
}
