/*
 * Checks how named settings get their values: a default of a fixed form, replaced by what a keys
 * file holds when that value passes the setting's form check. The settings outlive a test, so the
 * fixture works in a temporary folder where a test can place Oculent/Keys.xml, and sets an empty
 * map of values afterwards. The tests load such a file and read the outcome through GetDataKey and
 * the captured log, which must not show values. One test carries the loaded values on into a
 * scrambled table and an encrypted file, with a keystream computed here without Encryptor.
 */
#include "foundation/DataKeys.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "EncryptedFiles.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "foundation/DecryptingFileStream.h"
#include "foundation/Encryptor.h"
#include "foundation/File.h"

namespace {

using testing_support::LogCapture;
using testing_support::TempFolder;

// The names that the test of the defaults walks. OtherValues and that test's map of forms need an
// entry for each of them, since forms.at throws on a name it lacks.
const std::vector<std::string> FoundationSettings = {
    DataKeyNames::ScramblerSeed,       DataKeyNames::ScramblerHeader, DataKeyNames::ElementModelKey,
    DataKeyNames::HierarchyPassPhrase, DataKeyNames::HierarchySalt,   DataKeyNames::VoxelCachePassPhrase,
};

// Other values than the built-in ones, each of its setting's form.
const std::map<std::string, std::string> OtherValues = {
    {DataKeyNames::ScramblerSeed, "987654321"},
    {DataKeyNames::ScramblerHeader, "Tbl-Head#9"},
    {DataKeyNames::ElementModelKey, "00112233445566778899AABBCCDDEEFF00112233445"},
    {DataKeyNames::HierarchyPassPhrase, "1111111111111111111111111111111111111111111111111111111111111111"},
    {DataKeyNames::HierarchySalt, "2222222222222222222222222222222222222222222222222222222222222222"},
    {DataKeyNames::VoxelCachePassPhrase, "3333333333333333333333333333333333333"},
};

// Builds one element per setting with the value in its Value attribute. Names and values go in
// unescaped, so a value with a quote, an ampersand or a less-than sign would make the file
// malformed.
std::string KeysXml(const std::map<std::string, std::string>& values) {
    std::string xml = "<?xml version=\"1.0\" ?>\n<Keys>\n";
    for (const auto& [name, value] : values)
        xml += "  <" + name + " Value=\"" + value + "\" />\n";
    return xml + "</Keys>\n";
}

// The scrambler's keystream, written out here as the table writers use it.
std::string Scramble(std::string bytes, int32_t seed) {
    // Unsigned, so that the multiplication below wraps modulo 2^32; in a signed integer the
    // overflow would be undefined.
    uint32_t generator = static_cast<uint32_t>(seed);
    int step = 0;
    for (char& byte : bytes) {
        // One step of the generator per byte: with seed 1 the first step gives 1 * 16807 + 5 =
        // 16812, which is 0x41AC, so the first byte is XORed with AC.
        generator *= 16807u;
        if (generator == 0x80000000u)
            generator = 0;
        generator += 5u;
        // The shift runs 0, 1, 2, 0, 1, 2 over the bytes, because step is set to shift + 1 and
        // taken modulo 3 here. A byte's key therefore depends on its position as well as on the
        // generator.
        int shift = step % 3;
        // With a shift of at most 2 and a mask of 8 bits, only bits 0 to 9 of the generator count,
        // so the sign bits shifted in from the left have no effect.
        byte = static_cast<char>(byte ^ ((static_cast<int32_t>(generator) >> shift) & 0xFF));
        step = shift + 1;
    }
    return bytes;
}

// A string record is two little-endian 32-bit fields, size and length, then the text and a zero
// byte. The size includes that zero byte and the length does not: "Left kidney" has size 12 and
// length 11 and takes 20 bytes.
std::string StoredString(const std::string& text) {
    std::string record(8, '\0');
    int32_t size = static_cast<int32_t>(text.size()) + 1;
    int32_t length = static_cast<int32_t>(text.size());
    for (int i = 0; i < 4; ++i) {
        record[i] = static_cast<char>(static_cast<uint32_t>(size) >> (8 * i));
        record[4 + i] = static_cast<char>(static_cast<uint32_t>(length) >> (8 * i));
    }
    return record + text + '\0';
}

class DataKeysTest : public ::testing::Test {
  protected:
    // Runs after a failed test too, so values that a test loaded or set are not carried into the
    // next one.
    void TearDown() override { SetDataKeys({}); }

    // Must stay declared before enter_, whose initializer uses its path. Members are destroyed in
    // reverse order, so enter_ ends while the folder object still exists.
    TempFolder folder_;
    testing_support::ScopedWorkingDirectory enter_{folder_.Path()};
};

} // namespace

TEST_F(DataKeysTest, WithoutKeysFileEverySettingHasItsDefaultOfItsOwnForm) {
    LogCapture log;
    // Starts from values other than the defaults; otherwise the comparison below would also pass
    // if LoadDataKeys did nothing.
    SetDataKeys(OtherValues);
    LoadDataKeys(); // no Oculent/Keys.xml in the program folder
    const std::map<std::string, DataKeyCheck> forms = {
        {DataKeyNames::ScramblerSeed, DecimalInt32Form()},  {DataKeyNames::ScramblerHeader, PrintableAsciiForm(10)},
        {DataKeyNames::ElementModelKey, HexDigitsForm(43)}, {DataKeyNames::HierarchyPassPhrase, HexDigitsForm(64)},
        {DataKeyNames::HierarchySalt, HexDigitsForm(64)},   {DataKeyNames::VoxelCachePassPhrase, HexDigitsForm(37)},
    };
    for (const std::string& name : FoundationSettings) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(IsDataKeyRegistered(name));
        EXPECT_EQ(GetDataKey(name), GetDataKeyDefault(name));
        EXPECT_TRUE(forms.at(name)(GetDataKey(name)));
    }
    EXPECT_EQ(GetScramblerSeed(), std::stoi(GetDataKeyDefault(DataKeyNames::ScramblerSeed)));
    // Neither the defaults now in force nor the values they replaced may show up in the log.
    for (const std::string& name : FoundationSettings)
        EXPECT_FALSE(log.Contains(GetDataKeyDefault(name))) << name;
    for (const auto& [name, value] : OtherValues)
        EXPECT_FALSE(log.Contains(value)) << name;
}

TEST_F(DataKeysTest, KeysFileValuesScrambleTablesAndOpenEncryptedFiles) {
    // LoadDataKeys takes no path, so the file has to lie at this place below the folder that the
    // fixture entered.
    testing_support::WriteFileBytes(folder_ / "Oculent/Keys.xml", KeysXml(OtherValues));
    LogCapture log;
    LoadDataKeys();
    for (const auto& [name, value] : OtherValues)
        EXPECT_EQ(GetDataKey(name), value) << name;
    EXPECT_EQ(GetScramblerSeed(), 987654321);

    // A table scrambled with the file's seed, behind the file's header.
    std::string payload = StoredString("Left kidney");
    // The header stays readable and the keystream begins with the first byte behind it, so the
    // header is not part of what Scramble gets.
    std::string table = "Tbl-Head#9" + Scramble(payload, 987654321);
    std::istringstream stream(table);
    Encryptor::Restart(stream);
    std::string text;
    ASSERT_TRUE(Encryptor::ReadString(stream, text));
    EXPECT_EQ(text, "Left kidney");

    testing_support::WriteFileBytes(folder_ / "table.tss", table);
    File file;
    ASSERT_EQ(file.Load("table.tss"), FileSuccess);
    // The same table as a loaded file: Reset moves the position to 10, just behind the header, and
    // Decrypt works from there to the end. That is why the first ten bytes are still the header
    // afterwards.
    Encryptor::Reset(file);
    EXPECT_EQ(file.GetPosition(), 10u);
    file.Decrypt();
    EXPECT_EQ(std::string(file.Bytes().begin(), file.Bytes().begin() + 10), "Tbl-Head#9");
    EXPECT_EQ(std::string(file.Bytes().begin() + 10, file.Bytes().end()), payload);

    // A file encrypted with the file's pass phrase and salt.
    std::string plain = testing_support::RandomBytes(3000, 7);
    testing_support::WriteFileBytes(folder_ / "Hierarchy.tss",
                                    testing_support::EncryptedZlib(plain,
                                                                   OtherValues.at(DataKeyNames::HierarchyPassPhrase),
                                                                   OtherValues.at(DataKeyNames::HierarchySalt)));
    // Takes the pass phrase and salt through GetDataKey, while the file was encrypted with the
    // values from OtherValues, so reading it back shows that the loaded settings really open
    // files.
    DecryptingFileStream in("Hierarchy.tss", "aes-256-cbc", GetDataKey(DataKeyNames::HierarchyPassPhrase),
                            GetDataKey(DataKeyNames::HierarchySalt));
    // The iterators read from the stream's buffer and do not set eofbit, so the check below asks
    // for bad() and not for eof(). The extra parentheses keep this line from being parsed as a
    // function declaration.
    std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(read, plain);
    EXPECT_FALSE(in.bad());

    for (const auto& [name, value] : OtherValues)
        EXPECT_FALSE(log.Contains(value)) << name;
}

TEST_F(DataKeysTest, ValueOfTheWrongFormKeepsTheDefaultAndLogsOnlyTheSettingName) {
    struct Case {
        std::string name;
        std::string value;
    };
    // Most values miss their form narrowly: headers of 9 and 11 characters where 10 are due,
    // 2147483648 as one above the largest int32, 63 hex digits instead of 64, 64 characters whose
    // last is G, and 38 digits instead of 37.
    const std::vector<Case> cases = {
        {DataKeyNames::ElementModelKey, "xyz"},
        {DataKeyNames::ScramblerHeader, "NINECHARS"},
        {DataKeyNames::ScramblerHeader, "ELEVENCHARS"},
        {DataKeyNames::ScramblerSeed, "2147483648"},
        {DataKeyNames::ScramblerSeed, "12ab"},
        {DataKeyNames::HierarchyPassPhrase, std::string(63, 'A')},
        {DataKeyNames::HierarchySalt, std::string(63, 'A') + "G"},
        {DataKeyNames::VoxelCachePassPhrase, std::string(38, '1')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " = " + c.value);
        testing_support::WriteFileBytes(folder_ / "Oculent/Keys.xml", KeysXml({{c.name, c.value}}));
        LogCapture log;
        // A refused value does not make the load fail: the file itself was readable, so the result
        // is still true and the one log line names the setting.
        EXPECT_TRUE(LoadDataKeys());
        EXPECT_EQ(GetDataKey(c.name), GetDataKeyDefault(c.name));
        EXPECT_EQ(log.LineCount(), 1);
        EXPECT_TRUE(log.Contains(c.name));
        EXPECT_FALSE(log.Contains(c.value));
    }
}

TEST_F(DataKeysTest, MissingElementOrValueAttribute) {
    testing_support::WriteFileBytes(folder_ / "Oculent/Keys.xml",
                                    "<Keys><ScramblerSeed Value=\"42\"/><ScramblerHeader/></Keys>");
    LogCapture log;
    ASSERT_TRUE(LoadDataKeysFile("Oculent/Keys.xml"));
    // A good value is taken although the element next to it in the same file is refused.
    EXPECT_EQ(GetScramblerSeed(), 42);
    // An element without its value counts as a value of the wrong form.
    EXPECT_EQ(GetDataKey(DataKeyNames::ScramblerHeader), GetDataKeyDefault(DataKeyNames::ScramblerHeader));
    EXPECT_EQ(log.Count(DataKeyNames::ScramblerHeader), 1);
    // Not named in the file: the default, silently.
    EXPECT_EQ(GetDataKey(DataKeyNames::HierarchySalt), GetDataKeyDefault(DataKeyNames::HierarchySalt));
    EXPECT_EQ(log.LineCount(), 1);
}

TEST_F(DataKeysTest, UnreadableFileGivesDefaultsAndOneLineWithoutContent) {
    const std::vector<std::string> files = {
        "<Keys><ScramblerSeed Value=\"77\"></Keys>",          // not well formed
        "<Settings><ScramblerSeed Value=\"77\"/></Settings>", // wrong root
        "",
    };
    for (const std::string& content : files) {
        SCOPED_TRACE(content);
        // A value that is not the default, so that the check below shows a failed load putting the
        // default back instead of leaving the earlier value.
        SetDataKeys({{DataKeyNames::ScramblerSeed, "5"}});
        testing_support::WriteFileBytes(folder_ / "Oculent/Keys.xml", content);
        LogCapture log;
        // Unlike a single wrong value, an unusable file makes the load return false. The second
        // text is well-formed XML, yet its seed 77 is not taken because the root is not Keys.
        EXPECT_FALSE(LoadDataKeysFile("Oculent/Keys.xml"));
        EXPECT_EQ(GetDataKey(DataKeyNames::ScramblerSeed), GetDataKeyDefault(DataKeyNames::ScramblerSeed));
        EXPECT_EQ(log.LineCount(), 1);
        EXPECT_FALSE(log.Contains("77"));
    }
}

TEST_F(DataKeysTest, LaterModuleRegistersItsOwnSettingBeforeOrAfterLoading) {
    testing_support::WriteFileBytes(folder_ / "Oculent/Keys.xml",
                                    "<Keys><TestLateMultiplier Value=\"-17\"/><TestLateAddend Value=\"x\"/>"
                                    "<TestEarlyModulus Value=\"65537\"/></Keys>");
    // Until the file is read, a newly registered setting has the default passed here; the load
    // then replaces it with 65537.
    ASSERT_TRUE(RegisterDataKey("TestEarlyModulus", DecimalInt32Form(), "2147483647"));
    EXPECT_EQ(GetDataKey("TestEarlyModulus"), "2147483647");
    ASSERT_TRUE(LoadDataKeys());
    EXPECT_EQ(GetDataKey("TestEarlyModulus"), "65537");

    // Registered after the file was read: its value is checked now.
    LogCapture log;
    // The load above met this name before it was registered and kept its value, so registering now
    // yields -17 at once and not the default 16807.
    ASSERT_TRUE(RegisterDataKey("TestLateMultiplier", DecimalInt32Form(), "16807"));
    EXPECT_EQ(GetDataKey("TestLateMultiplier"), "-17");
    // The file's "x" is not a decimal number. Registration still succeeds, the setting gets its
    // default 5, and one line is logged, which is the only one since the log capture began after
    // the load.
    ASSERT_TRUE(RegisterDataKey("TestLateAddend", DecimalInt32Form(), "5"));
    EXPECT_EQ(GetDataKey("TestLateAddend"), "5");
    EXPECT_EQ(log.Count("TestLateAddend"), 1);
    EXPECT_EQ(log.LineCount(), 1);

    // Refused registrations change nothing.
    EXPECT_FALSE(RegisterDataKey("TestLateAddend", DecimalInt32Form(), "6"));
    // The default has to pass the setting's own check: five digits do not fit a form of four, and
    // the name stays unregistered.
    EXPECT_FALSE(RegisterDataKey("TestBadDefault", HexDigitsForm(4), "12345"));
    EXPECT_FALSE(IsDataKeyRegistered("TestBadDefault"));
    EXPECT_FALSE(RegisterDataKey("", DecimalInt32Form(), "1"));
    EXPECT_FALSE(RegisterDataKey(DataKeyNames::ScramblerSeed, DecimalInt32Form(), "1"));
    EXPECT_EQ(GetDataKey("TestLateAddend"), "5");
    // Asking for an unknown name gives an empty string and no exception.
    EXPECT_EQ(GetDataKey("NotRegistered"), "");
}

TEST(DataKeyFormsTest, ChecksAcceptExactlyTheirForm) {
    struct Case {
        const char* form;
        DataKeyCheck check;
        std::string value;
        bool accepted;
    };
    // The int32 form limits the value and not the number of digits, so "-00000000042" passes,
    // while twenty nines, too large even for 64 bits, must be refused without wrapping around. For
    // printable text, space and ~ are the outermost accepted characters; 0x7F, a tab and 0xE9 are
    // not.
    const std::vector<Case> cases = {
        {"hex 4", HexDigitsForm(4), "0aF9", true},
        {"hex 4", HexDigitsForm(4), "0aG9", false},
        {"hex 4", HexDigitsForm(4), "123", false},
        {"hex 4", HexDigitsForm(4), "12345", false},
        {"hex 4", HexDigitsForm(4), "12 4", false},
        {"int32", DecimalInt32Form(), "0", true},
        {"int32", DecimalInt32Form(), "-2147483648", true},
        {"int32", DecimalInt32Form(), "2147483647", true},
        {"int32", DecimalInt32Form(), "2147483648", false},
        {"int32", DecimalInt32Form(), "-2147483649", false},
        {"int32", DecimalInt32Form(), "-00000000042", true},
        {"int32", DecimalInt32Form(), "99999999999999999999", false},
        {"int32", DecimalInt32Form(), "", false},
        {"int32", DecimalInt32Form(), "-", false},
        {"int32", DecimalInt32Form(), "+1", false},
        {"int32", DecimalInt32Form(), " 1", false},
        {"int32", DecimalInt32Form(), "1.5", false},
        {"printable 3", PrintableAsciiForm(3), "a ~", true},
        {"printable 3", PrintableAsciiForm(3), "ab", false},
        {"printable 3", PrintableAsciiForm(3), "ab\x7f", false},
        {"printable 3", PrintableAsciiForm(3), "a\tb", false},
        {"printable 3", PrintableAsciiForm(3), "a\xe9z", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.check(c.value), c.accepted) << c.form << " \"" << c.value << "\"";
}
