// The scene set-up of the atlas view: the sample's body areas through DataSynk::LoadScene with
// their log, model lists, layers and colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "BodyAreaTestSupport.h"
#include "ModelTestSupport.h"
#include "TestLog.h"
#include "atlas/AvoidanceStructures.h"
#include "tools/atlasgen/SampleAtlasFixture.h"
#include "tools/atlasgen/SampleShapes.h"

namespace {

using namespace sample_atlas;

// Loads body areas through the view and checks what is left in the shared lists of model elements
// and layers, in the colours and in the log. Tests that change atlas files first call
// UseSampleCopy, which works on a copy in the test's own folder; the others use the sample as it
// is. ExpectModelListsWhole works out the expected lists from the element table, so it fits
// whichever area was loaded last, and ExpectInOrder follows the load through its log lines.
class SceneSetupTest : public AtlasViewTest {
  protected:
    // A writable copy of the sample atlas as the program folder.
    void UseSampleCopy() {
        ASSERT_TRUE(SampleAtlasFixture::Get().CopyTo(folder_.Path()));
        UseProgramFolder(folder_.Path());
        // The colours are dropped and loaded again after the program folder has changed, so the
        // load runs with the copy in place.
        ResetBezierObjectColorsForTesting();
        LoadBezierObjectColors();
    }
};

// Each of the lines, in this order, somewhere in the log; the position after the last.
size_t ExpectInOrder(const std::string& log, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        // The search starts where the last match ended, so a line that occurs only earlier in the
        // log counts as missing.
        const size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing in order: " << line;
        // Without a match there is no position to go on from, so the check stops and returns the
        // last one reached.
        if (found == std::string::npos)
            return at;
        at = found + line.size();
    }
    return at;
}

void ExpectModelListsWhole() {
    std::set<Element*> expected;
    for (Element* element : AllElements())
        if (!element->models.empty())
            expected.insert(element);
    const auto& listed = ModelElements();
    // Comparing as sets ignores order and repeats; the size check after it catches an element
    // listed twice.
    EXPECT_EQ(std::set<Element*>(listed.begin(), listed.end()), expected);
    EXPECT_EQ(listed.size(), expected.size()) << "every element with models once";
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(), CompareElementLayers));
    int32_t largest = 0;
    for (const Element* element : listed) {
        // Layers of model elements start at 1, which is why the list for layer 0 must be empty
        // below.
        EXPECT_GE(element->layer, 1);
        largest = std::max(largest, element->layer);
    }
    // The maximum is taken over the elements with models, not over the whole element table.
    EXPECT_EQ(MaxLayer, largest);
    // There is one list per layer from 0 up to the maximum, so a MaxLayer of 3 means four lists.
    ASSERT_EQ(ElementLayers().size(), size_t(MaxLayer) + 1);
    EXPECT_TRUE(ElementLayers()[0].empty());
    size_t layered = 0;
    for (size_t layer = 0; layer < ElementLayers().size(); ++layer)
        for (const Element* element : ElementLayers()[layer]) {
            EXPECT_EQ(size_t(element->layer), layer);
            ++layered;
        }
    // Each element sits in the list of its own layer, and the total equals the number listed, so
    // an element left out of the layers would show here.
    EXPECT_EQ(layered, listed.size());
}

TEST_F(SceneSetupTest, SampleSceneLogsItsStepsAndListsEveryModelElementOnce) {
    UseSampleAtlas();
    testing_support::TestLog log;
    view_->LoadScene(1);
    EXPECT_TRUE(ModelsLoaded);
    // The last two lines carry the sizes of the model element list and of the whole element table,
    // read here after the load has finished.
    ExpectInOrder(log.Text(),
                  {"Loading Body Area", "Loading Special Elements", "Loading Typical Elements",
                   "Built Elements Success", "RO Elements Success", "OWRO: " + std::to_string(ModelElements().size()),
                   "OLL: " + std::to_string(AllElements().size())});
    EXPECT_EQ(log.Text().find("Unable to load RenderObjects"), std::string::npos);
    ExpectModelListsWhole();
    // Fixed ids guard against a load that made no models, where the expected and the listed sets
    // would both be empty and still agree.
    for (int32_t id : {1001, 1002, 1003, 1007})
        EXPECT_NE(std::find(ModelElements().begin(), ModelElements().end(), Element::Lookup(id, false)),
                  ModelElements().end())
            << id;
    // A second load of the same area lists nothing twice.
    view_->LoadScene(1);
    ExpectModelListsWhole();
}

TEST_F(SceneSetupTest, ASecondAreaLeavesNoElementOfTheFirstListed) {
    UseSampleAtlas();
    view_->LoadScene(1);
    // The list is copied because the second load changes it. The element pointers are used again
    // afterwards, so elements have to outlive a change of area.
    const std::vector<Element*> first = ModelElements();
    view_->LoadScene(2);
    ExpectModelListsWhole();
    for (Element* element : first)
        EXPECT_EQ(std::find(ModelElements().begin(), ModelElements().end(), element), ModelElements().end())
            << element->id;
    for (int32_t id : {2001, 2002})
        EXPECT_NE(std::find(ModelElements().begin(), ModelElements().end(), Element::Lookup(id, false)),
                  ModelElements().end())
            << id;
}

TEST_F(SceneSetupTest, ModelColoursComeFromTheAvoidanceAndColourTables) {
    UseSampleCopy();
    // Brainstem is an avoidance structure; here it also gets a model.
    std::vector<ModelEntry> models = SampleModelEntries(1);
    models.push_back({1010, BoxText(glm::dvec3(80, 100, 80), glm::dvec3(100, 120, 100))});
    WriteTable("Z1.zip.tiny", WriteElementModelFile(models));
    // The avoidance set is loaded before the scene so that it is there when the model of 1010 gets
    // its colour.
    LoadAvoidanceStructures();
    view_->LoadScene(1);
    Element* brainstem = Element::Lookup(1010, false);
    ASSERT_NE(brainstem, nullptr);
    const auto yellow = [](const ColorRGBA& c) { return c.red == 255 && c.green == 255 && c.blue == 0; };
    EXPECT_TRUE(yellow(brainstem->color));
    EXPECT_TRUE(yellow(brainstem->defaultColor));
    // Yellow has to survive a reset, so it must be the default colour too and not just the current
    // one.
    Element::ResetAll();
    EXPECT_TRUE(yellow(brainstem->color));
    ColorRGBA tableColor;
    // A fatal check, because without a table entry for 1001 there would be no colour to compare
    // with. The comparison covers red, green and blue alone.
    ASSERT_TRUE(FindBezierObjectColor(1001, tableColor));
    const Element* brain = Element::Lookup(1001, false);
    EXPECT_EQ(std::tie(brain->color.red, brain->color.green, brain->color.blue),
              std::tie(tableColor.red, tableColor.green, tableColor.blue));
}

TEST_F(SceneSetupTest, AMissingModelFileIsLoggedAfterTheSpecialElementsStep) {
    UseSampleCopy();
    std::filesystem::remove(TablePath("Z1.zip.tiny"));
    // Set beforehand so that the check after the load can tell an untouched flag from one that was
    // cleared.
    ModelsLoaded = true;
    testing_support::TestLog log;
    view_->LoadScene(1);
    // The typical elements step still follows the error, so a missing model file does not end the
    // load.
    ExpectInOrder(log.Text(), {"Loading Special Elements", "Unable to load RenderObjects", "Loading Typical Elements"});
    EXPECT_TRUE(ModelsLoaded) << "a missing file leaves the flag";
    // Only the tubes are models now.
    ExpectModelListsWhole();
    // The element may be absent or present without models; both count as zero here, and Lookup
    // with false does not create it.
    EXPECT_EQ(Element::Lookup(1002, false) ? Element::Lookup(1002, false)->models.size() : 0u, 0u);
}

} // namespace
