/*
 * Gives the client tests their shared plumbing: a recorder that stores what the client's callbacks
 * deliver, and a fixture that joins one client to one test server. The callbacks reach the
 * recorder through an untyped context pointer, and its mutex guards both the typed lists and the
 * order in which they were filled. Tests connect first, send bytes through the server, and then
 * wait on the client's log, because a logged line is their sign that a message was read.
 */
#include "IgtlClientTesting.h"

#include "foundation/StringHelpers.h"

namespace igtl_test {

namespace {

CallbackRecorder& Of(void* context) {
    return *static_cast<CallbackRecorder*>(context);
}

// The typed list and the order list grow under one lock, so a reader holding the mutex finds an
// entry in both or in neither.
template <typename Value> void Note(void* context, std::vector<Value>& list, Value value, const char* kind) {
    std::lock_guard<std::mutex> lock(Of(context).mutex);
    list.push_back(std::move(value));
    Of(context).order.push_back(kind);
}

} // namespace

void CallbackRecorder::Attach(NavigationInterface& session) {
    session.SetImageMetaCallback(this, [](void* context, std::vector<NavigationImageMeta> metas) {
        Note(context, Of(context).imageMetas, std::move(metas), "imageMetas");
    });
    session.SetObjectMetaCallback(this, [](void* context, std::vector<NavigationObjectMeta> metas) {
        Note(context, Of(context).objectMetas, std::move(metas), "objectMetas");
    });
    session.SetImageCallback(this, [](void* context, std::shared_ptr<NavigationImage> image) {
        Note(context, Of(context).images, std::move(image), "image");
    });
    session.SetObjectCallback(this, [](void* context, std::shared_ptr<NavigationObject> object) {
        Note(context, Of(context).objects, std::move(object), "object");
    });
    session.SetPointsCallback(this, [](void* context, std::vector<NavigationPoint> points) {
        Note(context, Of(context).points, std::move(points), "points");
    });
    session.SetTrajectoriesCallback(this, [](void* context, std::vector<NavigationTrajectory> trajectories) {
        Note(context, Of(context).trajectories, std::move(trajectories), "trajectories");
    });
    session.SetTrackingDataCallback(this, [](void* context, std::vector<NavigationTrackingData> frame) {
        Note(context, Of(context).tracking, std::move(frame), "tracking");
    });
}

// Takes the mutex itself, so a caller that already holds it would lock a non-recursive mutex
// twice.
size_t CallbackRecorder::Count(const std::string& kind) {
    std::lock_guard<std::mutex> lock(mutex);
    size_t count = 0;
    for (const std::string& entry : order)
        count += entry == kind ? 1 : 0;
    return count;
}

IgtlClientTest::IgtlClientTest() : client_(std::make_shared<TestableClient>()) {
    client_->SetLogPath(logFolder_ / "session.log");
    callbacks_.Attach(*client_);
}

IgtlClientTest::~IgtlClientTest() {
    // The client goes first: its threads end before the server stops answering.
    client_.reset();
}

void IgtlClientTest::ConnectClient() {
    ASSERT_EQ(client_->Connect("127.0.0.1", server_.GetServerPort()), 0);
    ASSERT_TRUE(server_.WaitForClient());
}

std::string IgtlClientTest::LogText() {
    return testing_support::ReadFileBytes(client_->GetLogPath());
}

int IgtlClientTest::CountInLog(const std::string& text) {
    return CountOccurrences(LogText(), text);
}

bool IgtlClientTest::WaitForLog(const std::string& text, int count) {
    return WaitUntil([&] { return CountInLog(text) >= count; });
}

// The number makes the marker new for this client, so an earlier marker's line can't end the wait.
// The closing bracket matters too: without it "[sync-1" would also be found in "[sync-12]".
bool IgtlClientTest::SendAndSync(const std::string& bytes) {
    const std::string marker = FormatString("[sync-%d]", ++markers_);
    server_.Send(bytes);
    server_.Send(PackString(3, marker));
    return WaitForLog("String: " + marker);
}

} // namespace igtl_test
