// MatrixForm without GL: showing, parsing and saving the sixteen boxes, the history list and a
// bound matrix.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "StandardControls.h"
#include "TestSupport.h"
#include "foundation/MainThread.h"
#include "foundation/TaskQueue.h"
#include "gui/Button.h"
#include "gui/DropDownBox.h"
#include "gui/MatrixForm.h"
#include "gui/TextBox.h"

// Drives a form that shows a 4 by 4 matrix as sixteen text boxes, handing its buttons and history
// list straight to EventOccured in place of mouse clicks. Save parses the boxes into the form's
// values, and into a bound matrix if there is one, and adds a history entry. Update goes the other
// way, from matrix to boxes, and choosing a history entry restores both values and boxes. Tests
// therefore fill the boxes, send an event and then read the side that should have changed.
extern char** environ;

namespace {

class MatrixFormTest : public StandardControlTest {
  protected:
    void SetUp() override {
        StandardControlTest::SetUp();
        form = std::make_unique<MatrixForm>(&root, "MatrixForm", 10, 10);
    }
    void TearDown() override {
        // The form goes first, then the tasks still queued are run while the base fixture's state
        // is up, so none are left for the next test.
        form.reset();
        MainTaskQueue().RunAll();
        StandardControlTest::TearDown();
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < 16; ++i)
            texts.push_back(form->GetBox(i)->GetText());
        return texts;
    }
    void SetTexts(const std::vector<std::string>& texts) {
        for (int32_t i = 0; i < 16; ++i)
            form->GetBox(i)->SetText(texts[static_cast<size_t>(i)]);
    }
    // Selects the entry and then sends the form the event itself, so the outcome doesn't depend on
    // whether selecting by code reports anything.
    void Choose(const std::string& itemText) {
        form->GetHistoryList()->SelectByText(itemText);
        form->EventOccured(form->GetHistoryList());
    }

    TestRoot root{1280, 1024};
    std::unique_ptr<MatrixForm> form;
};

TEST_F(MatrixFormTest, UpdateShowsTheIdentity) {
    form->EventOccured(form->GetUpdateButton());
    std::vector<std::string> texts = Texts();
    // Indices 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix, hence the test on multiples of
    // 5.
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(texts[i], i % 5 == 0 ? "1.00000" : "0.00000") << i;
    EXPECT_EQ(form->GetBox(7)->GetName(), "Boxes[7]");
}

TEST_F(MatrixFormTest, SaveParsesTheBoxesAndKeepsHistoryThatChoosingBringsBack) {
    // Text that isn't a number becomes 0, exponents and leading spaces are accepted, and "nan"
    // stays not-a-number. The 10000 digits are far beyond a float's range; the save only has to
    // get through them, and their result isn't checked.
    std::vector<std::string> first(16, "0");
    first[0] = "abc";
    first[1] = "-2.5e1";
    first[2] = "  3.25";
    first[3] = "nan";
    first[4] = std::string(10000, '7');
    SetTexts(first);
    form->EventOccured(form->GetSaveButton());
    const std::array<float, 16> saved = form->GetValues();
    EXPECT_EQ(saved[0], 0.0f);
    EXPECT_EQ(saved[1], -25.0f);
    EXPECT_EQ(saved[2], 3.25f);
    EXPECT_TRUE(std::isnan(saved[3]));

    SetTexts(std::vector<std::string>(16, "2"));
    form->EventOccured(form->GetSaveButton());
    ASSERT_EQ(form->GetHistory().size(), 2u);
    std::vector<DropDownItem> items = form->GetHistoryList()->GetItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, "Result 1");
    // The label counts from 1 but the item's value is the zero-based index into the history.
    EXPECT_EQ(items[0].value, "0");
    EXPECT_EQ(items[1].text, "Result 2");
    EXPECT_EQ(form->GetHistoryList()->GetSelectedText(), "Result 2");

    // The nines are never saved, so finding -25 in the boxes afterwards proves that restoring
    // overwrote them.
    SetTexts(std::vector<std::string>(16, "9"));
    Choose("Result 1");
    EXPECT_EQ(form->GetValues()[1], -25.0f);
    EXPECT_EQ(form->GetBox(1)->GetText(), "-25.00000");
    EXPECT_EQ(form->GetBox(0)->GetText(), "0.00000");
}

TEST_F(MatrixFormTest, OutOfRangeOrForeignItemValuesChangeNothing) {
    form->EventOccured(form->GetSaveButton());
    const std::array<float, 16> before = form->GetValues();
    // One save leaves a single entry, index 0. So "1" is just past the end, "-1" lies before the
    // start, and the twenty digits don't fit in 64 bits.
    for (const char* value : {"1", "-1", "99999999999999999999", "x", ""})
        form->RestoreEntry(value);
    EXPECT_EQ(form->GetValues(), before);
    form->GetHistoryList()->AddItem(DropDownItem("Foreign", "5"));
    Choose("Foreign");
    EXPECT_EQ(form->GetValues(), before);
}

TEST_F(MatrixFormTest, BoundMatrixIsReadByUpdateAndWrittenBySave) {
    std::array<float, 16> matrix{};
    // Quarters are exact in binary and need at most two decimals, so they survive the trip through
    // five-decimal text and can be compared for equality: entry 6 stays 1.5.
    for (size_t i = 0; i < 16; ++i)
        matrix[i] = static_cast<float>(i) / 4.0f;
    form->BindMatrix(matrix.data());
    form->EventOccured(form->GetUpdateButton());
    EXPECT_EQ(form->GetBox(5)->GetText(), "1.25000");
    form->GetBox(5)->SetText("-7.5");
    form->EventOccured(form->GetSaveButton());
    EXPECT_EQ(matrix[5], -7.5f);
    EXPECT_EQ(matrix[6], 1.5f);
}

// A locale made with localedef into a private folder; skipped when localedef is missing.
TEST_F(MatrixFormTest, NumbersUseAPointUnderACommaLocale) {
    testing_support::TempFolder locales;
    testing_support::ScopedEnvironment locpath("LOCPATH", locales.Path().c_str());
    const int made = testing_support::MakeGermanLocale(locales.Path(), "UTF-8");
    // A result of 0 means the tool is absent and skips the test; anything else but 1 counts as a
    // failure.
    if (made == 0)
        GTEST_SKIP() << "localedef is not installed";
    ASSERT_EQ(made, 1) << "localedef did not run";
    // This locale's decimal sign is a comma. Locale-bound parsing would stop at the point and read
    // "0.5" as 0 and "-2.5e1" as -2, and locale-bound printing would show "0,50000".
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    std::vector<std::string> texts(16, "0");
    texts[1] = "-2.5e1";
    texts[2] = "0.5";
    SetTexts(texts);
    form->EventOccured(form->GetSaveButton());
    form->EventOccured(form->GetUpdateButton());
    // The locale belongs to the whole process, so it is put back before the checks.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(form->GetValues()[1], -25.0f);
    EXPECT_EQ(form->GetValues()[2], 0.5f);
    EXPECT_EQ(form->GetBox(2)->GetText(), "0.50000");
}

} // namespace
