/*
 * Checks that whatever bytes the record and list readers accept can be written and read again
 * without change. FuzzNavigationRecords takes the first byte modulo KindCount as the kind and
 * hands the rest to CheckRecord or CheckList, which read, write, read and write again, then
 * compare the two written results. SeedInput builds valid inputs to start from. Its switch, the
 * one in FuzzNavigationRecords and KindCount must keep the same numbering, or a seed is read as
 * the wrong kind.
 */
#include "NavigationRecordFuzz.h"

#include <sstream>

#include "NavigationTestData.h"
#include "navigation/NavigationRecordList.h"

namespace {

// The input itself is not compared with the rewrite, because two byte strings may hold the same
// record: an image that ends after its voxels gains an endianness byte when written. From the
// first rewrite on, the bytes must stay the same.
template <typename Record> bool CheckRecord(const std::string& bytes) {
    Record first;
    std::istringstream input(bytes);
    // Refusing the input is a correct outcome, so it counts as a pass.
    if (!first.Read(input))
        return true;
    std::ostringstream rewritten;
    if (!first.Write(rewritten))
        return false;
    Record second;
    std::istringstream again(rewritten.str());
    if (!second.Read(again))
        return false;
    std::ostringstream twice;
    return second.Write(twice) && twice.str() == rewritten.str();
}

// Does for a list file what CheckRecord does for one record. A refused file must also leave no
// loaded records behind.
template <typename Record> bool CheckList(const std::string& bytes) {
    NavigationRecordList<Record> first;
    std::istringstream input(bytes);
    if (!first.ReadFromStream(input))
        return first.GetLoaded().empty();
    // Records that were read come out through GetLoaded and records to be written go in through
    // Append, so each rewrite needs its own list.
    NavigationRecordList<Record> rewrite;
    rewrite.Append(first.GetLoaded());
    std::ostringstream rewritten;
    if (!rewrite.WriteToStream(rewritten))
        return false;
    NavigationRecordList<Record> second;
    std::istringstream again(rewritten.str());
    if (!second.ReadFromStream(again) || second.GetLoaded().size() != first.GetLoaded().size())
        return false;
    NavigationRecordList<Record> rewriteAgain;
    rewriteAgain.Append(second.GetLoaded());
    std::ostringstream twice;
    return rewriteAgain.WriteToStream(twice) && twice.str() == rewritten.str();
}

template <typename Record> std::string ListBytes(const std::vector<Record>& records) {
    NavigationRecordList<Record> list;
    list.Append(records);
    std::ostringstream stream;
    list.WriteToStream(stream);
    return stream.str();
}

} // namespace

namespace navigation_fuzz {

// Expects a kind from 0 to KindCount - 1. Kind 10 would get a tracking list as its body, but its
// selector 10 % 10 = 0 would send that to the image meta check.
std::string SeedInput(int kind) {
    using namespace navigation_test;
    std::string bytes;
    switch (kind) {
    case 0:
        bytes = RecordBytes(SampleImageMeta("Head"));
        break;
    case 1:
        bytes = RecordBytes(SampleObjectMeta("Tumour"));
        break;
    case 2:
        bytes = RecordBytes(*SampleImage("Head", 12));
        break;
    case 3:
        bytes = RecordBytes(*SampleObject("Tumour", 9));
        break;
    case 4:
        bytes = RecordBytes(SamplePoint("P1"));
        break;
    case 5:
        bytes = RecordBytes(SampleTrajectory("T1"));
        break;
    case 6:
        bytes = RecordBytes(SampleTracking("Pointer", 1));
        break;
    case 7:
        bytes = ListBytes(std::vector<NavigationPoint>{SamplePoint("P1"), SamplePoint("P2"), SamplePoint("")});
        break;
    case 8:
        bytes = ListBytes(std::vector<NavigationTrajectory>{SampleTrajectory("T1"), SampleTrajectory("T2")});
        break;
    default:
        // The name "A" occurs twice, so the seed covers a list with repeated names.
        bytes = ListBytes(std::vector<NavigationTrackingData>{SampleTracking("A", 1), SampleTracking("B", 2),
                                                              SampleTracking("A", 3)});
        break;
    }
    return std::string(1, static_cast<char>(kind)) + bytes;
}

} // namespace navigation_fuzz

bool FuzzNavigationRecords(const uint8_t* data, size_t size) {
    // Without a first byte there is no kind to pick. An input of one byte goes on with an empty
    // record.
    if (size == 0)
        return true;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The modulo gives each byte value a kind: 23 % 10 = 3 picks the object.
    switch (data[0] % navigation_fuzz::KindCount) {
    case 0:
        return CheckRecord<NavigationImageMeta>(bytes);
    case 1:
        return CheckRecord<NavigationObjectMeta>(bytes);
    case 2:
        return CheckRecord<NavigationImage>(bytes);
    case 3:
        return CheckRecord<NavigationObject>(bytes);
    case 4:
        return CheckRecord<NavigationPoint>(bytes);
    case 5:
        return CheckRecord<NavigationTrajectory>(bytes);
    case 6:
        return CheckRecord<NavigationTrackingData>(bytes);
    case 7:
        return CheckList<NavigationPoint>(bytes);
    case 8:
        return CheckList<NavigationTrajectory>(bytes);
    default:
        return CheckList<NavigationTrackingData>(bytes);
    }
}
