/*
 * Turns a binary table of logic statements into expanded clause trees and evaluates them against a
 * list of ids. LoadLogicStatements sets the order: ReadLogicFile fills the locked record store,
 * CopyLogicRecords takes a snapshot, AddStatement normalises and parses each record into
 * statements_ and index_, and ExpandAll cuts references before it expands. The cutting has to come
 * first, because it makes the graph of definition references acyclic and bounds its depth.
 * LoadedFlag is stored last, after which Evaluate can walk statements_ without a lock.
 */
#include "atlas_ui/LogicEngine.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "atlas/ScrambledTable.h"
#include "foundation/Locks.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"
#include "foundation/Workers.h"

namespace {

// The smallest record: id, stored size, length and the closing zero byte.
constexpr int64_t MinLogicRecordSize = 8 + 4 + 4 + 1;

// Guards RecordStore(); the functions here that touch the store hold it for the whole access.
CriticalSection& RecordStoreLock() {
    static CriticalSection lock;
    return lock;
}

std::vector<LogicRecord>& RecordStore() {
    static std::vector<LogicRecord> store;
    return store;
}

// Stays false when the store held no record to load, so a missing table never counts as loaded.
std::atomic<bool> LoadedFlag{false};

// The mutex guards both other fields. started stays true after the worker has ended, so a finished
// load is not repeated until the test reset clears it.
struct LoaderState {
    std::mutex mutex;
    bool started = false;
    WorkerHandle worker;
};

LoaderState& Loader() {
    static LoaderState state;
    return state;
}

// Folds the bytes from the highest down: 01 02 00 00 gives 0x0201 = 513. bytes may be at most 8,
// the buffer's size; on a short read value is left as it was.
bool ReadLittleEndian(std::istream& stream, uint64_t& value, int bytes) {
    unsigned char buffer[8] = {};
    if (!stream.read(reinterpret_cast<char*>(buffer), bytes))
        return false;
    value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | buffer[i];
    return true;
}

// The deepest nesting of the text's parentheses; a ")" without an open "(" opens nothing.
int64_t ParenthesisDepth(const std::string& text) {
    // "(()())" gives 2, and "a)(b" gives 1 because the stray ")" leaves depth at 0.
    int64_t depth = 0;
    int64_t deepest = 0;
    for (char c : text) {
        if (c == '(')
            deepest = std::max(deepest, ++depth);
        else if (c == ')' && depth > 0)
            --depth;
    }
    return deepest;
}

// A term of a statement's tree that names a definition of the index.
struct Reference {
    // Not owned: it points into a statement's tree, so it holds only while that statement lives.
    Clause* clause = nullptr;
    // 1 at the statement's side.
    int32_t depth = 0;
    int64_t term = 0;
    // A position in the definitions vector, not an id; order, low, component and expandedDepth use
    // the same numbering.
    size_t target = 0;
};

} // namespace

bool ReadLogicFile(const std::string& path) {
    if (path.empty())
        return false;
    ScopedLock lock(RecordStoreLock());
    std::vector<LogicRecord>& store = RecordStore();
    // Cleared before the file is opened, so a failed open leaves an empty store and not the
    // previous records. An empty path has already returned and changes nothing.
    store.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    file.seekg(0, std::ios::end);
    const int64_t size = static_cast<int64_t>(file.tellg());
    file.seekg(0, std::ios::beg);
    uint64_t count = 0;
    // A failed tellg gives -1 and ends here too.
    if (size < 4 || !ReadLittleEndian(file, count, 4)) {
        Log("Logic file has no record count: " + path);
        return false;
    }
    // A count no file of this size can hold reserves only what the bytes could hold.
    store.reserve(static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), (size - 4) / MinLogicRecordSize)));
    // The count is only a claim: for a 38-byte file at most (38 - 4) / 17 = 2 records were
    // reserved, whatever it says, and the first failed read ends the loop.
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t id = 0;
        LogicRecord record;
        if (!ReadLittleEndian(file, id, 8) || !ReadStringFromStream(file, record.text)) {
            Log("Logic file cut at record " + std::to_string(i) + ": " + path);
            break;
        }
        record.id = static_cast<int64_t>(id);
        store.push_back(std::move(record));
    }
    return true;
}

std::vector<LogicRecord> CopyLogicRecords() {
    ScopedLock lock(RecordStoreLock());
    return RecordStore();
}

std::shared_ptr<Intelligence> Intelligence::GetInstance() {
    static std::shared_ptr<Intelligence> instance;
    static std::once_flag made;
    std::call_once(made, [] { instance = std::make_shared<Intelligence>(); });
    return instance;
}

// Keywords become symbols first, so that padding and bracketing deal with one spelling for each
// operator. Spaces are collapsed only after those steps, which can add more of them. One
// non-overlapping pass shortens three or four spaces to two, and the second shortens two to one.
// Last, the blanks just inside parentheses go, so "( a )" ends as "(a)".
std::string Intelligence::NormaliseStatement(const std::string& original) {
    std::string text = RemoveAll("\n", RemoveAll("\r", original));
    static const std::pair<const char*, const char*> Keywords[] = {
        {"AND", "^"}, {"OR", "|"}, {"NOT", "!"}, {"IMPLIES", "=>"}, {"EQUALS", "=="}};
    for (const auto& [keyword, op] : Keywords)
        text = ReplaceAll(op, keyword, text);
    for (const char* op : {"^", "|", "!", "=>", "=="})
        text = PadLogicOperator(text, op);
    text = BracketLogicSides(text, "==");
    text = BracketLogicSides(text, "=>");
    for (int pass = 0; pass < 2; ++pass)
        text = ReplaceAll(" ", "  ", text);
    text = ReplaceAll(")", " )", text);
    text = ReplaceAll("(", "( ", text);
    return ToUpper(text);
}

bool Intelligence::AddStatement(int64_t id, const std::string& text) {
    LogicOperatorTable();
    if (std::count(text.begin(), text.end(), '(') != std::count(text.begin(), text.end(), ')'))
        return false;
    // Measured on the raw text, so that a too deeply nested statement is dropped before
    // Logic::Create sees it.
    if (ParenthesisDepth(text) > MaxLogicDepth) {
        Log("Logic statement nested too deeply: " + std::to_string(id));
        return false;
    }
    std::shared_ptr<Logic> statement = Logic::Create(id, NormaliseStatement(text));
    if (!statement)
        return false;
    // With a repeated id both statements stay in statements_, while index_ keeps only the later
    // one.
    statements_.push_back(statement);
    index_[id] = std::move(statement);
    return true;
}

// Works in three stages: collect each definition's references, cut those that lie on a cycle, then
// measure how deep each definition gets once expanded and cut what would pass MaxLogicDepth. A cut
// is a KeepTerm on the clause that holds the term. The depth stage relies on the cycles being
// gone.
void Intelligence::CutDefinitionReferences() {
    // The definitions other statements can name: index entries without an operator.
    std::vector<Logic*> definitions;
    std::unordered_map<int64_t, size_t> definitionOf;
    for (const auto& [id, statement] : index_) {
        if (statement && statement->GetType() == ectNone && statement->GetLeft()) {
            definitionOf[id] = definitions.size();
            definitions.push_back(statement.get());
        }
    }
    // Walks the trees without recursion; each clause once (a shared one after an expansion).
    const auto referencesOf = [&](const Logic& statement) {
        std::vector<Reference> references;
        std::vector<std::pair<Clause*, int32_t>> stack;
        std::unordered_map<const Clause*, bool> seen;
        for (const auto& side : {statement.GetLeft(), statement.GetRight()})
            if (side)
                stack.emplace_back(side.get(), 1);
        int32_t deepest = 0;
        while (!stack.empty()) {
            const auto [clause, depth] = stack.back();
            stack.pop_back();
            if (!seen.emplace(clause, true).second)
                continue;
            deepest = std::max(deepest, depth);
            for (int64_t term : clause->GetTerms()) {
                const auto found = definitionOf.find(term);
                if (found != definitionOf.end() && !clause->IsKeptTerm(term))
                    references.push_back({clause, depth, term, found->second});
            }
            for (const auto& sub : clause->GetSubclauses())
                if (sub)
                    stack.emplace_back(sub.get(), depth + 1);
        }
        return std::make_pair(std::move(references), deepest);
    };

    const size_t count = definitions.size();
    std::vector<std::vector<Reference>> references(count);
    std::vector<int32_t> ownDepth(count, 0);
    for (size_t i = 0; i < count; ++i)
        std::tie(references[i], ownDepth[i]) = referencesOf(*definitions[i]);

    // Strongly connected components (Tarjan, iterative): a reference inside one leads back.
    constexpr size_t Unvisited = static_cast<size_t>(-1);
    // order is the visit number and low the smallest visit number known to be reachable on the
    // stack. If 0 names 1 and 1 names 0, they get orders 0 and 1; the way back sets low[1] to 0,
    // so 1 closes no component, and both are popped together when 0 is done.
    std::vector<size_t> order(count, Unvisited), low(count, 0), component(count, Unvisited);
    std::vector<bool> onStack(count, false);
    std::vector<size_t> tarjanStack;
    size_t counter = 0, components = 0;
    for (size_t root = 0; root < count; ++root) {
        if (order[root] != Unvisited)
            continue;
        std::vector<std::pair<size_t, size_t>> calls{{root, 0}};
        order[root] = low[root] = counter++;
        tarjanStack.push_back(root);
        onStack[root] = true;
        while (!calls.empty()) {
            // Both names refer into calls.back(), so neither may be used after calls grows or
            // shrinks; that is why the branch below continues at once and why done is a copy.
            auto& [node, next] = calls.back();
            if (next < references[node].size()) {
                // next moves on before the descent, so the node resumes with its following
                // reference.
                const size_t target = references[node][next++].target;
                if (order[target] == Unvisited) {
                    order[target] = low[target] = counter++;
                    tarjanStack.push_back(target);
                    onStack[target] = true;
                    calls.emplace_back(target, 0);
                } else if (onStack[target]) {
                    low[node] = std::min(low[node], order[target]);
                }
                continue;
            }
            const size_t done = node;
            calls.pop_back();
            if (!calls.empty())
                low[calls.back().first] = std::min(low[calls.back().first], low[done]);
            // Nothing earlier on the stack is reachable from done, so everything above it, and
            // itself, forms one component.
            if (low[done] == order[done]) {
                size_t member = Unvisited;
                do {
                    member = tarjanStack.back();
                    tarjanStack.pop_back();
                    onStack[member] = false;
                    component[member] = components;
                } while (member != done);
                ++components;
            }
        }
    }
    for (size_t i = 0; i < count; ++i) {
        bool cut = false;
        for (Reference& reference : references[i]) {
            // A definition that names itself is caught here as well, since its target shares its
            // component.
            if (component[reference.target] == component[i]) {
                reference.clause->KeepTerm(reference.term);
                cut = true;
            }
        }
        if (cut)
            Log("Logic definition cycle: " + std::to_string(definitions[i]->GetId()));
        // What is left has no cycle, so the walk below ends and finishes each target before the
        // definitions that name it.
        std::erase_if(references[i], [&](const Reference& r) { return r.clause->IsKeptTerm(r.term); });
    }

    // Expanded depths, definitions first that name no other (post-order over what is left).
    std::vector<int32_t> expandedDepth(count, 0);
    const auto limitDepth = [&expandedDepth](const Logic& statement, std::vector<Reference>& refs, int32_t own) {
        int32_t deepest = own;
        bool cut = false;
        for (const Reference& reference : refs) {
            // The term gives way to the target's tree, whose first level counts as 1: a reference
            // at depth 3 to a definition of expanded depth 4 reaches 7. A cut reference adds
            // nothing to deepest, as its clause is already counted in own.
            const int32_t reached = reference.depth + expandedDepth[reference.target];
            if (reached > MaxLogicDepth) {
                reference.clause->KeepTerm(reference.term);
                cut = true;
            } else {
                deepest = std::max(deepest, reached);
            }
        }
        if (cut)
            Log("Logic definition chain too deep: " + std::to_string(statement.GetId()));
        return deepest;
    };
    // 0 is unvisited, 1 is on the walk and 2 is finished.
    std::vector<char> state(count, 0);
    for (size_t root = 0; root < count; ++root) {
        if (state[root])
            continue;
        std::vector<std::pair<size_t, size_t>> calls{{root, 0}};
        state[root] = 1;
        while (!calls.empty()) {
            auto& [node, next] = calls.back();
            if (next < references[node].size()) {
                const size_t target = references[node][next++].target;
                if (!state[target]) {
                    state[target] = 1;
                    calls.emplace_back(target, 0);
                }
                continue;
            }
            const size_t done = node;
            calls.pop_back();
            // The targets' expandedDepth values are final by now, and the cuts made here keep this
            // one within the limit for whoever names it.
            expandedDepth[done] = limitDepth(*definitions[done], references[done], ownDepth[done]);
            state[done] = 2;
        }
    }
    // Every other statement (rules, definitions a later record replaced) names finished ones.
    for (const auto& statement : statements_) {
        // Comparing the pointer as well as the id matters: a replaced definition shares its id
        // with the one in index_ but has a tree of its own that still needs limiting.
        const auto found = definitionOf.find(statement->GetId());
        if (found != definitionOf.end() && definitions[found->second] == statement.get())
            continue;
        auto [refs, own] = referencesOf(*statement);
        limitDepth(*statement, refs, own);
    }
}

void Intelligence::ExpandAll() {
    CutDefinitionReferences();
    // Walks statements_ and not index_, so statements whose id was taken over by a later record
    // are expanded too.
    for (const auto& statement : statements_) {
        if (statement->GetLeft())
            statement->GetLeft()->Expand(index_, 0);
        if (statement->GetRight())
            statement->GetRight()->Expand(index_, 0);
    }
}

std::vector<LogicResult> Intelligence::Evaluate(std::vector<int64_t> facts) {
    std::vector<LogicResult> results;
    for (const auto& statement : statements_) {
        // Made anew for each statement, so nothing from a rule that does not apply carries over
        // into the next result.
        LogicResult result;
        if (statement->Resolve(facts, result))
            results.push_back(std::move(result));
    }
    return results;
}

void LoadLogicStatements(const std::string& path) {
    const std::shared_ptr<Intelligence> engine = Intelligence::GetInstance();
    // The return value is not needed: a file that cannot be opened leaves the store empty, and the
    // whole records before a cut are still used.
    ReadLogicFile(path);
    const std::vector<LogicRecord> records = CopyLogicRecords();
    if (records.empty())
        return;
    for (const LogicRecord& record : records)
        engine->AddStatement(record.id, record.text);
    engine->ExpandAll();
    LoadedFlag.store(true, std::memory_order_release);
}

void StartLogicLoader() {
    LoaderState& loader = Loader();
    std::lock_guard<std::mutex> lock(loader.mutex);
    if (loader.started)
        return;
    loader.started = true;
    // Resolved on the calling thread; the worker captures its own copy of the string.
    const std::string path = NativePath(AtlasTablePath("I.tss"));
    loader.worker = StartWorker("Logic loader", [path] { LoadLogicStatements(path); });
}

void StopLogicLoader() {
    WorkerHandle worker;
    {
        std::lock_guard<std::mutex> lock(Loader().mutex);
        // Only the handle is taken under the mutex. Joining while holding it would block other
        // callers of the loader functions until the whole file was processed.
        worker = Loader().worker;
    }
    worker.Join();
}

bool LogicStatementsLoaded() {
    return LoadedFlag.load(std::memory_order_acquire);
}

void ResetLogicEngineForTesting() {
    StopLogicLoader();
    {
        std::lock_guard<std::mutex> lock(Loader().mutex);
        Loader().started = false;
        Loader().worker = WorkerHandle();
    }
    {
        ScopedLock lock(RecordStoreLock());
        RecordStore().clear();
    }
    const std::shared_ptr<Intelligence> engine = Intelligence::GetInstance();
    // Cleared without a lock, which needs the join above: the loader is the one thread that fills
    // these containers.
    engine->statements_.clear();
    engine->index_.clear();
    LoadedFlag.store(false, std::memory_order_release);
}
