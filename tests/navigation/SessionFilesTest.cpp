// Saving and loading whole navigation sessions: the manifest, the record files and the lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>
#include <unistd.h>

#include "NavigationTestData.h"
#include "TestNavigationSession.h"
#include "TestSupport.h"
#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "navigation/NavigationSessionFiles.h"

namespace {

namespace fs = std::filesystem;
using testing_support::PathExists;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// Runs the work on a thread with a log of its own and returns what it logged there.
std::string RunOnLoggedThread(const std::string& folder, const std::function<void()>& work) {
    // The path is written by the new thread and read here only after the join, so the two accesses
    // cannot overlap.
    std::string logPath;
    // A log belongs to the thread that opens it, so the work has to run on this same thread for
    // its messages to land in the file that is read back.
    std::thread thread([&] {
        OpenThreadLog("Load", folder + "/");
        logPath = GetThreadLogPath();
        work();
    });
    // Joining before the read means the work has finished and its messages can be looked for. The
    // thread's log path would also be gone with the thread, which is why it was copied out.
    thread.join();
    return ReadFileBytes(logPath);
}

// Gives the names in sorted order, because directory_iterator promises none and the tests compare
// whole lists. A folder that cannot be opened gives an empty list through the error code instead
// of an exception. Subfolders are listed as well as files.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Records which callbacks ran. Images and objects are kept by device name in the order they
// arrived, so order can be checked; for the three list kinds a call count is enough.
struct Fired {
    std::vector<std::string> images;
    std::vector<std::string> objects;
    int pointCalls = 0;
    int trajectoryCalls = 0;
    int trackingCalls = 0;
};

// The context is the Fired pointer that Register hands to the setters. The cast from void* is
// unchecked, so both sides must keep using the same type.
void OnImage(void* context, std::shared_ptr<NavigationImage> image) {
    static_cast<Fired*>(context)->images.push_back(image->DeviceName);
}
void OnObject(void* context, std::shared_ptr<NavigationObject> object) {
    static_cast<Fired*>(context)->objects.push_back(object->DeviceName);
}
void OnPoints(void* context, std::vector<NavigationPoint>) {
    ++static_cast<Fired*>(context)->pointCalls;
}
void OnTrajectories(void* context, std::vector<NavigationTrajectory>) {
    ++static_cast<Fired*>(context)->trajectoryCalls;
}
void OnTracking(void* context, std::vector<NavigationTrackingData>) {
    ++static_cast<Fired*>(context)->trackingCalls;
}

// Call this after FillSession when the filling itself must not be counted: the tests then expect
// counts that come from LoadManifest alone.
void Register(TestNavigationSession& session, Fired& fired) {
    session.SetImageCallback(&fired, OnImage);
    session.SetObjectCallback(&fired, OnObject);
    session.SetPointsCallback(&fired, OnPoints);
    session.SetTrajectoriesCallback(&fired, OnTrajectories);
    session.SetTrackingDataCallback(&fired, OnTracking);
}

// Gives a session something of each kind that is saved: two images, one object, two points, one
// trajectory and three tracking frames. "Head" arrives before "Abdomen" on purpose useful to the
// tests: files and callbacks follow name order, so Abdomen becomes image 0 and Head image 1.
void FillSession(TestNavigationSession& session) {
    session.ReceiveImage(navigation_test::SampleImage("Head", 16));
    session.ReceiveImage(navigation_test::SampleImage("Abdomen", 8));
    session.ReceiveObject(navigation_test::SampleObject("Tumour", 6));
    session.ReceivePoints({navigation_test::SamplePoint("P1"), navigation_test::SamplePoint("P2")});
    session.ReceiveTrajectories({navigation_test::SampleTrajectory("T1")});
    // Both names return in each frame, which is what lets a load split the flat list of six
    // records back into three frames of two.
    for (int i = 0; i < 3; ++i)
        session.ReceiveTrackingFrame({navigation_test::SampleTracking("Pointer", static_cast<float>(i)),
                                      navigation_test::SampleTracking("Probe", static_cast<float>(10 + i))});
}

// Reduces the tracking frames to their record names, so that two sessions can be compared by how
// records are grouped, whatever the records hold.
std::vector<std::vector<std::string>> FrameNames(TestNavigationSession& session) {
    std::vector<std::vector<std::string>> frames;
    for (uint32_t i = 0; i < session.GetTrackingFrameCount(); ++i) {
        std::vector<std::string> names;
        for (const auto& record : session.GetTrackingFrame(i))
            names.push_back(record.Name);
        frames.push_back(names);
    }
    return frames;
}

// Gives each test its own temporary folder with a program folder inside it. The program folder
// sits one level down, so a test can also see whether anything was made beside it.
class SessionFiles : public testing::Test {
  protected:
    std::string Program() const { return folder_ / "program"; }
    // Ends with a slash, so tests append file names directly and can match the folder as it
    // appears in log messages.
    std::string SessionFolder(const std::string& name) const { return Program() + "/Images/" + name + "/"; }

    // Makes the program folder but not Images below it: creating that is left to SaveManifest, and
    // some tests check that it was not created.
    void SetUp() override { fs::create_directories(Program()); }

    // The order of these members matters. Each one is built from the one before, and they are
    // destroyed in reverse, so the program folder setting ends before the temporary folder does.
    testing_support::TempFolder folder_;
    std::string programPath_ = folder_ / "program";
    navigation_test::ScopedProgramFolder program_{programPath_};
};

// The session starts without a manifest name, so the first save fails on the prefix. Once a name
// is set, the second save gets as far as the empty file name and fails there.
TEST_F(SessionFiles, EmptyNamesAreRefusedAndNothingIsCreated) {
    TestNavigationSession session;
    EXPECT_FALSE(session.SaveManifest("Manifest.xml"));
    // The message is checked in two pieces because what stands between the parentheses is left
    // open.
    EXPECT_NE(session.GetText().find("NavigationInterface::SaveManifest("), std::string::npos);
    EXPECT_NE(session.GetText().find("):  Unable to create Manifest Directory (Prefix was Empty)"), std::string::npos);
    session.SetManifestName("Case");
    EXPECT_FALSE(session.SaveManifest(""));
    EXPECT_NE(session.GetText().find("Unable to create Manifest Directory (Manifest Filename was Empty)"),
              std::string::npos);
    // Images would be the first folder a save creates, so its absence shows that both refusals
    // came before any folder was made.
    EXPECT_FALSE(PathExists(Program() + "/Images"));
}

// With nothing received there are no record files and no list elements, just a root element
// carrying the prefix. Such a manifest still loads successfully.
TEST_F(SessionFiles, EmptySessionIsABareManifest) {
    TestNavigationSession session;
    session.SetManifestName("Case");
    ASSERT_TRUE(session.SaveManifest("Manifest.xml"));
    EXPECT_EQ(FilesIn(SessionFolder("Case")), (std::vector<std::string>{"Manifest.xml"}));
    EXPECT_EQ(ReadFileBytes(SessionFolder("Case") + "Manifest.xml"),
              "<?xml version=\"1.0\" ?>\n<Manifest Prefix=\"Case\" />\n");

    TestNavigationSession loaded;
    EXPECT_TRUE(loaded.LoadManifest(SessionFolder("Case") + "Manifest.xml"));
    EXPECT_EQ(loaded.GetManifestName(), "Case");
}

// The number in a file name is the entry's position in the name-ordered map, counting entries that
// hold no image. Those entries get neither a file nor a manifest line.
TEST_F(SessionFiles, ImagesAreNumberedByMapPositionWithGapsForEmptyEntries) {
    TestNavigationSession session;
    session.SetManifestName("Case");
    session.ReceiveImage(navigation_test::SampleImage("A", 4));
    session.ReceiveImage(navigation_test::SampleImage("C", 4));
    session.ReceiveImage(navigation_test::SampleImage("D", 4));
    ASSERT_TRUE(session.SaveManifest("Manifest.xml"));
    EXPECT_EQ(FilesIn(SessionFolder("Case")),
              (std::vector<std::string>{"Image 0.igti", "Image 1.igti", "Image 2.igti", "Manifest.xml"}));

    // A new prefix means a new folder, so the files of the first save cannot be mistaken for those
    // of the second.
    session.SetManifestName("Gap");
    // B sorts between A and C, so the positions become A 0, B 1, C 2, D 3. B has nothing to write,
    // which leaves files 0, 2 and 3.
    session.StoreEmptyImage("B");
    ASSERT_TRUE(session.SaveManifest("Manifest.xml"));
    EXPECT_EQ(FilesIn(SessionFolder("Gap")),
              (std::vector<std::string>{"Image 0.igti", "Image 2.igti", "Image 3.igti", "Manifest.xml"}));
    const std::string manifest = ReadFileBytes(SessionFolder("Gap") + "Manifest.xml");
    EXPECT_NE(
        manifest.find("<Images>\n        <Image File=\"Image 0.igti\" />\n        <Image File=\"Image 2.igti\" />"),
        std::string::npos)
        << manifest;

    TestNavigationSession loaded;
    ASSERT_TRUE(loaded.LoadManifest(SessionFolder("Gap") + "Manifest.xml"));
    const auto images = loaded.GetImages();
    // Three, not four: the empty entry left no trace in the manifest, so loading does not bring it
    // back.
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images.begin()->first, "A");
    // D was written as Image 3.igti, so matching voxels show that the gap did not shift a file to
    // another image.
    EXPECT_EQ(images.at("D")->Voxels, navigation_test::SampleImage("D", 4)->Voxels);
}

// The IMAGE header's coordinate field stays with an image or label map across a save: the
// manifest names LPS beside the file, the record files keep the bytes a RAS one has, and a
// manifest without the attribute (every earlier session) reads as RAS.
TEST_F(SessionFiles, AnLpsImageOrObjectKeepsItsCoordinatesAndItsRecordBytes) {
    TestNavigationSession session;
    session.SetManifestName("Frames");
    // "Lps" sorts before "Ras", which makes it Image 0 and the other Image 1 in the checks below.
    auto lps = navigation_test::SampleImage("Lps", 4);
    lps->Coordinates = PatientConvention::LPS;
    session.ReceiveImage(lps);
    session.ReceiveImage(navigation_test::SampleImage("Ras", 4));
    auto object = navigation_test::SampleObject("Label", 4);
    object->Coordinates = PatientConvention::LPS;
    session.ReceiveObject(object);
    ASSERT_TRUE(session.SaveManifest("Manifest.xml"));
    const std::string folder = SessionFolder("Frames");
    const std::string manifest = ReadFileBytes(folder + "Manifest.xml");
    EXPECT_NE(manifest.find("<Image File=\"Image 0.igti\" Coordinates=\"LPS\" />"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("<Image File=\"Image 1.igti\" />"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("<Object File=\"Object 0.igto\" Coordinates=\"LPS\" />"), std::string::npos) << manifest;
    // The record file is the one a RAS record of the same fields writes.
    lps->Coordinates = PatientConvention::RAS;
    // The field is changed only after SaveManifest has written Image 0.igti from the LPS image.
    // The copy is not named in the manifest, so the load below ignores it.
    ASSERT_TRUE(lps->SaveToFile(folder + "ras copy"));
    EXPECT_EQ(ReadFileBytes(folder + "Image 0.igti"), ReadFileBytes(folder + "ras copy"));

    TestNavigationSession loaded;
    ASSERT_TRUE(loaded.LoadManifest(folder + "Manifest.xml"));
    EXPECT_EQ(loaded.GetImages().at("Lps")->Coordinates, PatientConvention::LPS);
    EXPECT_EQ(loaded.GetImages().at("Ras")->Coordinates, PatientConvention::RAS);
    EXPECT_EQ(loaded.GetObjects().at("Label")->Coordinates, PatientConvention::LPS);
}

// Loading replaces the session's contents instead of merging: the manifest has no images or
// objects, so those received beforehand must disappear, and the three lists must shrink to the
// saved ones.
TEST_F(SessionFiles, ManifestWithoutImagesReplacesEveryList) {
    TestNavigationSession saved;
    saved.SetManifestName("Lists");
    saved.ReceivePoints({navigation_test::SamplePoint("P1")});
    saved.ReceiveTrajectories({navigation_test::SampleTrajectory("T1")});
    saved.ReceiveTrackingFrame({navigation_test::SampleTracking("Pointer", 1)});
    ASSERT_TRUE(saved.SaveManifest("Manifest.xml"));

    TestNavigationSession session;
    FillSession(session);
    Fired fired;
    // Registered after the filling, so the counts below belong to the load.
    Register(session, fired);
    ASSERT_TRUE(session.LoadManifest(SessionFolder("Lists") + "Manifest.xml"));
    EXPECT_TRUE(session.GetImages().empty());
    EXPECT_TRUE(session.GetObjects().empty());
    ASSERT_EQ(session.GetPoints().size(), 1u);
    EXPECT_EQ(session.GetPoints()[0].Position, navigation_test::SamplePoint("P1").Position);
    EXPECT_EQ(session.GetTrajectories().size(), 1u);
    // One frame instead of the three from FillSession, so the tracking data was replaced too,
    // although its callback stays silent during a load.
    EXPECT_EQ(session.GetTrackingFrameCount(), 1u);
    EXPECT_TRUE(fired.images.empty());
    EXPECT_EQ(fired.pointCalls, 1);
    EXPECT_EQ(fired.trajectoryCalls, 1);
    EXPECT_EQ(fired.trackingCalls, 0);

    // And a session without points leaves none, without a points callback.
    TestNavigationSession empty;
    // The second load goes into the same session, which still holds one point from the first. It
    // must empty that list while pointCalls stays at 1.
    empty.SetManifestName("Empty");
    ASSERT_TRUE(empty.SaveManifest("Manifest.xml"));
    ASSERT_TRUE(session.LoadManifest(SessionFolder("Empty") + "Manifest.xml"));
    EXPECT_TRUE(session.GetPoints().empty());
    EXPECT_EQ(session.GetTrackingFrameCount(), 0u);
    EXPECT_EQ(fired.pointCalls, 1);
}

// A load reports images, objects, points and trajectories, but leaves tracking data to be fetched
// from the session.
TEST_F(SessionFiles, CallbacksFireForImagesObjectsPointsAndTrajectoriesOnly) {
    TestNavigationSession saved;
    saved.SetManifestName("Case");
    FillSession(saved);
    ASSERT_TRUE(saved.SaveManifest("Manifest.xml"));

    TestNavigationSession session;
    Fired fired;
    Register(session, fired);
    ASSERT_TRUE(session.LoadManifest(SessionFolder("Case") + "Manifest.xml"));
    // Head was received first, yet Abdomen is reported first, as the files were saved in name
    // order.
    EXPECT_EQ(fired.images, (std::vector<std::string>{"Abdomen", "Head"}));
    EXPECT_EQ(fired.objects, (std::vector<std::string>{"Tumour"}));
    EXPECT_EQ(fired.pointCalls, 1);
    EXPECT_EQ(fired.trajectoryCalls, 1);
    EXPECT_EQ(fired.trackingCalls, 0);
    EXPECT_EQ(session.GetPoints().size(), 2u);
    // Pointer comes round again at the start of each saved frame, so regrouping gives the same
    // three frames.
    EXPECT_EQ(FrameNames(session), FrameNames(saved));
    // Metas are not part of a session file.
    EXPECT_TRUE(session.GetImageMetas().empty());
}

// A record file that is gone costs that one record. The load still returns true and fills the
// rest.
TEST_F(SessionFiles, MissingFileIsLoggedOnceAndTheRestLoads) {
    TestNavigationSession saved;
    saved.SetManifestName("Case");
    FillSession(saved);
    ASSERT_TRUE(saved.SaveManifest("Manifest.xml"));
    // Image 1 is Head, second by name, so Abdomen is the image that should remain.
    fs::remove(SessionFolder("Case") + "Image 1.igti");

    TestNavigationSession session;
    bool loaded = false;
    // The complaint goes to the log of the thread that loads, so the load runs on a logged thread
    // for the test to read it.
    const std::string log = RunOnLoggedThread(
        folder_.Path(), [&] { loaded = session.LoadManifest(SessionFolder("Case") + "Manifest.xml"); });
    EXPECT_TRUE(loaded);
    EXPECT_EQ(CountOccurrences(log, "Unable to open file from manifest: "), 1);
    EXPECT_NE(log.find("Unable to open file from manifest: Case - Image 1.igti"), std::string::npos) << log;
    EXPECT_EQ(session.GetImages().size(), 1u);
    EXPECT_EQ(session.GetObjects().size(), 1u);
    EXPECT_EQ(session.GetPoints().size(), 2u);
}

// The manifest is written by hand because a session holds one image per device name and could not
// save two files for the same one.
TEST_F(SessionFiles, LaterImageWithTheSameDeviceNameWins) {
    const std::string folder = SessionFolder("Twins");
    fs::create_directories(folder);
    // The sizes tell the twins apart: 2 voxels in the first file, 6 in the second.
    auto first = navigation_test::SampleImage("Same", 2);
    auto second = navigation_test::SampleImage("Same", 6);
    ASSERT_TRUE(first->SaveToFile(folder + "first.igti"));
    ASSERT_TRUE(second->SaveToFile(folder + "second.igti"));
    WriteFileBytes(folder + "Manifest.xml", "<?xml version=\"1.0\" ?>\n<Manifest Prefix=\"Twins\">\n"
                                            "<Images><Image File=\"first.igti\" /><Image File=\"second.igti\" />"
                                            "</Images></Manifest>\n");
    TestNavigationSession session;
    Fired fired;
    Register(session, fired);
    ASSERT_TRUE(session.LoadManifest(folder + "Manifest.xml"));
    const auto images = session.GetImages();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images.at("Same")->Voxels.size(), 6u);
    // Two files were read but one callback is expected, for the image that stayed.
    EXPECT_EQ(fired.images.size(), 1u);
}

// A new frame begins when a record's name is already in the current frame. No frame borders are
// stored, so names alone decide the grouping.
TEST_F(SessionFiles, TrackingRecordsRegroupIntoFrames) {
    const auto names = [](const std::vector<std::vector<NavigationTrackingData>>& frames) {
        std::vector<std::string> text;
        for (const auto& frame : frames) {
            std::string joined;
            for (const auto& record : frame)
                joined += record.Name;
            text.push_back(joined);
        }
        return text;
    };
    // Turns each letter into a record of that name with the same value, so nothing but the names
    // can influence the grouping.
    const auto records = [](const std::string& sequence) {
        std::vector<NavigationTrackingData> list;
        for (char name : sequence)
            list.push_back(navigation_test::SampleTracking(std::string(1, name), 0));
        return list;
    };
    const struct {
        const char* sequence;
        std::vector<std::string> frames;
    } cases[] = {
        {"ABAB", {"AB", "AB"}}, {"ABC", {"ABC"}}, {"AAB", {"A", "AB"}}, {"ABCBA", {"ABC", "BA"}}, {"", {}},
    };
    // In "ABCBA" the second B is already in the frame A, B, C, so it opens a new one and the last
    // A joins it: "ABC", "BA". In "AAB" the second A closes a frame of one. An empty list gives no
    // frames, not one empty frame.
    for (const auto& c : cases)
        EXPECT_EQ(names(GroupTrackingFrames(records(c.sequence))), c.frames) << c.sequence;

    // Through the files: frames (A, B) and (C) come back as one frame.
    TestNavigationSession saved;
    // The file holds A, B, C in a row, and C repeats no earlier name, so nothing marks where the
    // second frame began.
    saved.SetManifestName("Frames");
    saved.ReceiveTrackingFrame(records("AB"));
    saved.ReceiveTrackingFrame(records("C"));
    ASSERT_TRUE(saved.SaveManifest("Manifest.xml"));
    TestNavigationSession session;
    ASSERT_TRUE(session.LoadManifest(SessionFolder("Frames") + "Manifest.xml"));
    EXPECT_EQ(FrameNames(session), (std::vector<std::vector<std::string>>{{"A", "B", "C"}}));
}

// After a load, the prefix in the manifest decides where the next save goes, replacing a name set
// earlier. Saving after a load therefore writes into the loaded session's folder.
TEST_F(SessionFiles, LoadedPrefixBecomesTheManifestName) {
    TestNavigationSession saved;
    saved.SetManifestName("Other");
    saved.ReceivePoints({navigation_test::SamplePoint("P1")});
    ASSERT_TRUE(saved.SaveManifest("Manifest.xml"));

    TestNavigationSession session;
    session.SetManifestName("Mine");
    ASSERT_TRUE(session.LoadManifest(SessionFolder("Other") + "Manifest.xml"));
    EXPECT_EQ(session.GetManifestName(), "Other");
    ASSERT_TRUE(session.SaveManifest("Second.xml"));
    EXPECT_TRUE(PathExists(SessionFolder("Other") + "Second.xml"));
    EXPECT_FALSE(PathExists(SessionFolder("Mine")));
}

// An empty list is valid: it clears the points already held, logs no failure and fires no points
// callback.
TEST_F(SessionFiles, ListWithCountZeroLoadsEmpty) {
    const std::string folder = SessionFolder("Zero");
    fs::create_directories(folder);
    // The whole file is a four-byte count of zero with no records after it.
    WriteFileBytes(folder + "Points.pts", std::string(4, '\0'));
    WriteFileBytes(folder + "Manifest.xml",
                   "<?xml version=\"1.0\" ?>\n<Manifest Prefix=\"Zero\"><Points File=\"Points.pts\" /></Manifest>\n");
    TestNavigationSession session;
    // Received before the load, so an empty list afterwards shows that the old points were dropped
    // and not merely that none were added.
    session.ReceivePoints({navigation_test::SamplePoint("P1")});
    Fired fired;
    Register(session, fired);
    bool loaded = false;
    const std::string log =
        RunOnLoggedThread(folder_.Path(), [&] { loaded = session.LoadManifest(folder + "Manifest.xml"); });
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(session.GetPoints().empty());
    EXPECT_EQ(fired.pointCalls, 0);
    EXPECT_EQ(log.find("Unable to open file"), std::string::npos);
}

// The outcome for the session is the same as with a zero count, an empty list and a successful
// load, but here the file is reported in the log.
TEST_F(SessionFiles, DamagedListLoadsEmptyAndIsLogged) {
    const std::string folder = SessionFolder("Damaged");
    fs::create_directories(folder);
    // The same length as the zero-count file, but with every bit set, so the count cannot match a
    // file that holds no records. The explicit length 4 fixes how many bytes are taken.
    WriteFileBytes(folder + "Points.pts", std::string("\xFF\xFF\xFF\xFF", 4));
    WriteFileBytes(folder + "Manifest.xml", "<?xml version=\"1.0\" ?>\n<Manifest Prefix=\"Damaged\">"
                                            "<Points File=\"Points.pts\" /></Manifest>\n");
    TestNavigationSession session;
    session.ReceivePoints({navigation_test::SamplePoint("P1")});
    bool loaded = false;
    const std::string log =
        RunOnLoggedThread(folder_.Path(), [&] { loaded = session.LoadManifest(folder + "Manifest.xml"); });
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(session.GetPoints().empty());
    EXPECT_NE(log.find("Unable to open file from manifest: Damaged - Points.pts"), std::string::npos) << log;
}

// A regular file holds the name Images, so the session folder below it cannot be created. Unlike a
// permission, this stops root as well.
TEST_F(SessionFiles, ImagesFolderThatIsAFile) {
    WriteFileBytes(Program() + "/Images", "not a folder");
    TestNavigationSession session;
    session.SetManifestName("Case");
    EXPECT_FALSE(session.SaveManifest("Manifest.xml"));
    EXPECT_NE(session.GetText().find("):  Unable to create Manifest Directory: " + SessionFolder("Case")),
              std::string::npos)
        << session.GetText();
}

// Files that cannot be written: a read-only folder for an ordinary user; for root, which
// writes anyway, folders in the way of the files.
void MakeUnwritable(const std::string& folder, const std::vector<std::string>& names) {
    if (geteuid() != 0) {
        // Read and execute stay, so the folder can still be listed and entered; without write
        // permission no file can be created in it. The blocking folders below are not needed then,
        // hence the early return.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        return;
    }
    // A save first writes to the final name plus ".part", so a folder with that name makes the
    // write fail. Each file a test expects to fail must therefore be in the list.
    for (const std::string& name : names)
        fs::create_directories(folder + name + ".part");
}

// One failed file does not end the save: it goes on through the remaining records and the
// manifest, logs a line for each, and returns false at the end.
TEST_F(SessionFiles, ReadOnlySessionFolder) {
    TestNavigationSession session;
    session.SetManifestName("Case");
    FillSession(session);
    const std::string folder = SessionFolder("Case");
    // The folder must exist before the save so that its permissions, or the folders in the way,
    // are already in place.
    fs::create_directories(folder);
    MakeUnwritable(folder, {"Image 0.igti", "Image 1.igti", "Object 0.igto", "Points.pts", "Trajectories.traj",
                            "TrackingData.ihst", "Manifest.xml"});
    EXPECT_FALSE(session.SaveManifest("Manifest.xml"));
    const std::string log = session.GetText();
    // Seven messages for seven files: two images, one object, three lists and the manifest. A new
    // kind of record file needs its entry here and in the MakeUnwritable call above.
    for (const std::string& line :
         {"Unable To Save Image: " + folder + "Image 0.igti", "Unable To Save Image: " + folder + "Image 1.igti",
          "Unable To Save Object: " + folder + "Object 0.igto", "Unable To Save Points: " + folder + "Points.pts",
          "Unable To Save Trajectories: " + folder + "Trajectories.traj",
          "Unable To Save Tracking Data: " + folder + "TrackingData.ihst",
          "Unable To Save Manifest File itselt: " + folder + "Manifest.xml"})
        EXPECT_NE(log.find("):  " + line), std::string::npos) << line;
    // EXPECT failures do not leave the test, so the permissions are restored even when a message
    // above was missing.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_FALSE(PathExists(folder + "Manifest.xml"));
}

// Record files are written before the manifest and are kept when the manifest fails.
TEST_F(SessionFiles, UnwritableManifestKeepsTheRecordFiles) {
    TestNavigationSession session;
    session.SetManifestName("Case");
    session.ReceivePoints({navigation_test::SamplePoint("P1")});
    const std::string folder = SessionFolder("Case");
    // This blocks the final name, not the ".part" name, so the temporary file can be written but
    // not put in place. The last check wants it removed again.
    fs::create_directories(folder + "Manifest.xml"); // a folder where the manifest should go
    EXPECT_FALSE(session.SaveManifest("Manifest.xml"));
    EXPECT_NE(session.GetText().find("Unable To Save Manifest File itselt: " + folder + "Manifest.xml"),
              std::string::npos);
    EXPECT_TRUE(PathExists(folder + "Points.pts"));
    EXPECT_FALSE(PathExists(folder + "Manifest.xml.part"));
}

// The manifest is read and checked before the session is touched, so a failed load keeps the name,
// the records and the silence of the callbacks.
TEST_F(SessionFiles, UnreadableManifestLeavesTheSessionUnchanged) {
    const std::string folder = SessionFolder("Bad");
    fs::create_directories(folder);
    // Two different failures: the first file is not well-formed, as its elements are left open;
    // the second is, but its root element is not Manifest.
    WriteFileBytes(folder + "broken.xml", "<Manifest Prefix=\"Bad\"><Images>");
    WriteFileBytes(folder + "other.xml", "<?xml version=\"1.0\" ?>\n<Session Prefix=\"Bad\" />\n");
    TestNavigationSession session;
    session.SetManifestName("Kept");
    FillSession(session);
    Fired fired;
    Register(session, fired);
    // The five paths run against one session, so the checks after the loop would show a change
    // made by any of them. The last path is the folder itself.
    for (const std::string& path :
         {folder + "broken.xml", folder + "other.xml", folder + "missing.xml", std::string(), folder})
        EXPECT_FALSE(session.LoadManifest(path)) << path;
    EXPECT_EQ(session.GetManifestName(), "Kept");
    EXPECT_EQ(session.GetImages().size(), 2u);
    EXPECT_EQ(session.GetPoints().size(), 2u);
    EXPECT_EQ(session.GetTrackingFrameCount(), 3u);
    EXPECT_TRUE(fired.images.empty());
    EXPECT_EQ(fired.pointCalls, 0);
}

// Saves, loads and saves again under another program folder, then compares bytes. A field lost or
// altered on the way through the record files would show as a difference.
TEST_F(SessionFiles, RoundTripGivesIdenticalFiles) {
    TestNavigationSession original;
    original.SetManifestName("Round Trip");
    FillSession(original);
    ASSERT_TRUE(original.SaveManifest("Manifest.xml"));
    const std::string folderA = SessionFolder("Round Trip");

    TestNavigationSession reloaded;
    ASSERT_TRUE(reloaded.LoadManifest(folderA + "Manifest.xml"));
    const std::string programB = folder_ / "programB";
    // SetUp makes only the first program folder, so the second is made here.
    fs::create_directories(programB);
    {
        // The other program folder applies within these braces, so the second save lands there
        // under the same prefix and both manifests can be identical.
        navigation_test::ScopedProgramFolder switchProgram(programB);
        ASSERT_TRUE(reloaded.SaveManifest("Manifest.xml"));
    }
    const std::string folderB = programB + "/Images/Round Trip/";
    const std::vector<std::string> files = FilesIn(folderA);
    // The full list is spelled out first; otherwise two folders lacking the same file would still
    // compare as equal.
    EXPECT_EQ(files, (std::vector<std::string>{"Image 0.igti", "Image 1.igti", "Manifest.xml", "Object 0.igto",
                                               "Points.pts", "TrackingData.ihst", "Trajectories.traj"}));
    EXPECT_EQ(FilesIn(folderB), files);
    for (const std::string& name : files)
        EXPECT_EQ(ReadFileBytes(folderB + name), ReadFileBytes(folderA + name)) << name;
}

// Both the prefix and the manifest file name become part of a path, so separators, dot names,
// control characters and overlong names are refused before a folder is made.
TEST_F(SessionFiles, NamesThatAreNotPlainAreRefused) {
    const std::string prefixes[] = {"..", "a/b", "a\\b", "../../x", "a\tb", ".", std::string(256, 'n')};
    for (const std::string& prefix : prefixes) {
        TestNavigationSession session;
        session.SetManifestName(prefix);
        // Gives the session something to write, so a save that went ahead would leave a file
        // behind.
        session.ReceivePoints({navigation_test::SamplePoint("P1")});
        EXPECT_FALSE(session.SaveManifest("Manifest.xml")) << prefix;
        EXPECT_NE(session.GetText().find("Unable to create Manifest Directory (Prefix was not a plain folder name)"),
                  std::string::npos)
            << prefix;
    }
    // The prefix is valid here, so the refusal can come only from the file name.
    for (const char* fileName : {"../Manifest.xml", "/tmp/Manifest.xml", "sub\\m.xml", ".."}) {
        TestNavigationSession session;
        session.SetManifestName("Case");
        EXPECT_FALSE(session.SaveManifest(fileName)) << fileName;
        EXPECT_NE(
            session.GetText().find("Unable to create Manifest Directory (Manifest Filename was not a plain file name)"),
            std::string::npos)
            << fileName;
    }
    // Nothing but the session log was made, inside the program folder or beside it.
    for (const std::string& name : FilesIn(Program()))
        EXPECT_EQ(name, "_NavigationInterface.log");
    // The prefix "../../x" would go from program/Images up two levels to a folder x beside
    // program, so the parent folder is checked as well.
    EXPECT_EQ(FilesIn(folder_.Path()), (std::vector<std::string>{"program"}));
}

// A manifest entry that is not a plain file name is treated like a missing file: logged and
// skipped, while the rest loads.
TEST_F(SessionFiles, ManifestFilesOutsideTheFolderAreDropped) {
    const std::string folder = SessionFolder("Case");
    fs::create_directories(folder + "sub");
    // Real, loadable images are put at two of the refused paths, so their entries are dropped for
    // their names and not because the files are absent. The device name tells which file was read.
    auto image = navigation_test::SampleImage("Outside", 4);
    ASSERT_TRUE(image->SaveToFile(Program() + "/Images/x.igti"));
    ASSERT_TRUE(image->SaveToFile(folder + "sub/Image 0.igti"));
    ASSERT_TRUE(navigation_test::SampleImage("Inside", 4)->SaveToFile(folder + "Image 0.igti"));
    WriteFileBytes(folder + "Manifest.xml",
                   "<?xml version=\"1.0\" ?>\n<Manifest Prefix=\"Case\"><Images>"
                   "<Image File=\"../x.igti\" /><Image File=\"/etc/passwd\" /><Image File=\"sub/Image 0.igti\" />"
                   "<Image File=\"Image 0.igti\" /></Images><Points File=\"../x.igti\" /></Manifest>\n");
    TestNavigationSession session;
    bool loaded = false;
    const std::string log =
        RunOnLoggedThread(folder_.Path(), [&] { loaded = session.LoadManifest(folder + "Manifest.xml"); });
    EXPECT_TRUE(loaded);
    for (const char* file : {"../x.igti", "/etc/passwd", "sub/Image 0.igti"})
        EXPECT_NE(log.find(std::string("Unable to open file from manifest: Case - ") + file), std::string::npos)
            << file << "\n"
            << log;
    const auto images = session.GetImages();
    // Reading either outside copy would add a second entry named "Outside".
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images.begin()->first, "Inside");
}

// A plain name has 1 to 255 characters with no slash, backslash or control character, and is
// neither "." nor "..". Dots within a longer name are allowed, as in "..x".
TEST(SessionFileNames, PlainNamesAndFolders) {
    EXPECT_TRUE(IsPlainName("Case 12"));
    EXPECT_TRUE(IsPlainName("Manifest.xml"));
    EXPECT_TRUE(IsPlainName("..x"));
    EXPECT_TRUE(IsPlainName(std::string(255, 'n')));
    for (const std::string& name :
         {std::string(), std::string("."), std::string(".."), std::string("a/b"), std::string("a\\b"),
          std::string("a\tb"), std::string("a\nb"), std::string(1, '\x7F'), std::string(256, 'n')})
        EXPECT_FALSE(IsPlainName(name)) << name;
    // The folder comes back without its trailing slash, and a path without a slash gives an empty
    // string.
    EXPECT_EQ(GetPathFolder("/a/b/Manifest.xml"), "/a/b");
    EXPECT_EQ(GetPathFolder("Manifest.xml"), "");
    // A folder of 3001 characters must come back whole, without being cut to a fixed length.
    const std::string longFolder = "/" + std::string(3000, 'f');
    EXPECT_EQ(GetPathFolder(longFolder + "/Manifest.xml"), longFolder);
}

// Runs in a fresh process, where no thread has a log yet.
void ExitWithBareLogName(const std::string& folder) {
    // The parent process sees only the exit code, so the comparison is reported as 0 or 1.
    // std::exit does not run the destructors of these locals.
    navigation_test::ScopedProgramFolder program(folder);
    TestNavigationSession session;
    std::exit(session.GetLogPath() == folder + "/_NavigationInterface.log" ? 0 : 1);
}

TEST(SessionLog, BareNameInTheProgramFolderWithoutThreadLogs) {
    testing_support::TempFolder folder;
    // This style starts the test program anew for the child instead of continuing from a fork, so
    // thread logs opened by earlier tests are not there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithBareLogName(folder.Path()), testing::ExitedWithCode(0), "");
}

// A session takes its log name from the log of the thread that constructs it, so OpenThreadLog has
// to come before the session. The suffix is appended to the whole thread log path.
TEST(SessionLog, NamedAfterTheThreadLog) {
    testing_support::TempFolder folder;
    navigation_test::ScopedProgramFolder program(folder.Path());
    std::string threadLog;
    std::string sessionLog;
    std::thread thread([&] {
        OpenThreadLog("Navigation", folder.Path() + "/");
        threadLog = GetThreadLogPath();
        TestNavigationSession session;
        sessionLog = session.GetLogPath();
        // An empty name makes the save fail with a known message, which gives the session log a
        // line to look for.
        session.SetManifestName("");
        session.SaveManifest("Manifest.xml");
    });
    thread.join();
    // Checked first, because with an empty thread log path the next comparison would say nothing
    // about the naming.
    ASSERT_FALSE(threadLog.empty());
    EXPECT_EQ(sessionLog, threadLog + "_NavigationInterface.log");
    EXPECT_NE(ReadFileBytes(sessionLog).find("Prefix was Empty"), std::string::npos);
}

} // namespace
