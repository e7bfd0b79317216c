// The text dumps of the records: the session log and the pages show them as they are.
#include <gtest/gtest.h>

#include "NavigationTestData.h"

namespace {

// A tab follows each value but the last, and a line feed follows each of the first three rows, so
// those rows end in a tab and a line feed while the last ends in the bracket. An identity matrix
// reads the same by rows and by columns, so it can't show a transposed print.
const std::string identityRows = "[1.00000\t0.00000\t0.00000\t0.00000\t\n0.00000\t1.00000\t0.00000\t0.00000\t\n"
                                 "0.00000\t0.00000\t1.00000\t0.00000\t\n0.00000\t0.00000\t0.00000\t1.00000]";

// The argument of ToString goes into the heading after the #, whatever the record's own
// RecordNumber is. Colours print as eight hex digits in RGBA order, so 0A141EFF is 10, 20, 30,
// 255, and floats print with five decimals.
TEST(NavigationRecordDump, MetaPointTrajectoryAndTrackingPrintTheCallersNumber) {
    // The 5 appears in the fourth column of the first matrix row, off the diagonal, so this case
    // does pin the order in which the matrix prints. The dump ends with the matrix: Tip is part of
    // the binary record but is not printed. Lines end in CR LF, except after "Matrix    :" and
    // inside the matrix, where a line feed stands alone.
    const NavigationTrackingData tracking = navigation_test::SampleTracking("Pointer", 5);
    struct Case {
        const char* name;
        std::string actual;
        std::string expected;
    } cases[] = {
        {"image meta", navigation_test::SampleImageMeta("Head").ToString(2),
         "========== Meta #2 ==========\r\n"
         " Name       : Head\r\n"
         " DeviceName : Head\r\n"
         " Modality   : CT\r\n"
         " PatientName: Doe^Jane\r\n"
         " PatientID  : P-1\r\n"
         " TimeStamp  : 12.50000\r\n"
         " Size       : ( (4, 3, 2))\r\n"
         " ScalarType : 5\r\n"},
        {"object meta", navigation_test::SampleObjectMeta("Tumour").ToString(0),
         "========== Meta #0 ==========\r\n"
         " Name       : Tumour\r\n"
         " DeviceName : Tumour\r\n"
         " Label      : 7\r\n"
         " RGBA       : ( FF0080FF )\r\n"
         " Size       : ( (4, 3, 2))\r\n"
         " Owner      : Scan\r\n"},
        {"point", navigation_test::SamplePoint("P1").ToString(1),
         "========== Element #1 ==========\r\n"
         " Name      : P1\r\n"
         " GroupName : Targets\r\n"
         " RGBA      : ( 0A141EFF )\r\n"
         " Position  : ( (1.50000, -2.00000, 3.25000) )\r\n"
         " Diameter  : 4.00000\r\n"
         " Owner     : Scan\r\n"},
        {"trajectory", navigation_test::SampleTrajectory("T1").ToString(3),
         "========== Trajectory #3 ==========\r\n"
         " Name      : T1\r\n"
         " GroupName : Paths\r\n"
         " Type      : 2\r\n"
         " RGBA      : ( 01020304 )\r\n"
         " Entry     : ( (1.00000, 2.00000, 3.00000) )\r\n"
         " Target    : ( (4.00000, 5.00000, 6.00000) )\r\n"
         " Diameter  : 1.50000\r\n"
         " Owner     : Scan\r\n"},
        {"tracking", tracking.ToString(0),
         "========== Tracking Data #0 ==========\r\n"
         " Name      : Pointer\r\n"
         " Type      : 3\r\n"
         " Matrix    :\n"
         "[1.00000\t0.00000\t0.00000\t5.00000\t\n0.00000\t1.00000\t0.00000\t0.00000\t\n"
         "0.00000\t0.00000\t1.00000\t0.00000\t\n0.00000\t0.00000\t0.00000\t1.00000]\r\n"},
    };
    // The case's name goes into the failure message, as all five cases share this one check.
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
}

// They printed their key alone once and dropped the number, so the log never showed the meta's index.
TEST(NavigationRecordDump, ImageAndObjectPrintTheCallersNumberBeforeTheirKeyAndEndInEqualSigns) {
    auto image = navigation_test::SampleImage("Head", 4);
    // Set by hand because record numbers come from a counter for the whole process, so the value
    // would otherwise depend on the records built before.
    image->Meta.RecordNumber = 4;
    image->Endianness = true;
    // The key is the meta's key, two hyphens, the device type and the device name. It starts with
    // the meta's number 4, not the image's own. The patient ID "P-1" contains a hyphen itself, so
    // a key can't be split back into fields at its hyphens.
    const std::string image4 = "4-Head-Doe^Jane-P-1-Head-(4, 3, 2)--IMAGE-Head";
    // 99 is the caller's number and the 4 after it belongs to the key, so a mix-up of the two
    // would show. The dump starts with an empty line and ends in 32 equal signs without a line
    // break.
    EXPECT_EQ(image->ToString(99), "\r\n"
                                   "========== Image #99 " +
                                       image4 +
                                       " ==========\r\n"
                                       "Device Name      : Head\r\n"
                                       "Device Type      : IMAGE\r\n"
                                       "Scalar Type      : 5\r\n"
                                       "Scalar Size      : 2\r\n"
                                       "Components       : 1\r\n"
                                       "Endianness       : 1\r\n"
                                       "Dimensions       : ((2, 1, 1))\r\n"
                                       "Spacing          : ((0.50000, 0.50000, 2.00000))\r\n"
                                       "Origin           : ((-10.00000, -20.00000, -30.00000))\r\n"
                                       "Normal i         : ((1.00000, 0.00000, 0.00000))\r\n"
                                       "Normal j         : ((0.00000, 1.00000, 0.00000))\r\n"
                                       "Normal k         : ((0.00000, 0.00000, 1.00000))\r\n"
                                       "Orientation      :\n" +
                                       identityRows + "\r\n" + std::string(32, '='));

    auto object = navigation_test::SampleObject("Tumour", 3);
    // Again a number unlike the caller's: the heading must read "#2" and then the key, which
    // starts with 5.
    object->Meta.RecordNumber = 5;
    // Includes the line end, so the same piece serves for the spacing, the origin and the three
    // normals, which are all zero in the sample object.
    const std::string zeros = "((0.00000, 0.00000, 0.00000))\r\n";
    EXPECT_EQ(object->ToString(2), "\r\n"
                                   "========== Object #2 5-Tumour-7-Tumour-(4, 3, 2)--IMAGE-Tumour ==========\r\n"
                                   "Device Name      : Tumour\r\n"
                                   "Device Type      : IMAGE\r\n"
                                   "Scalar Type      : 3\r\n"
                                   "Scalar Size      : 1\r\n"
                                   "Components       : 1\r\n"
                                   "Endianness       : 0\r\n"
                                   "Dimensions       : ((3, 1, 1))\r\n"
                                   "Spacing          : " +
                                       zeros + "Origin           : " + zeros + "Normal i         : " + zeros +
                                       "Normal j         : " + zeros + "Normal k         : " + zeros +
                                       "Orientation      :\n" + identityRows + "\r\n" + std::string(32, '='));
}

} // namespace
