/*
 * Supplies the sample atlas's content as tables built in code. The structure table is the base:
 * layers, names and the tree's leaf labels are taken from it, while colours, diagnostic texts,
 * tumours and rules are literals that refer to its entries by id. A changed id therefore has to be
 * carried into those literals by hand. Areas and structures sit in static tables built on first
 * use, and the structure ranges are completed from the areas. The other lists are built afresh on
 * each call.
 */
#include "tools/atlasgen/SampleAnatomy.h"

#include <algorithm>

namespace sample_atlas {

namespace {

using Form = StructureForm;

// Both areas whole: the ranges are filled in from the area table.
constexpr int32_t AllSlices = -1;

// Runs inside the initialiser of SampleStructures' static, so it must not call SampleStructures or
// FindSampleStructure, which would enter that initialiser again.
std::vector<SampleStructure> MakeStructures() {
    // Each row gives id, name, aliases, slice ranges as {area, first, last}, layer and form; the
    // reference outline alone adds a false, which makes it not searchable. Trachea, for one, lies
    // on slices 1 to 7 of area 1 and 17 to 30 of area 2, in layer 2.
    std::vector<SampleStructure> table = {
        {100, "Skin", {"Body outline"}, {{1, AllSlices, 0}, {2, AllSlices, 0}}, 0, Form::Outline},
        {ReferenceOutlineId, "Reference outline", {}, {{1, AllSlices, 0}, {2, AllSlices, 0}}, 0, Form::Outline, false},
        {101, "Spinal cord", {}, {{1, 1, 18}, {2, AllSlices, 0}}, 4, Form::Filled},
        {102, "Vertebra", {"Vertebral body"}, {{1, 1, 18}, {2, AllSlices, 0}}, 1, Form::Filled},
        {103, "Esophagus", {"Oesophagus"}, {{1, 1, 9}, {2, AllSlices, 0}}, 2, Form::Filled},
        {104, "Trachea", {"Windpipe"}, {{1, 1, 7}, {2, 17, 30}}, 2, Form::Filled},
        {1001, "Brain", {}, {{1, 23, 39}}, 2, Form::Model},
        {1002, "Eye", {"Eyeball", "Globe"}, {{1, 27, 31}}, 4, Form::Model},
        {1003, "Vagus nerve", {}, {{1, 1, 19}}, 4, Form::Chain},
        {1004, "Mandible", {"Lower jaw"}, {{1, 13, 19}}, 1, Form::Filled},
        {1005, "Parotid gland", {"Parotid"}, {{1, 15, 24}}, 3, Form::Filled},
        {1006, "Submandibular gland", {}, {{1, 10, 15}}, 3, Form::Filled},
        {1007, "Thyroid gland", {"Thyroid"}, {{1, 2, 8}}, 3, Form::Model},
        {1008, "Larynx", {"Voice box"}, {{1, 8, 13}}, 2, Form::Filled},
        {1009, "Carotid artery", {"Common carotid artery"}, {{1, 1, 17}}, 3, Form::Filled},
        {1010, "Brainstem", {}, {{1, 19, 26}}, 4, Form::Filled},
        {1011, "Falx cerebri", {}, {{1, 27, 39}}, 4, Form::Line},
        {1012, "Tongue", {}, {{1, 14, 20}}, 2, Form::Filled},
        {1013, "Skull", {"Cranium"}, {{1, 21, 40}}, 1, Form::Filled},
        {2001, "Lung", {"Lungs"}, {{2, 3, 28}}, 2, Form::Model},
        {2002, "Heart", {}, {{2, 5, 19}}, 2, Form::Model},
        {2003, "Aorta", {}, {{2, 1, 27}}, 3, Form::Filled},
        {2004, "Sternum", {"Breastbone"}, {{2, 9, 26}}, 1, Form::Filled},
        {2005, "Ribs", {"Rib"}, {{2, AllSlices, 0}}, 1, Form::Filled},
        {2008, "Superior vena cava", {}, {{2, 17, 28}}, 3, Form::Filled},
    };
    for (SampleStructure& structure : table) {
        for (SliceRange& range : structure.ranges) {
            // The first slice alone marks a whole-area range, and the 0 beside it is only a
            // filler: {2, AllSlices, 0} becomes slices 1 to 30. The area number has to be one that
            // SampleAreas lists, as the lookup's result is used directly.
            if (range.first == AllSlices) {
                const SampleArea* area = FindSampleArea(range.area);
                range.first = area->sliceStart;
                range.last = area->sliceEnd;
            }
        }
    }
    return table;
}

std::array<uint8_t, 4> Opaque(uint8_t red, uint8_t green, uint8_t blue) {
    return {red, green, blue, 255};
}

// A tree node of the hierarchy before ids and file order are given.
struct TreeNode {
    std::string name;
    int32_t structureId = 0;
    std::vector<TreeNode> children;
};

// The label comes from the structure table, so the id must be in it; the tree then shows the same
// name as the name list.
TreeNode Leaf(int32_t structureId) {
    return {FindSampleStructure(structureId)->name, structureId, {}};
}

TreeNode Group(const std::string& name, std::initializer_list<int32_t> structureIds) {
    TreeNode group{name, 0, {}};
    for (int32_t id : structureIds)
        group.children.push_back(Leaf(id));
    return group;
}

} // namespace

// Both ends count: Trachea is on slice 7 of area 1 and not on slice 8. A structure with several
// ranges needs just one to match.
bool SampleStructure::OnSlice(int32_t area, int32_t slice) const {
    return std::any_of(ranges.begin(), ranges.end(), [&](const SliceRange& range) {
        return range.area == area && slice >= range.first && slice <= range.last;
    });
}

const std::vector<SampleArea>& SampleAreas() {
    static const std::vector<SampleArea> areas = {
        {1, "Head and Neck", 180, 220, 200, 5, 1, 40},
        {2, "Chest", 340, 240, 240, 8, 1, 30},
    };
    return areas;
}

const SampleArea* FindSampleArea(int32_t number) {
    for (const SampleArea& area : SampleAreas()) {
        if (area.number == number)
            return &area;
    }
    return nullptr;
}

const std::vector<SampleStructure>& SampleStructures() {
    static const std::vector<SampleStructure> structures = MakeStructures();
    return structures;
}

const SampleStructure* FindSampleStructure(int32_t id) {
    for (const SampleStructure& structure : SampleStructures()) {
        if (structure.id == id)
            return &structure;
    }
    return nullptr;
}

// The result is the kind number of an outline record. An outline and a chain share 1, a closed
// outline, while a model has no such number and gives -1. There is no default case, so a compiler
// can warn when a form is added.
int32_t OutlineKind(StructureForm form) {
    switch (form) {
    case Form::Filled:
        return 0;
    case Form::Line:
        return 3;
    case Form::Outline:
    case Form::Chain:
        return 1;
    case Form::Model:
        break;
    }
    return -1;
}

const char* FormName(StructureForm form) {
    switch (form) {
    case Form::Outline:
        return "outline";
    case Form::Filled:
        return "filled";
    case Form::Line:
        return "line";
    case Form::Chain:
        return "chain";
    case Form::Model:
        break;
    }
    return "model";
}

std::vector<LayerEntry> SampleLayers() {
    std::vector<LayerEntry> layers;
    for (const SampleStructure& structure : SampleStructures())
        layers.push_back({structure.id, structure.layer});
    return layers;
}

std::vector<StructureNameEntry> SampleStructureNames() {
    std::vector<StructureNameEntry> names;
    for (const SampleStructure& structure : SampleStructures()) {
        names.push_back({structure.id, static_cast<uint8_t>(structure.searchable ? 1 : 0), structure.name,
                         structure.name, structure.aliases});
    }
    return names;
}

// Written by hand, so a structure added to MakeStructures gets no colour of its own until it is
// added here.
std::vector<StructureColorEntry> SampleStructureColors() {
    // Tongue (1012) and Sternum (2004) have none: they take their layer's colour.
    return {
        {100, Opaque(233, 190, 160)},  {ReferenceOutlineId, Opaque(128, 128, 128)},
        {101, Opaque(255, 230, 120)},  {102, Opaque(230, 220, 200)},
        {103, Opaque(200, 120, 110)},  {104, Opaque(150, 200, 230)},
        {1001, Opaque(240, 180, 190)}, {1002, Opaque(245, 245, 240)},
        {1003, Opaque(250, 240, 90)},  {1004, Opaque(225, 215, 185)},
        {1005, Opaque(210, 150, 90)},  {1006, Opaque(190, 130, 80)},
        {1007, Opaque(170, 60, 80)},   {1008, Opaque(120, 170, 210)},
        {1009, Opaque(220, 40, 40)},   {1010, Opaque(235, 200, 160)},
        {1011, Opaque(180, 180, 220)}, {1013, Opaque(240, 235, 220)},
        {2001, Opaque(250, 170, 170)}, {2002, Opaque(180, 30, 40)},
        {2003, Opaque(200, 20, 30)},   {2005, Opaque(235, 225, 205)},
        {2008, Opaque(60, 80, 200)},
    };
}

// Any area but 2 gets the second list. Both hold six colours, while the layers in the structure
// table run from 0 to 4.
std::vector<std::array<uint8_t, 3>> SampleLayerColors(int32_t area) {
    if (area == 2)
        return {{225, 185, 155}, {238, 232, 215}, {215, 120, 125}, {205, 90, 90}, {250, 235, 110}, {150, 150, 150}};
    return {{230, 190, 160}, {240, 235, 220}, {200, 110, 120}, {200, 150, 100}, {250, 240, 120}, {160, 160, 160}};
}

std::vector<int32_t> SampleAvoidanceStructures() {
    return {101, 1010};
}

DiagnosticInfoTables SampleDiagnosticInfo() {
    DiagnosticInfoTables tables;
    tables.groups = {
        {10, "Organs at risk"},     {20, "Glands"}, {30, "Airway and digestive tract"}, {40, "Bones"},
        {50, "Vessels and nerves"},
    };
    // The third number is a group id from the list above. The text is passed on with
    // %LeftRightUpDownSideways still in it; nothing here replaces it.
    tables.records = {
        {100, 1, 10, "The skin marks the outer contour of the body."},
        {101, 0, 10, "The spinal cord carries the long motor and sensory tracts and must be spared."},
        {1010, 0, 10, "The brainstem controls breathing and circulation and tolerates little dose."},
        {1002, 0, 10, "The %LeftRightUpDownSideways eye and its lens are highly sensitive to radiation."},
        {2001, 0, 10, "The %LeftRightUpDownSideways lung limits the dose to the chest because of pneumonitis."},
        {2002, 0, 10, "The heart lies mostly left of the midline and is at risk of late cardiac damage."},
        {1005, 0, 20, "The %LeftRightUpDownSideways parotid gland produces most of the stimulated saliva."},
        {1006, 0, 20,
         "The %LeftRightUpDownSideways submandibular gland lies below the jaw and adds to resting saliva."},
        {1007, 0, 20, "The %LeftRightUpDownSideways thyroid lobe lies beside the trachea below the larynx."},
        {1008, 0, 30, "The larynx holds the vocal cords and protects the airway."},
        {104, 0, 30, "The trachea runs from the larynx down into the chest."},
        {103, 0, 30, "The esophagus runs behind the trachea from the pharynx to the stomach."},
        {1004, 0, 40, "The mandible forms the lower jaw and carries the lower teeth."},
        {102, 0, 40, "The vertebral bodies carry the weight of the trunk in front of the spinal canal."},
        {2005, 0, 40, "The %LeftRightUpDownSideways ribs form the bony wall of the chest."},
        {1009, 0, 50, "The %LeftRightUpDownSideways common carotid artery supplies the head and neck."},
        {1003, 0, 50, "The %LeftRightUpDownSideways vagus nerve runs in the carotid sheath beside the artery."},
        {2003, 0, 50, "The aorta carries blood from the heart to the body."},
    };
    // The first id owns the list after it: 1005 (Parotid gland) leads to 1006, 1009 and 1004. Here
    // and in the second lists the listed ids are structure ids, not always ones with a record
    // above, as 2008 shows.
    tables.relatedLists = {
        {1005, {1006, 1009, 1004}},
        {2001, {2005, 104, 2003}},
        {1008, {104, 103, 1007}},
    };
    tables.secondLists = {
        {1009, {1005, 1006}},
        {2002, {2003, 2008}},
    };
    return tables;
}

std::vector<TumorEntry> SampleTumors() {
    auto both = [](std::initializer_list<int32_t> ids) {
        std::vector<TumorStructureEntry> entries;
        for (int32_t id : ids)
            entries.push_back({id, 1, 1});
        return entries;
    };
    // Lateral tumours mark their same-side structures with the second flag: the tree shows the
    // second flag on the right for orientation 0, the side the target is shown on.
    auto secondOnly = [](std::initializer_list<int32_t> ids) {
        std::vector<TumorStructureEntry> entries;
        for (int32_t id : ids)
            entries.push_back({id, 0, 1});
        return entries;
    };
    auto join = [](std::vector<TumorStructureEntry> a, const std::vector<TumorStructureEntry>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const auto larynx = both({1008, 104, 103, 1007, 101, 1009});
    // In the third row join puts 1005, 1006, 1004 and 1009 with flags 0 and 1 before 1010 and 101
    // with 1 and 1.
    return {
        {1, 1, 1, {"Larynx", "Squamous cell carcinoma", "2", "0"}, 101, 1008, 1, 0, larynx},
        {1, 1, 1, {"Larynx", "Squamous cell carcinoma", "3", "1"}, 101, 1008, 1, 0, larynx},
        {1,
         1,
         1,
         {"Parotid gland", "Adenocarcinoma", "1", "0"},
         1010,
         1005,
         0,
         1,
         join(secondOnly({1005, 1006, 1004, 1009}), both({1010, 101}))},
        {1,
         1,
         2,
         {"Lung", "Non-small cell carcinoma", "2", "0"},
         101,
         2001,
         0,
         1,
         join(both({2001, 2002, 2003, 101, 103}), secondOnly({2005}))},
    };
}

// Sets the tree up with names and structure ids only, flattens it into placed with ids, parents
// and sibling order, then emits it level by level. A structure may hang in several places, as
// Vertebra and Skin do in both areas, and each place gets an id of its own.
std::vector<HierarchyEntry> SampleHierarchy() {
    const TreeNode root{"Anatomy",
                        0,
                        {
                            {"Head and Neck",
                             0,
                             {Group("Central nervous system", {1001, 1010, 101, 1011}), Group("Eye and orbit", {1002}),
                              Group("Bones", {1013, 1004, 102}), Group("Glands", {1005, 1006, 1007}),
                              Group("Airway and digestive tract", {1012, 1008, 104, 103}),
                              Group("Vessels and nerves", {1009, 1003}), Leaf(100)}},
                            {"Chest",
                             0,
                             {Group("Bones", {2005, 2004, 102}), Group("Respiratory system", {2001, 104}),
                              Group("Heart and great vessels", {2002, 2003, 2008}), Group("Nervous system", {101}),
                              Group("Digestive tract", {103}), Leaf(100)}},
                        }};

    // Ids: root 70000, areas 70001..., groups 70100 + 100 * area + n, leaves 71000 * area + n.
    struct Placed {
        HierarchyEntry entry;
        int32_t depth;
    };
    std::vector<Placed> placed{{{FirstHierarchyId, 0, 0, 0, root.name}, 0}};
    for (size_t a = 0; a < root.children.size(); ++a) {
        const TreeNode& area = root.children[a];
        // Area numbers follow from position, so the root's children must stand in the order of the
        // area numbers.
        const auto areaNumber = static_cast<int32_t>(a + 1);
        const int32_t areaId = FirstHierarchyId + areaNumber;
        placed.push_back({{areaId, FirstHierarchyId, 0, static_cast<uint32_t>(10 * areaNumber), area.name}, 1});
        int32_t groupNumber = 0;
        // Runs on through all groups of one area and its direct leaves, so leaf ids don't repeat
        // within the area.
        int32_t leafNumber = 0;
        for (size_t g = 0; g < area.children.size(); ++g) {
            const TreeNode& child = area.children[g];
            const auto order = static_cast<uint32_t>(10 * (g + 1));
            // A child without children is a leaf hung directly under the area, as Skin is. A group
            // given no ids would be taken for a leaf too.
            if (child.children.empty()) {
                // Head and Neck's leaves start at 71001 and Chest's at 72001, which leaves room
                // for 999 in the first. Skin follows the 17 grouped leaves of Head and Neck and
                // gets 71018.
                const int32_t id = 71000 + 1000 * (areaNumber - 1) + ++leafNumber;
                placed.push_back({{id, areaId, child.structureId, order, child.name}, 2});
                continue;
            }
            // The first group of area 1 is FirstHierarchyId + 101 and the second of area 2 is
            // FirstHierarchyId + 202, clear of the area ids at + 1 and + 2.
            const int32_t groupId = FirstHierarchyId + 100 * areaNumber + ++groupNumber;
            placed.push_back({{groupId, areaId, 0, order, child.name}, 2});
            for (size_t l = 0; l < child.children.size(); ++l) {
                const TreeNode& leaf = child.children[l];
                const int32_t id = 71000 + 1000 * (areaNumber - 1) + ++leafNumber;
                placed.push_back({{id, groupId, leaf.structureId, static_cast<uint32_t>(10 * (l + 1)), leaf.name}, 3});
            }
        }
    }
    // Level by level (parents first), each level backwards, so the file order is not the
    // sibling order and the reader's sort matters.
    std::vector<HierarchyEntry> items;
    // 3 is the deepest level made above, so a deeper node would not be written. Chest, with order
    // 20, comes out before Head and Neck with 10.
    for (int32_t depth = 0; depth <= 3; ++depth) {
        for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
            if (it->depth == depth)
                items.push_back(it->entry);
        }
    }
    return items;
}

// These are the ids SampleHierarchy gives the two areas, so both places must change together.
std::vector<int32_t> SampleHierarchyRoots() {
    return {FirstHierarchyId + 1, FirstHierarchyId + 2};
}

// A number in a rule can be a structure id or another rule's id: 80010 builds on 80001, which
// stands for "1005 OR 1006".
std::vector<LogicEntry> SampleRules() {
    return {
        {80001, "1005 OR 1006"},
        {80010, "80001 AND 1009 IMPLIES 1004"},
        {80011, "1008 EQUALS 104"},
        {80012, "(2001 AND NOT 2002) IMPLIES 2005"},
    };
}

// The last list holds diagnostic group ids from SampleDiagnosticInfo. Groups 30 and 40 are on
// neither tab.
std::vector<DiagnosticTabEntry> SampleDiagnosticTabs() {
    return {
        {"Organs at risk", "Organs at risk only", false, {10}},
        {"Glands and vessels", "Glands, vessels and nerves", false, {20, 50}},
    };
}

// Follows the diagnostic groups in their order. Bones (40) is the one group whose flag is false,
// and the order values run 0, 100, 200, 300, 400.
std::vector<HeaderDefault> SampleHeaderDefaults() {
    std::vector<HeaderDefault> headers;
    int32_t order = 0;
    for (const DiagnosticGroupEntry& group : SampleDiagnosticInfo().groups) {
        headers.push_back({group.id, group.id != 40, order, group.title});
        order += 100;
    }
    return headers;
}

std::vector<SliceThicknessRow> SampleSliceThicknesses() {
    std::vector<SliceThicknessRow> rows;
    for (const SampleArea& area : SampleAreas()) {
        rows.push_back(
            {area.number, area.sliceThickness, area.sliceStart, area.sliceEnd, area.scaleX, area.scaleY, area.scaleZ});
    }
    return rows;
}

} // namespace sample_atlas
