// The fixture of the client tests: a program folder for the client's log, one scripted server,
// the client (held by shared pointer, as the navigation window holds it) and a recorder of
// every callback the client fires.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "IgtlTestServer.h"
#include "NavigationTestData.h"
#include "TestSupport.h"
#include "navigation/IGTLInterface.h"

namespace igtl_test {

// What the callbacks delivered, in order.
struct CallbackRecorder {
    std::mutex mutex;
    std::vector<std::vector<NavigationImageMeta>> imageMetas;
    std::vector<std::vector<NavigationObjectMeta>> objectMetas;
    std::vector<std::shared_ptr<NavigationImage>> images;
    std::vector<std::shared_ptr<NavigationObject>> objects;
    std::vector<std::vector<NavigationPoint>> points;
    std::vector<std::vector<NavigationTrajectory>> trajectories;
    std::vector<TrackingFrame> tracking;
    // Kinds in delivery order: "image", "object", ...
    std::vector<std::string> order;

    void Attach(NavigationInterface& session);
    size_t Count(const std::string& kind);
};

// The client with the send queue opened to the tests.
class TestableClient : public IGTLInterface {
  public:
    using NavigationInterface::PostTask;
};

class IgtlClientTest : public testing::Test {
  protected:
    IgtlClientTest();
    ~IgtlClientTest() override;

    // Connects to the fixture's server and waits until it has accepted.
    void ConnectClient();
    std::string LogText();
    int CountInLog(const std::string& text);
    // Waits until the text stands in the log at least count times.
    bool WaitForLog(const std::string& text, int count = 1);
    // Sends the bytes, then a STRING marker, and waits until the marker is logged: the messages
    // before it have been read.
    bool SendAndSync(const std::string& bytes);

    testing_support::TempFolder folder_;
    navigation_test::ScopedProgramFolder program_{folder_.Path()};
    // Each test's client logs into a file of its own, so no test reads another's lines.
    testing_support::TempFolder logFolder_;
    IgtlTestServer server_;
    CallbackRecorder callbacks_;
    std::shared_ptr<TestableClient> client_;

  private:
    int markers_ = 0;
};

} // namespace igtl_test
