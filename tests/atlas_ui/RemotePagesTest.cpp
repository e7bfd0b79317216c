// Pages fetched by the real remote-service client from the scripted host: the waiting page
// first, then the host's page; a late answer to an earlier request never shows; a page no host
// can give says why (no host, host refused, host unreachable) and Refresh asks again. Replies arrive on the client's
// threads while this thread builds pages (the thread-sanitizer pass runs this too).
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "KnowledgeTestSupport.h"
#include "TestSupport.h"
#include "atlas_ui/HTMLForm.h"
#include "gui/PictureButton.h"
#include "remote/TextReply.h"
#include "tests/remote/ClientTestSupport.h"
#include "tests/remote/ServiceHost.h"

namespace {

// Runs a real ServerInterface against a ServiceHost on the loopback interface and checks what
// TextControl and HTMLForm show as replies come in. Asking for an element gives the page a
// TextReply as its current request; the reply's change count tells when an answer is in, and a
// later OnUpdate puts it on the page. Tests therefore wait on the reply, call OnUpdate and then
// read the items. The client is published through the global ServerInterfaceInstance, which has to
// be cleared before the client is destroyed.
class RemotePagesTest : public KnowledgeTest {
  protected:
    // Maps element UIDs, written as strings, to the page texts the host will serve. The host list
    // has to be on disk and the host running before the client connects.
    void StartClient(const nlohmann::json& texts) {
        testing_support::WriteFileBytes(folder_ / "Oculent/Oculent.ini", "1\npages\n");
        settings_ = MakePortSettings(folder_ / "settings", 63026, 100);
        host_ = std::make_unique<ServiceHost>(folder_ / "host");
        ASSERT_TRUE(host_->Start(
            nlohmann::json::array({{{"op", "serve"}, {"name", "Pages"}, {"seed", 3}, {"texts", texts}}}), 90));
        ServerInterface::Options options;
        options.programFolder = folder_.Path();
        options.client.portSettings = settings_.get();
        options.client.saveFolderName = "SaveFiles";
        // Copied into the connector by value, because the client keeps the connector after this
        // function has returned.
        const uint16_t port = host_->Port();
        // The host name and port the client asks for are dropped, so the listed name "pages" is
        // never resolved; only the time-out is passed on.
        options.client.connector = [port](const std::string&, uint16_t, int32_t timeoutMs) {
            return ConnectTcp("127.0.0.1", port, timeoutMs);
        };
        client_ = std::make_unique<ServerInterface>(options);
        client_->Connect();
        // A plain pointer: client_ stays the owner, so whoever resets client_ must clear this
        // first.
        ServerInterfaceInstance = client_.get();
    }
    // Ends the client and returns the host's report.
    nlohmann::json FinishHost() {
        // The global goes first so that nothing can pick up a client that is shutting down. The
        // host is finished last, once the client is gone, so its report covers the whole session.
        ServerInterfaceInstance = nullptr;
        client_->Shutdown();
        client_.reset();
        const nlohmann::json report = host_->Finish();
        EXPECT_TRUE(report["ok"].get<bool>()) << report["mismatch"];
        return report;
    }
    void TearDown() override {
        // client_ is null when the test started no client or has already called FinishHost itself,
        // so the host is never finished twice.
        if (client_)
            FinishHost();
        KnowledgeTest::TearDown();
    }
    // The page says the text could not be fetched, for that reason, and offers Refresh.
    static bool SaysNotFetched(TextControl& page, const std::string& reason) {
        // Each sentence must be one whole item, trailing space included; a page that merely
        // contains the reason inside a longer item does not count.
        const std::vector<std::string> texts = ItemTexts(page);
        const auto has = [&](const std::string& line) {
            return std::find(texts.begin(), texts.end(), line) != texts.end();
        };
        return has("The information you requested could not be fetched: " + reason + ". ") &&
               has("Press Refresh to try again. ");
    }
    static std::string Joined(TextControl& page) {
        std::string joined;
        for (const std::string& text : ItemTexts(page))
            joined += text + "|";
        return joined;
    }
    // A loopback port that was free a moment ago: a connection to it is refused.
    static uint16_t ClosedLoopbackPort() {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero, so bind picks a free one and getsockname reads it back. The socket
        // never listens and is closed at once, which leaves nobody to accept a connection there.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(listener);
        return ntohs(address.sin_port);
    }
    // Waits for the reply, not for the page: the caller still has to call OnUpdate before the
    // answer can be seen in the items.
    static bool Answered(const std::shared_ptr<TextReply>& reply) {
        return WaitUntil([&] { return reply->Changes() > 0; });
    }

    testing_support::TempFolder folder_;
    // Initialised from folder_, so it must be declared after it; it is also destroyed before the
    // folder is.
    testing_support::ScopedWorkingDirectory cwd_{folder_.Path()};
    // Declared before client_, which holds a plain pointer to these settings: members are
    // destroyed in reverse order, so the client goes first.
    std::unique_ptr<PortSettings> settings_;
    std::unique_ptr<ServiceHost> host_;
    std::unique_ptr<ServerInterface> client_;
};

TEST_F(RemotePagesTest, TheWaitingPageComesFirstThenTheHostsPage) {
    // nlohmann::json turns a list of pairs that start with a string into an object, here with the
    // single key "77".
    StartClient({{"77", "Kidney page<br><{77, Kidney}><BR><HR>"}});
    NameStructure(77, "Kidney");
    TextControl page(nullptr, "TextControl", 0, 0, 300, 200);
    page.ShowElementPage(77);
    EXPECT_EQ(page.GetCurrentElement(), 77);
    const std::shared_ptr<TextReply> request = page.GetCurrentRequest();
    ASSERT_TRUE(request);
    // The first update has to show the waiting page however fast the host is; the test does not
    // check whether the answer is already in.
    page.OnUpdate();
    const std::vector<std::string> waiting = ItemNames(page);
    ASSERT_GE(waiting.size(), 6u);
    EXPECT_EQ(waiting[0], "Label");
    EXPECT_EQ(page.GetChildren().at(0)->GetText(), "Name");
    EXPECT_EQ(waiting[2], "ElementLink");
    EXPECT_EQ(waiting[3], "TinySpacer");
    EXPECT_EQ(waiting[4], "Label");
    EXPECT_EQ(waiting[6], "HR");
    ASSERT_TRUE(Answered(request));
    page.OnUpdate();
    // The text before the line break is one item, the link becomes an item with a tab before its
    // name, and the rest leaves one item with empty text.
    EXPECT_EQ(ItemTexts(page), (std::vector<std::string>{"Kidney page", "\tKidney", ""}));
    EXPECT_EQ(ItemNames(page).back(), "TinySpacer");
}

TEST_F(RemotePagesTest, ALateAnswerNeverReplacesTheLaterPage) {
    StartClient({{"77", "Kidney page"}, {"78", "Liver page"}});
    TextControl page(nullptr, "TextControl", 0, 0, 300, 200);
    page.ShowElementPage(77);
    // Holding the pointer keeps the first reply observable after the page has moved on to the next
    // request.
    const std::shared_ptr<TextReply> first = page.GetCurrentRequest();
    page.ShowElementPage(78);
    const std::shared_ptr<TextReply> second = page.GetCurrentRequest();
    ASSERT_NE(first, second);
    page.OnUpdate();
    EXPECT_EQ(page.GetChildren().at(0)->GetText(), "Name");
    ASSERT_TRUE(Answered(second));
    page.OnUpdate();
    EXPECT_EQ(ItemTexts(page), (std::vector<std::string>{"Liver page"}));
    // The two answers may arrive in either order. Only when both are in does a further update
    // prove that the first one cannot replace the page.
    ASSERT_TRUE(Answered(first));
    page.OnUpdate();
    EXPECT_EQ(ItemTexts(page), (std::vector<std::string>{"Liver page"}));
    EXPECT_EQ(page.GetCurrentElement(), 78);
}

TEST_F(RemotePagesTest, RefreshOfAHandedOverPageAsksTheHostsNothing) {
    StartClient({{"77", "Kidney page"}});
    {
        // The inner scope destroys the form before FinishHost takes the client away.
        HTMLForm form(nullptr, "HTMLForm", 0, 0, 400, 300);
        form.ShowText("Search results");
        // The shown text came from the caller and has no UID behind it, so Refresh must leave it
        // as it is.
        form.EventOccured(form.GetRefreshButton());
        form.GetTextControl()->OnUpdate();
        EXPECT_EQ(ItemTexts(*form.GetTextControl()), (std::vector<std::string>{"Search results"}));
        form.Navigate(77);
        // Waiting for the answer makes sure the request has reached the host before its report is
        // taken.
        ASSERT_TRUE(Answered(form.GetTextControl()->GetCurrentRequest()));
        EXPECT_EQ(form.GetHistory(), (std::vector<int32_t>{77}));
    }
    const nlohmann::json report = FinishHost();
    std::vector<std::string> requests;
    for (const auto& text : report["received_texts"]) {
        // rfind with position 0 matches only at the start, so this keeps the element requests and
        // skips other traffic.
        if (text.get<std::string>().rfind("Sending UID: ", 0) == 0)
            requests.push_back(text.get<std::string>());
    }
    EXPECT_EQ(requests, (std::vector<std::string>{"Sending UID: 77"}));
}

// The waiting page used to stay for ever without a client; it now says that no host is set up.
TEST_F(RemotePagesTest, WithoutAClientThePageSaysNoHostIsConfiguredInsteadOfWaiting) {
    // StartClient is not called here, so there is no client to send the request to.
    TextControl page(nullptr, "TextControl", 0, 0, 300, 200);
    page.ShowElementPage(77);
    // One frame shows the waiting page, the next the reason; it stays.
    page.OnUpdate();
    EXPECT_EQ(page.GetChildren().at(5)->GetText(), "Please wait while we retrieve the information you requested. ");
    page.OnUpdate();
    EXPECT_TRUE(SaysNotFetched(page, "no remote service host is configured")) << Joined(page);
    page.OnUpdate();
    EXPECT_TRUE(SaysNotFetched(page, "no remote service host is configured")) << Joined(page);
}

TEST_F(RemotePagesTest, APageNoHostCanGiveSaysWhyAndRefreshFetchesItOnceAHostAnswers) {
    enum class Dial { ClosedPort, NowhereName, Host };
    // In the row without a listed host the dial target plays no part at first: its expected reason
    // is the missing configuration, not a refusal.
    const struct {
        const char* name;
        bool listed; // the host list names one host
        Dial first;
        const char* reason;
    } cases[] = {
        {"no host configured", false, Dial::Host, "no remote service host is configured"},
        {"a host that refuses", true, Dial::ClosedPort, "the remote service host refused the request"},
        {"a host name that resolves nowhere", true, Dial::NowhereName, "the remote service host could not be reached"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case gets its own folder, so a host list written by one case cannot reach the next.
        testing_support::TempFolder folder;
        if (test.listed)
            testing_support::WriteFileBytes(folder / "Oculent/Oculent.ini", "1\npages\n");
        const std::unique_ptr<PortSettings> settings = MakePortSettings(folder / "settings", 63026, 5);
        // Where the one listed host is dialled: a loopback port nobody listens on, a name no
        // resolver knows, or the scripted host once it runs.
        struct Target {
            // Atomic because this thread changes both values while the connector may be running on
            // one of the client's threads.
            std::atomic<Dial> dial;
            std::atomic<uint16_t> port;
        };
        // Shared with the connector, which holds its own reference for as long as the client keeps
        // it.
        auto target = std::make_shared<Target>();
        target->dial = test.first;
        target->port = ClosedLoopbackPort();
        ServerInterface::Options options;
        options.programFolder = folder.Path();
        options.client.portSettings = settings.get();
        options.client.connector = [target](const std::string&, uint16_t port, int32_t timeoutMs) {
            // The .invalid top-level domain is reserved and never resolves, so the failure does
            // not depend on the machine's network.
            if (target->dial == Dial::NowhereName)
                return ConnectTcp("no-such-host.invalid", port, timeoutMs);
            // ClosedPort and Host both end up here; what separates them is whether the port still
            // is the closed one or already the host's.
            return ConnectTcp("127.0.0.1", target->port, timeoutMs);
        };
        // A local client, not the fixture's client_, so TearDown does not end it; the end of the
        // loop body does so by hand.
        auto client = std::make_unique<ServerInterface>(options);
        client->Connect();
        ServerInterfaceInstance = client.get();
        ServiceHost host(folder / "host");
        {
            HTMLForm form(nullptr, "HTMLForm", 0, 0, 400, 300);
            form.Navigate(77);
            TextControl& page = *form.GetTextControl();
            // Within the connection's time-out the waiting page gives way to the reason.
            EXPECT_TRUE(WaitUntil([&] {
                // The page has to be updated on every try, since waiting alone would not bring the
                // reason into its items.
                page.OnUpdate();
                return SaysNotFetched(page, test.reason);
            })) << Joined(page);
            // The failure page still starts with the element's heading, as the waiting page does.
            EXPECT_EQ(page.GetChildren().front()->GetText(), "Name");

            // The host comes up (and, where none was listed, is written into the list); Refresh
            // asks again.
            ASSERT_TRUE(
                host.Start(nlohmann::json::array(
                               {{{"op", "serve"}, {"name", "Pages"}, {"seed", 3}, {"texts", {{"77", "Kidney page"}}}}}),
                           60));
            // Connect ran while this file was missing, so the case passes only if the client looks
            // at the list again for the new request.
            if (!test.listed)
                testing_support::WriteFileBytes(folder / "Oculent/Oculent.ini", "1\npages\n");
            // The port is set before the dial mode: the other way round, a connection made in
            // between would go to the closed port.
            target->port = host.Port();
            target->dial = Dial::Host;
            form.EventOccured(form.GetRefreshButton());
            EXPECT_TRUE(WaitUntil([&] {
                page.OnUpdate();
                return ItemTexts(page) == std::vector<std::string>{"Kidney page"};
            })) << Joined(page);
        }
        // Same order as in FinishHost: global, client, then host. The form is already gone with
        // the scope above.
        ServerInterfaceInstance = nullptr;
        client->Shutdown();
        client.reset();
        const nlohmann::json report = host.Finish();
        EXPECT_TRUE(report["ok"].get<bool>()) << report["mismatch"];
    }
}

TEST_F(RemotePagesTest, RepliesArriveWhileThisThreadBuildsPages) {
    nlohmann::json texts = nlohmann::json::object();
    // For id 3 the text is "Page 3", a line break and a link to element 3, which makes two items
    // on the finished page.
    for (int id = 1; id <= 12; ++id)
        texts[std::to_string(id)] = "Page " + std::to_string(id) + "<br><{" + std::to_string(id) + ", Link}>";
    StartClient(texts);
    TextControl page(nullptr, "TextControl", 0, 0, 300, 200);
    std::vector<std::shared_ptr<TextReply>> requests;
    for (int id = 1; id <= 12; ++id) {
        page.ShowElementPage(id);
        requests.push_back(page.GetCurrentRequest());
        // Updating inside the loop builds pages while answers to earlier requests are still coming
        // in.
        page.OnUpdate();
    }
    ASSERT_TRUE(WaitUntil([&] {
        page.OnUpdate();
        // Two children tell the finished page from the waiting page, which has more and starts
        // with "Name".
        return requests.back()->Changes() > 0 && page.GetChildren().size() == 2 &&
               page.GetChildren().front()->GetText() == "Page 12";
    }));
    // All twelve answers must be in before the last check, or a late one could still change the
    // page unseen.
    for (const auto& request : requests)
        ASSERT_TRUE(Answered(request));
    page.OnUpdate();
    EXPECT_EQ(ItemTexts(page), (std::vector<std::string>{"Page 12", "\tLink"}));
}

} // namespace
