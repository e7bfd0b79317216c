// The message scrambler: known answers, generator discipline, settings, and staying in step
// with the scripted host.
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "ServiceHost.h"
#include "TestSupport.h"
#include "foundation/DataKeys.h"
#include "remote/Scrambler.h"
#include "remote/WinsockFile.h"

using nlohmann::json;

namespace {

// Gives the scrambled bytes as hex for comparison. The generator is taken by reference and moves
// on, so successive calls continue one stream.
std::string Scrambled(ScramblerState& generator, const std::string& text) {
    return ToHex(ScrambleText(text, generator));
}

// Pins the exact output, since both ends of a connection must compute the same bytes. Clearing the
// data keys first makes FromSettings use the built-in constants, whatever an earlier test loaded.
TEST(ScramblerTest, KnownAnswersWithTheBuiltInConstants) {
    SetDataKeys({});
    ScramblerState generator = ScramblerState::FromSettings();
    EXPECT_EQ(generator.addend, 12345);
    EXPECT_EQ(generator.modulus, 2147483647);
    EXPECT_EQ(generator.multiplier, 1103515245);
    EXPECT_EQ(generator.state, 1);
    EXPECT_EQ(generator.counter, 0u);

    generator.Seed(-7);
    EXPECT_EQ(Scrambled(generator, "abcd"), "5fadd8d1");
    EXPECT_EQ(generator.counter, 1u);
    // Not seeded again: these bytes depend on the four before them. The counter goes from 1 back
    // to 1 over three bytes, so it cycles instead of counting the total.
    EXPECT_EQ(Scrambled(generator, "xyz"), "dd57a2");
    EXPECT_EQ(generator.counter, 1u);

    generator.Seed(0);
    EXPECT_EQ(Scrambled(generator, "Hello"), "715a9b4015");
}

TEST(ScramblerTest, SameOperationScramblesAndUnscrambles) {
    ScramblerState generator;
    generator.Seed(918273645);
    // The copy marks the position before the text. Unscrambling works from that same position, not
    // from where scrambling ended.
    ScramblerState copy = generator;
    const std::string text = "Reporting for Duty: host";
    const std::string once = ScrambleText(text, generator);
    EXPECT_NE(once, text);
    EXPECT_EQ(ScrambleText(once, copy), text);      // from the same position: the text again
    EXPECT_NE(ScrambleText(once, generator), text); // the generator has moved on
}

// An empty text must leave the generator alone, or the two ends would drift apart. Four bytes take
// the counter from 0 through 1, 2 and 3 to 1 again; three bytes after a new seed leave it at 3,
// which also shows that Seed resets it.
TEST(ScramblerTest, GeneratorMovesByTheTextLength) {
    ScramblerState generator;
    generator.Seed(42);
    const ScramblerState before = generator;
    EXPECT_EQ(ScrambleText("", generator), "");
    EXPECT_EQ(generator.state, before.state);
    EXPECT_EQ(generator.counter, before.counter);

    ScrambleText("four", generator);
    EXPECT_EQ(generator.counter, 1u);
    generator.Seed(42);
    ScrambleText("abc", generator);
    EXPECT_EQ(generator.counter, 3u);
}

TEST(ScramblerTest, KeepsZeroBytes) {
    ScramblerState generator;
    generator.Seed(-7);
    // Bytes equal to the keystream scramble to zero.
    ScramblerState probe = generator;
    // Scrambling zeros yields the keystream itself. The probe is a copy, so the generator is still
    // at the start when that keystream is scrambled in turn and cancels out.
    const std::string keystream = ScrambleText(std::string(8, '\0'), probe);
    const std::string scrambled = ScrambleText(keystream, generator);
    EXPECT_EQ(scrambled, std::string(8, '\0'));
    EXPECT_EQ(scrambled.size(), 8u);
}

// Tries zero, a negative number and a word as modulus. Just that setting falls back to the
// built-in value; the addend from the same file still applies.
TEST(ScramblerTest, BadModulusFallsBackWithoutShowingTheValue) {
    testing_support::TempFolder temp;
    LogCapture log;
    for (const char* modulus : {"0", "-1", "many"}) {
        testing_support::WriteFileBytes(temp / "Keys.xml", std::string("<Keys><RemoteScramblerModulus Value=\"") +
                                                               modulus +
                                                               "\"/><RemoteScramblerAddend Value=\"7654321\"/></Keys>");
        // Registration comes before the file is loaded, here and in the test with the scripted
        // host.
        RegisterScramblerSettings();
        ASSERT_TRUE(LoadDataKeysFile(temp / "Keys.xml"));
        ScramblerState generator = ScramblerState::FromSettings();
        EXPECT_EQ(generator.modulus, 2147483647) << modulus;
        EXPECT_EQ(generator.addend, 7654321);
    }
    // The data keys are shared by the whole process, so they are cleared for the tests that
    // follow.
    SetDataKeys({});
    const std::string text = log.Text();
    EXPECT_NE(text.find("RemoteScramblerModulus"), std::string::npos) << text;
    // The log names the faulty setting but must not show the addend, which was loaded from the
    // same file.
    EXPECT_EQ(text.find("7654321"), std::string::npos) << text;
}

// Clears the shared data keys after each test, even one that an ASSERT_ ended early.
class ScramblerWithHostTest : public ::testing::Test {
  protected:
    void TearDown() override { SetDataKeys({}); }

    // 20 texts alternating direction, scrambled after a seed; the host's verdict.
    json Converse(const ScramblerState& hostConstants, ScramblerState generator, int32_t seed) {
        // Both ends start from the same seed: the host through this first step, the client through
        // Seed below. The generator is passed by value, so the caller's constants stay unchanged.
        json steps = {{{"op", "seed"}, {"value", seed}}};
        std::vector<std::string> texts;
        // Text i ends in i dots, so the lengths run from 9 bytes for "Message 0" to 29 for
        // "Message 19" and a slip of a single byte cannot stay hidden.
        for (int i = 0; i < 20; ++i)
            texts.push_back("Message " + std::to_string(i) + std::string(static_cast<size_t>(i), '.'));
        for (size_t i = 0; i < texts.size(); ++i) {
            if (i % 2 == 0)
                steps.push_back({{"op", "expect"}, {"text", texts[i]}, {"scrambled", true}});
            else
                steps.push_back({{"op", "send"}, {"text", texts[i]}, {"scrambled", true}});
        }
        steps.push_back({{"op", "expect_close"}});
        testing_support::TempFolder temp;
        ServiceHost host(temp.Path());
        // The constants are set before the host starts.
        host.SetConstants(hostConstants);
        EXPECT_TRUE(host.Start(steps));
        TcpSocket socket = host.Connect();
        generator.Seed(seed);
        std::vector<unsigned char> buffer;
        for (size_t i = 0; i < texts.size(); ++i) {
            if (i % 2 == 0) {
                // A failed send or read just ends the loop; the verdict is the host's report.
                if (!WinsockFile::SendText(buffer, socket, ScrambleText(texts[i], generator)))
                    break;
            } else {
                if (!WinsockFile::Read(buffer, socket))
                    break;
                // Unscrambling moves the generator as well, which keeps it in step across both
                // directions. With differing constants the host has to give up at the first text,
                // since a garbled text read here would fail this check.
                EXPECT_EQ(ScrambleText(MessageText(buffer), generator), texts[i]);
            }
        }
        Close(socket);
        return host.Finish();
    }
};

TEST_F(ScramblerWithHostTest, StaysInStepWithTheBuiltInConstants) {
    LogCapture log;
    ScramblerState constants = ScramblerState::FromSettings();
    json report = Converse(constants, constants, -7);
    EXPECT_TRUE(report["ok"].get<bool>()) << report.dump();
    EXPECT_EQ(log.Text().find("1103515245"), std::string::npos);
}

TEST_F(ScramblerWithHostTest, StaysInStepWithConstantsFromKeysFile) {
    testing_support::TempFolder temp;
    testing_support::WriteFileBytes(temp / "Keys.xml", "<Keys><RemoteScramblerAddend Value=\"7654321\"/>"
                                                       "<RemoteScramblerModulus Value=\"2147483629\"/>"
                                                       "<RemoteScramblerMultiplier Value=\"69069\"/>"
                                                       "<RemoteScramblerInitialState Value=\"5\"/></Keys>");
    RegisterScramblerSettings();
    ASSERT_TRUE(LoadDataKeysFile(temp / "Keys.xml"));
    LogCapture log;
    ScramblerState constants = ScramblerState::FromSettings();
    // Makes sure that the file took effect. With the built-in constants on both sides the
    // conversation would pass and prove nothing about the file.
    ASSERT_EQ(constants.multiplier, 69069);
    json report = Converse(constants, constants, 918273645);
    EXPECT_TRUE(report["ok"].get<bool>()) << report.dump();

    // The host now uses the default constants and the client those of the file, with the same
    // seed. The mismatch shows that the constants themselves matter.
    ScramblerState builtIn;
    json garbled = Converse(builtIn, constants, 918273645);
    EXPECT_FALSE(garbled["ok"].get<bool>());
    EXPECT_NE(garbled["mismatch"].get<std::string>().find("expected"), std::string::npos) << garbled.dump();

    // Covers both conversations, the failed one included: neither the constants nor the seed may
    // reach the log.
    const std::string text = log.Text();
    for (const char* secret : {"7654321", "2147483629", "69069", "918273645"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

} // namespace
