// The image page against the OpenIGTLink library's own example image server, a program of
// another hand: its image list, its images and a load of one of them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "NavigationPageTesting.h"
#include "gui/Label.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLImageForm.h"
#include "navigation/IGTLImageListItem.h"
#include "navigation/IGTLInterface.h"
#include "navigation/NavigationPages.h"
#include "platform/Process.h"
#include "platform/Sockets.h"

using namespace igtl_test;
using namespace navigation_test;

namespace {

// Listening on port 0 lets the system pick an unused port, which is written to the variable. The
// socket is closed again because the example server takes the number on its command line and has
// to listen on it itself.
uint16_t FreeLoopbackPort() {
    uint16_t port = 0;
    TcpSocket socket = ListenLoopback(0, port, 1000);
    Close(socket);
    return port;
}

class ImageDatabasePeerTest : public NavigationPageTest {};

// Both variables are needed, the program and the image folder or files it is given; without either
// one the test is skipped. The three rows expected are the example server's own list, so no
// fixture is set up here.
TEST_F(ImageDatabasePeerTest, RefreshListsTheServersImagesAndVisibleLoadsOne) {
    const char* program = std::getenv("OCULENT_IMAGE_DATABASE_SERVER");
    const char* images = std::getenv("OCULENT_IMAGE_DATABASE_IMAGES");
    if (!program || !images)
        GTEST_SKIP() << "OCULENT_IMAGE_DATABASE_SERVER names the example server (openigtlink-examples)";
    const uint16_t port = FreeLoopbackPort();
    ChildProcess server;
    server.SetErrorsToNull(true);
    ASSERT_TRUE(server.Start({program, std::to_string(port), images}, false));

    MakeWindow();
    // Read after MakeWindow, which creates the page behind this global pointer.
    IGTLImageForm* page = ImagePage.load();
    const std::shared_ptr<IGTLSet> scene = MakeScene();
    auto session = GetIGTLInterface();
    // The server listens once it has started: connecting is the wait.
    ASSERT_TRUE(WaitUntil([&] { return session->Connect("127.0.0.1", port) == 0; }));
    session->RequestAll();
    ASSERT_TRUE(WaitUntil([&] { return Rows<IGTLImageListItem>(page->GetList()).size() == 3; }));

    std::vector<std::string> texts;
    for (IGTLImageListItem* row : Rows<IGTLImageListItem>(page->GetList()))
        texts.push_back(row->GetNameLabel()->GetText() + " " + row->GetModalityLabel()->GetText() + " " +
                        row->GetSizeLabel()->GetText());
    // Sorted so that the comparison does not depend on the order of the rows.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"IMAGE_DESCRIPTION_0 CT (512, 512, 64)",
                                               "IMAGE_DESCRIPTION_1 MRI (256, 128, 32)",
                                               "IMAGE_DESCRIPTION_2 PET (256, 256, 32)"}));

    // Whichever image is listed first gets loaded, so the volume is looked up below by the row's
    // own name and not by a fixed one.
    IGTLImageListItem* row = Rows<IGTLImageListItem>(page->GetList()).at(0);
    row->GetToggle()->PerformClick();
    // The volume is built on a worker, so the scene may be examined only after this has waited for
    // it.
    FinishLoads();
    EXPECT_TRUE(scene->FindVolumeByName(row->GetMeta().Name));
    EXPECT_EQ(view_->GetVolume(), std::static_pointer_cast<VolumeTexture>(scene));
    session->Disconnect();
}

} // namespace
