// "Oculent/Oculent.ini": the count line and the host lines as other editors write them.
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "TestSupport.h"
#include "remote/HostList.h"

TEST(HostListTest, ReadsTheCountAndTheHostLines) {
    // Builds numbered host lines: lines(2) is "host0\nhost1\n".
    auto lines = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "host" + std::to_string(i) + "\n";
        return text;
    };
    // The hosts read before a failure stay in the list, so hosts can be filled while complete is
    // false. An empty logged means that nothing at all may be logged.
    struct Case {
        const char* what;
        std::string contents;
        std::vector<std::string> hosts;
        bool complete;
        std::string logged;
    };
    const std::string longest(255, 'h');
    // Counts from 1 to 25 are accepted, and a count that is no number reads as 0. The number in
    // "Couldn't load" is the zero-based index of the host that failed: count 3 with the lines a
    // and b fails at 2. A CR before the line end is dropped and does not count towards the 255
    // characters, while blanks around a host are kept. A short note after the count is skipped,
    // but the 27-character count line in the last row makes host 0 fail.
    const Case cases[] = {
        {"count 0", "0\nhost\n", {}, false, "Bogus VuzodaRadCount (0)"},
        {"count 26", "26\n" + lines(26), {}, false, "Bogus VuzodaRadCount (26)"},
        {"count not a number", "abc\nhost\n", {}, false, "Bogus VuzodaRadCount (0)"},
        {"count 3, two lines", "3\na\nb\n", {"a", "b"}, false, "Couldn't load VuzodaRad host (2)"},
        {"CRLF lines", "2\r\nhost\r\n10.0.0.1\r\n", {"host", "10.0.0.1"}, true, ""},
        {"255 characters", "1\n" + longest + "\n", {longest}, true, ""},
        {"255 characters and CR", "1\n" + longest + "\r\n", {longest}, true, ""},
        {"256 characters", "1\n" + longest + "h\n", {}, false, "Couldn't load VuzodaRad host (0)"},
        {"last line without a line end", "2\na\nb", {"a", "b"}, true, ""},
        {"a note after the count", "3 # hosts\na\nb\nc\n", {"a", "b", "c"}, true, ""},
        {"blanks before the count", "  1\n host \n", {" host "}, true, ""},
        {"a long note after the count",
         "1 # a note longer than that\nhost\n",
         {},
         false,
         "Couldn't load VuzodaRad host (0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempFolder folder;
        testing_support::WriteFileBytes(folder / "Oculent/Oculent.ini", c.contents);
        LogCapture log;
        const HostList list = ReadHostList(folder.Path());
        EXPECT_EQ(list.hosts, c.hosts);
        EXPECT_EQ(list.complete, c.complete);
        // The added line end pins the message to the end of its log line.
        if (c.logged.empty())
            EXPECT_EQ(log.Text(), "");
        else
            EXPECT_NE(log.Text().find(c.logged + "\n"), std::string::npos) << log.Text();
        // Being opened is separate from being complete: it holds even for the rows with a bogus
        // count.
        EXPECT_TRUE(list.opened);

        // The update runner reads the same list quietly and logs the count itself.
        LogCapture quietLog;
        const HostList quiet = ReadHostList(folder.Path(), true);
        EXPECT_EQ(quiet.hosts, c.hosts);
        EXPECT_EQ(quiet.count, list.count);
        EXPECT_EQ(quietLog.Text(), "");
    }
    {
        testing_support::TempFolder folder;
        testing_support::WriteFileBytes(folder / "Oculent/Oculent.ini", "26\n");
        // The count is handed back as read, although 26 is out of range, so a quiet caller can
        // still report it.
        EXPECT_EQ(ReadHostList(folder.Path(), true).count, 26);
        LogCapture quietLog;
        const HostList missing = ReadHostList(folder / "nowhere", true);
        EXPECT_FALSE(missing.opened);
        EXPECT_EQ(quietLog.Text(), "");
    }

    // Checks the upper limit of 25 and, by the first five names, that the file's order is kept.
    const std::vector<std::string> all = {"host0", "host1", "host2", "host3", "host4"};
    testing_support::TempFolder folder;
    testing_support::WriteFileBytes(folder / "Oculent/Oculent.ini", "25\n" + lines(25));
    const HostList full = ReadHostList(folder.Path());
    EXPECT_EQ(full.hosts.size(), 25u);
    EXPECT_TRUE(full.complete);
    EXPECT_TRUE(std::equal(all.begin(), all.end(), full.hosts.begin()));
}

TEST(HostListTest, AMissingFileIsNamed) {
    testing_support::TempFolder folder;
    LogCapture log;
    // The log has to name the full path, folder included.
    const HostList list = ReadHostList(folder.Path());
    EXPECT_TRUE(list.hosts.empty());
    EXPECT_FALSE(list.complete);
    EXPECT_NE(log.Text().find(folder.Path() + "/Oculent/Oculent.ini does not exist\n"), std::string::npos)
        << log.Text();
}
