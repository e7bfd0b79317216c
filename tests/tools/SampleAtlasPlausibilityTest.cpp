// Plausibility and consistency of the decoded sample: geometry of the outlines in body
// millimetres (scaled as the body-area loader scales them) and the links between the tables.
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

#include "SampleDecoding.h"
#include "foundation/DataKeys.h"
#include "tools/atlasgen/SampleAtlasFixture.h"

using namespace sample_atlas;
using namespace sample_decoding;

namespace {

// The points and triangles are in body millimetres, while `record` keeps the grid values. It
// points into the `records` of the owning DecodedArea, so an Outline is valid only as long as that
// vector is neither resized nor destroyed.
struct Outline {
    const OutlineRecord* record = nullptr;
    std::vector<Point2> points;
    std::vector<std::array<Point2, 3>> triangles;
};

// One decoded package together with its scaled outlines. Moving a DecodedArea keeps the pointers
// in `outlines` intact because the vector storage moves along, but a copy's outlines would still
// point at the records of the source.
struct DecodedArea {
    const SampleArea* area = nullptr;
    std::vector<OutlineRecord> records;
    std::vector<Outline> outlines;
};

// The loader's scaling: each factor rounded to float first, the product rounded to float.
Point2 ToBody(const SampleArea& area, const GridPoint& point) {
    // A grid coordinate of 512 corresponds to the full scale of the area. With scaleX 256 the
    // factor is 0.5, so grid x 100 becomes 100 mm-scaled by half, which is 50.
    const auto fx = static_cast<float>(area.scaleX / 512);
    const auto fy = static_cast<float>(area.scaleY / 512);
    return {static_cast<float>(point.x * fx), static_cast<float>(point.y * fy)};
}

// Builds the list on first use and returns the same list afterwards, so the tests share one
// decoding run and must not depend on which of them runs first. The order of the areas is that of
// SampleAreas(); several tests rely on index 0 being the head and index 1 the chest.
const std::vector<DecodedArea>& Decoded() {
    static const std::vector<DecodedArea> areas = [] {
        SampleAtlasFixture::Get();
        SetDataKeys({});
        std::vector<DecodedArea> decoded;
        for (const SampleArea& area : SampleAreas()) {
            // Only the address of the area is kept, so the elements of SampleAreas() have to live
            // as long as this static list.
            DecodedArea entry{&area, {}, {}};
            // Area 1 is read from "B1.zip.tiny", the others from names such as "B2.zip". The same
            // flag tells the package reader whether the payload must be inflated, so name and flag
            // have to change together.
            const bool tiny = area.number == 1;
            const std::string name = "B" + std::to_string(area.number) + (tiny ? ".zip.tiny" : ".zip");
            // A fatal ASSERT cannot be used here because it returns without a value and this
            // lambda returns one. After a failure the entry is still appended, which keeps the
            // indexes of the later areas in place.
            EXPECT_TRUE(
                ReadBodyAreaPackage(SampleAtlasFixture::Get().Path("Oculent/Tess/" + name), tiny, entry.records));
            decoded.push_back(std::move(entry));
        }
        // The outlines are built in a second pass, when all records are in their final vectors.
        // From here on `records` is no longer changed, so the addresses stored in the outlines
        // stay valid, also when `decoded` is returned.
        for (DecodedArea& entry : decoded) {
            for (const OutlineRecord& record : entry.records) {
                Outline outline{&record, {}, {}};
                for (const GridPoint& point : record.points)
                    outline.points.push_back(ToBody(*entry.area, point));
                for (const auto& triangle : record.triangles) {
                    outline.triangles.push_back({ToBody(*entry.area, triangle[0]), ToBody(*entry.area, triangle[1]),
                                                 ToBody(*entry.area, triangle[2])});
                }
                entry.outlines.push_back(std::move(outline));
            }
        }
        return decoded;
    }();
    return areas;
}

// Even-odd crossing test.
bool Inside(const std::vector<Point2>& polygon, const Point2& p) {
    bool inside = false;
    // j trails i by one and starts at the last point, so the closing edge is tested too. For an
    // empty polygon size() - 1 wraps round, but the loop body is never entered and the result is
    // false.
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point2& a = polygon[i];
        const Point2& b = polygon[j];
        // A vertex exactly at p.y counts as not above, so a boundary passing through it is counted
        // once. The first condition also rejects horizontal edges, which keeps the divisor from
        // being zero. For a = (0, 0), b = (4, 8) and p = (1, 4) the edge is met at x = 2; 1 < 2,
        // so the flag flips.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// Counts the polygon edges whose ends lie on different sides of the horizontal line at y. A closed
// outline gives an even number: 0 or 2 for a convex one, and 4 where the line cuts two separate
// arms.
int CrossingsWithLineY(const std::vector<Point2>& polygon, double y) {
    int crossings = 0;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        if ((polygon[i].y > y) != (polygon[j].y > y))
            ++crossings;
    }
    return crossings;
}

double TriangleArea(const std::array<Point2, 3>& t) {
    // Half the absolute cross product of two edges, so the winding does not matter. The corners
    // (0, 0), (4, 0) and (0, 3) give |4 * 3 - 0 * 0| / 2 = 6.
    return std::abs((t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y)) / 2;
}

// Ids whose outlines must occur in mirrored pairs on a slice. An id added here must have an even
// number of outlines on every slice where it appears.
const std::set<int32_t> PairedStructures = {1003, 1005, 1006, 1009, 2005};

} // namespace

// The first pass indexes the skin (id 100) by slice and counts the reference outlines; the second
// tests each point of the other outlines against the skin of its own slice.
TEST(SampleAtlasPlausibility, EveryOutlineLiesInsideItsSlicesSkin) {
    for (const DecodedArea& area : Decoded()) {
        std::map<int32_t, const Outline*> skins;
        std::map<int32_t, int> references;
        for (const Outline& outline : area.outlines) {
            if (outline.record->structureId == 100)
                skins[outline.record->slice] = &outline;
            if (outline.record->structureId == ReferenceOutlineId)
                ++references[outline.record->slice];
        }
        for (int32_t slice = area.area->sliceStart; slice <= area.area->sliceEnd; ++slice) {
            // operator[] yields 0 for a slice without a reference outline, so a gap shows up as a
            // failed comparison with the area and slice in the message.
            EXPECT_EQ(references[slice], 1) << "area " << area.area->number << " slice " << slice;
            EXPECT_EQ(skins.count(slice), 1u);
        }
        for (const Outline& outline : area.outlines) {
            const int32_t id = outline.record->structureId;
            if (id == 100)
                continue;
            // at() throws when the slice has no skin, so an outline on a slice outside the checked
            // range ends the test instead of being passed over.
            const Outline& skin = *skins.at(outline.record->slice);
            for (const Point2& point : outline.points) {
                // The reference outline lies outside the skin, everything else inside.
                ASSERT_EQ(Inside(skin.points, point), id != ReferenceOutlineId)
                    << id << " area " << area.area->number << " slice " << outline.record->slice;
            }
        }
    }
}

// Groups the paired structures by slice and id, then looks for a partner for every outline on the
// low-x side. Points are compared index by index, so a partner must list its points in the
// corresponding order, not just have the same shape.
TEST(SampleAtlasPlausibility, PairedOutlinesMirrorAboutTheMidline) {
    for (const DecodedArea& area : Decoded()) {
        const double midline = area.area->MidlineX();
        std::map<std::pair<int32_t, int32_t>, std::vector<const Outline*>> bySliceAndStructure;
        for (const Outline& outline : area.outlines) {
            if (PairedStructures.count(outline.record->structureId))
                bySliceAndStructure[{outline.record->slice, outline.record->structureId}].push_back(&outline);
        }
        for (const auto& [key, outlines] : bySliceAndStructure) {
            ASSERT_EQ(outlines.size() % 2, 0u) << key.second;
            for (const Outline* right : outlines) {
                // The first point alone decides the side. Outlines on the other side are not
                // searched for themselves; they serve as candidates in the inner loop.
                if (right->points[0].x >= midline)
                    continue;
                bool mirrored = false;
                // The candidates include the outline itself, which matches only if all its points
                // lie practically on the midline.
                for (const Outline* left : outlines) {
                    // Sizes are compared first because i indexes both point lists.
                    bool all = left->points.size() == right->points.size();
                    for (size_t i = 0; all && i < right->points.size(); ++i) {
                        // Reflection about midline m takes x to 2m - x. With m = 100, a point at x
                        // = 90 needs a partner at 110: 200 - 90 - 110 = 0. The y values must agree
                        // directly.
                        all = std::abs(2 * midline - right->points[i].x - left->points[i].x) < 0.001 &&
                              std::abs(right->points[i].y - left->points[i].y) < 0.001;
                    }
                    mirrored = mirrored || all;
                }
                EXPECT_TRUE(mirrored) << key.second << " slice " << key.first;
            }
        }
    }
}

// Compares each record with its predecessor, in file order: within a run of equal slices the layer
// may stay or rise, and a slice may not come back after another one has begun.
TEST(SampleAtlasPlausibility, RecordsAreGroupedBySliceWithLayersAscending) {
    for (const DecodedArea& area : Decoded()) {
        // Holds every slice whose run has begun. For the slices 1, 1, 2, 1 the last insert finds 1
        // already present, which reports a split run.
        std::set<int32_t> closed;
        const OutlineRecord* previous = nullptr;
        bool drawOrderDiffersFromFileOrder = false;
        for (const OutlineRecord& record : area.records) {
            if (previous && previous->slice == record.slice) {
                EXPECT_LE(previous->layer, record.layer);
                // One pair of neighbours on the same layer with a falling drawOrder is enough.
                // Without it, a loader that skipped the sort would give the same result as one
                // that sorts.
                if (previous->layer == record.layer && previous->drawOrder > record.drawOrder)
                    drawOrderDiffersFromFileOrder = true;
            } else {
                EXPECT_TRUE(closed.insert(record.slice).second) << "slice " << record.slice << " split";
            }
            EXPECT_EQ(record.area, area.area->number);
            EXPECT_EQ(record.kept, 0);
            EXPECT_EQ(record.discarded, 0);
            EXPECT_EQ(record.points.size(), 48u);
            // The lookup result is dereferenced directly, so every record's id must have an entry
            // among the sample structures.
            EXPECT_EQ(record.name, FindSampleStructure(record.structureId)->name);
            previous = &record;
        }
        // The loader's sort by draw-order key changes the order somewhere.
        EXPECT_TRUE(drawOrderDiffersFromFileOrder) << area.area->number;
    }
}

// Combines two conditions on outlines of kind 0: every triangle's centroid lies within the
// outline, and the triangle areas add up to the outline's area. A gap lowers the sum and an
// overlap raises it. Other kinds must carry no triangles.
TEST(SampleAtlasPlausibility, FillTrianglesCoverTheirOutlines) {
    for (const DecodedArea& area : Decoded()) {
        for (const Outline& outline : area.outlines) {
            if (outline.record->kind != 0) {
                EXPECT_TRUE(outline.triangles.empty());
                continue;
            }
            double covered = 0;
            for (const auto& triangle : outline.triangles) {
                covered += TriangleArea(triangle);
                const Point2 centroid{(triangle[0].x + triangle[1].x + triangle[2].x) / 3,
                                      (triangle[0].y + triangle[1].y + triangle[2].y) / 3};
                ASSERT_TRUE(Inside(outline.points, centroid)) << outline.record->structureId;
            }
            // The tolerance is relative, a thousandth of the covered area: 2000 square millimetres
            // may differ by 2. With no triangles it is 0, so a filled outline that has an area but
            // no triangles fails.
            EXPECT_NEAR(covered, PolygonArea(outline.points), 1e-3 * covered) << outline.record->structureId;
        }
    }
}

TEST(SampleAtlasPlausibility, TheMandibleIsAnArchOpenBehind) {
    int seen = 0;
    for (const Outline& outline : Decoded()[0].outlines) {
        if (outline.record->structureId != 1004)
            continue;
        ++seen;
        // Starts below any coordinate in the sample, so the first point replaces it. Larger y lies
        // further back, which makes the maximum the end of the arms.
        double maxY = -1e9;
        for (const Point2& point : outline.points)
            maxY = std::max(maxY, point.y);
        // A coronal line through the arms, 5 mm in front of their ends.
        EXPECT_EQ(CrossingsWithLineY(outline.points, maxY - 5), 4) << "slice " << outline.record->slice;
    }
    // Without this count the test would pass if no outline with the id were found.
    EXPECT_EQ(seen, 7);
}

// Slice numbers rise from each area's feet end toward the head: the head end's structures lie on
// the higher slices, the skin widens from the neck into the skull, and the chest's top (its neck
// end) holds the trachea on its last slices.
TEST(SampleAtlasPlausibility, SliceNumbersRiseFromTheFeetEndTowardTheHead) {
    // Returns an ordered set, so begin() is the lowest slice of the structure and rbegin() the
    // highest.
    const auto slicesOf = [](const DecodedArea& area, int32_t id) {
        std::set<int32_t> slices;
        for (const Outline& outline : area.outlines)
            if (outline.record->structureId == id)
                slices.insert(outline.record->slice);
        return slices;
    };
    const DecodedArea& head = Decoded()[0];
    const struct { int32_t higher, lower; } pairs[] = {{1013, 1008}, {1010, 104}, {1011, 1004}, {1013, 1009}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE(std::to_string(pair.higher) + " above " + std::to_string(pair.lower));
        const std::set<int32_t> higher = slicesOf(head, pair.higher), lower = slicesOf(head, pair.lower);
        // Dereferencing begin() or rbegin() of an empty set is undefined, so both sets must be
        // known to hold something before the comparison.
        ASSERT_FALSE(higher.empty());
        ASSERT_FALSE(lower.empty());
        // The two ranges may not even touch: slices 20 to 25 against 5 to 12 pass because 20 > 12,
        // while a shared slice fails.
        EXPECT_GT(*higher.begin(), *lower.rbegin());
    }
    // 1013 and 104 both occur in the pairs above, whose assertions have already shown that their
    // sets are not empty.
    EXPECT_EQ(*slicesOf(head, 1013).rbegin(), head.area->sliceEnd) << "the skull reaches the crown";
    EXPECT_EQ(*slicesOf(head, 104).begin(), head.area->sliceStart) << "the trachea leaves at the neck end";
    // The skin: the crown's slice narrowest, the skull's widest above the neck's.
    const auto skinWidth = [&](int32_t slice) {
        for (const Outline& outline : head.outlines)
            if (outline.record->structureId == 100 && outline.record->slice == slice) {
                double low = 1e9, high = -1e9;
                for (const Point2& point : outline.points) {
                    low = std::min(low, point.x);
                    high = std::max(high, point.x);
                }
                return high - low;
            }
        // Reached when the slice has no skin. It is written 0.0 because both returns of the lambda
        // must deduce the same type, double.
        return 0.0;
    };
    EXPECT_LT(skinWidth(head.area->sliceEnd), skinWidth(head.area->sliceStart));
    // 30 and 5 are fixed slice numbers in the head area, so they must be chosen anew if its slice
    // range changes.
    EXPECT_GT(skinWidth(30), skinWidth(5));

    const DecodedArea& chest = Decoded()[1];
    const std::set<int32_t> trachea = slicesOf(chest, 104);
    ASSERT_FALSE(trachea.empty());
    EXPECT_EQ(*trachea.rbegin(), chest.area->sliceEnd);
    // The whole trachea must lie in the upper half of the chest. For slices 40 to 60 the middle is
    // 50, so its first slice has to be 51 or higher.
    EXPECT_GT(*trachea.begin(), (chest.area->sliceStart + chest.area->sliceEnd) / 2);
}

// Structure 1003 is the only one in the head with chain and link keys. Its outlines form one chain
// per side, with the slice number as the link.
TEST(SampleAtlasPlausibility, TheVagusNerveIsTwoChains) {
    const SampleArea& head = *Decoded()[0].area;
    std::map<int32_t, std::vector<int32_t>> linksByChain;
    for (const Outline& outline : Decoded()[0].outlines) {
        if (outline.record->structureId != 1003) {
            EXPECT_EQ(outline.record->chainKey, 0);
            EXPECT_EQ(outline.record->linkKey, 0);
            continue;
        }
        EXPECT_EQ(outline.record->linkKey, outline.record->slice);
        // Compares two truth values, so it checks both directions: the right chain lies below the
        // midline, and whatever lies below the midline belongs to the right chain.
        EXPECT_EQ(outline.points[0].x < head.MidlineX(), outline.record->chainKey == RightChainKey);
        linksByChain[outline.record->chainKey].push_back(outline.record->linkKey);
    }
    ASSERT_EQ(linksByChain.size(), 2u);
    for (const auto& [chain, links] : linksByChain) {
        EXPECT_TRUE(chain == RightChainKey || chain == LeftChainKey);
        EXPECT_EQ(links.size(), 19u);
        // The links were collected in file order, so this also shows that the chain's slices
        // ascend in the file.
        EXPECT_TRUE(std::is_sorted(links.begin(), links.end()));
    }
}

// Collects structure ids from each table that refers to them, then checks all of them against the
// name table and the layer table. Hierarchy items and diagnostic groups have ids of their own and
// are checked against their own sets.
TEST(SampleAtlasPlausibility, EveryReferencedStructureHasANameAndALayer) {
    const std::string tess = SampleAtlasFixture::Get().Path("Oculent/Tess/");
    std::set<int32_t> named, layered;
    for (const StructureNameEntry& entry : ReadStructureNames(tess + "snames2.tss"))
        named.insert(entry.id);
    for (const LayerEntry& entry : ReadLayerTable(tess + "L.tss"))
        layered.insert(entry.structureId);

    // Keyed by the kind of source, so a failure message tells which table holds the unresolved id.
    std::map<std::string, std::set<int32_t>> referenced;
    for (const DecodedArea& area : Decoded()) {
        for (const OutlineRecord& record : area.records)
            referenced["package"].insert(record.structureId);
        std::vector<ModelEntry> models;
        ASSERT_TRUE(ReadElementModelFile(tess + "Z" + std::to_string(area.area->number) + ".zip.tiny", models));
        for (const ModelEntry& model : models)
            referenced["model"].insert(model.structureId);
    }
    std::vector<HierarchyEntry> items;
    ASSERT_TRUE(ReadHierarchyFile(tess + "Hierarchy.tss", items));
    std::set<int32_t> itemIds;
    for (const HierarchyEntry& item : items) {
        itemIds.insert(item.id);
        // A structureId of 0 marks an item that refers to no structure, so there is nothing to
        // look up.
        if (item.structureId != 0)
            referenced["hierarchy"].insert(item.structureId);
    }
    std::set<int32_t> ruleIds;
    for (const LogicEntry& rule : ReadLogicFile(tess + "I.tss")) {
        ruleIds.insert(static_cast<int32_t>(rule.id));
        std::istringstream words(rule.text);
        for (std::string word; words >> word;) {
            // Skips leading signs in a word, and stoi stops at the first character after the
            // digits: "(1003)" gives 1003. Words without digits carry no id.
            const size_t digits = word.find_first_of("0123456789");
            if (digits == std::string::npos)
                continue;
            const int32_t id = std::stoi(word.substr(digits));
            // Structures and rules share the rule text and are told apart by range alone: below
            // FirstRuleId is a structure, from there on another rule.
            if (id < FirstRuleId)
                referenced["rule"].insert(id);
            else
                EXPECT_TRUE(id <= LastRuleId) << rule.text;
        }
    }
    const DiagnosticInfoTables info = ReadDiagnosticInfo(tess + "diaginfo2.tss");
    std::set<int32_t> groupIds;
    for (const DiagnosticGroupEntry& group : info.groups)
        groupIds.insert(group.id);
    for (const DiagnosticRecordEntry& record : info.records)
        referenced["diagnostic record"].insert(record.structureId);
    for (const auto* lists : {&info.relatedLists, &info.secondLists}) {
        for (const StructureListEntry& list : *lists) {
            referenced["related list"].insert(list.key);
            referenced["related list"].insert(list.ids.begin(), list.ids.end());
        }
    }
    for (const TumorEntry& tumor : ReadTumors(tess + "tumors.tss")) {
        referenced["tumour"].insert({tumor.riskStructureId, tumor.targetStructureId});
        for (const TumorStructureEntry& entry : tumor.structures)
            referenced["tumour"].insert(entry.structureId);
    }
    for (const auto& [source, ids] : referenced) {
        for (int32_t id : ids) {
            EXPECT_TRUE(named.count(id)) << source << " " << id;
            EXPECT_TRUE(layered.count(id)) << source << " " << id;
        }
    }

    // Hierarchies.dat names items; tabs and default headers name diagnostic groups.
    for (int32_t root : SampleHierarchyRoots())
        EXPECT_TRUE(itemIds.count(root)) << root;
    for (const DiagnosticTabEntry& tab : SampleDiagnosticTabs()) {
        for (int32_t group : tab.groupIds)
            EXPECT_TRUE(groupIds.count(group)) << group;
    }
    for (const HeaderDefault& header : SampleHeaderDefaults())
        EXPECT_TRUE(groupIds.count(header.groupId)) << header.groupId;

    // The three id ranges are disjoint, and none is 0 or 1.
    for (int32_t id : named)
        EXPECT_TRUE(id > 1 && (id < 10000 || id == ReferenceOutlineId)) << id;
    for (int32_t id : itemIds)
        EXPECT_TRUE(id >= FirstHierarchyId && id <= LastHierarchyId) << id;
    for (int32_t id : ruleIds)
        EXPECT_TRUE(id >= FirstRuleId && id <= LastRuleId) << id;
}

// Works on the hierarchy in memory, not on the decoded file. The first item is the root and is
// exempt from the parent check; every other item's parent must already have been seen, so one
// forward pass can build the tree.
TEST(SampleAtlasPlausibility, HierarchyListsParentsFirstAndSiblingsOutOfOrder) {
    std::set<int32_t> seen;
    std::map<int32_t, std::vector<uint32_t>> ordersByParent;
    const std::vector<HierarchyEntry> items = SampleHierarchy();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].id, FirstHierarchyId);
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            EXPECT_TRUE(seen.count(items[i].parentId)) << items[i].id;
            ordersByParent[items[i].parentId].push_back(items[i].order);
        }
        EXPECT_TRUE(seen.insert(items[i].id).second) << items[i].id;
        if (items[i].structureId != 0) {
            EXPECT_EQ(items[i].name, FindSampleStructure(items[i].structureId)->name);
        }
    }
    // At least one parent must list its children out of order, such as 2 before 1; otherwise a
    // reader that ignored `order` would go unnoticed.
    bool unsorted = false;
    for (const auto& [parent, orders] : ordersByParent)
        unsorted = unsorted || !std::is_sorted(orders.begin(), orders.end());
    EXPECT_TRUE(unsorted);
}
