/*
 * Keeps a process-wide table of named text settings, each with a form check and a built-in
 * default, and answers lookups with the value in force. A file load or SetDataKeys hands a
 * complete set of found values to the registry, which re-evaluates every definition against it: a
 * value that passes its check wins, otherwise the default applies. The found values are kept, so a
 * setting registered after the load still picks up its value. One mutex guards all three maps, and
 * refusals are logged after it is released.
 */
#include "foundation/DataKeys.h"

#include <mutex>
#include <tinyxml.h>
#include <vector>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"

namespace {

// The built-in defaults, drawn once from a random source. The sample-data tools write the
// atlas files with them, so a program without Keys.xml reads its own sample data.
constexpr char DefaultScramblerSeed[] = "-180231312";
constexpr char DefaultScramblerHeader[] = "IW6NA63ZOJ";
constexpr char DefaultElementModelKey[] = "CF4CD6B1613D1CB2F251F95386CDF8CDF16253D4982";
constexpr char DefaultHierarchyPassPhrase[] = "CA34F3E840B615872B540A93B3F8E780F315B9BA71538AFD46A0983557593AB1";
constexpr char DefaultHierarchySalt[] = "006F8FB5BF64AEBCB18E9C1C6393A65A6F372708E05C42FE36C288775D062402";
constexpr char DefaultVoxelCachePassPhrase[] = "177728B74D34A3F2E251DA519212FBEE9F30E";

constexpr char KeysFilePath[] = "Oculent/Keys.xml";

// The check decides whether a found value may replace defaultValue. It runs while the registry's
// lock is held, so it must not call back into the registry: the mutex is not recursive.
struct Definition {
    DataKeyCheck check;
    std::string defaultValue;
};

// Settings, the values read last (by name, as found in the file) and the values in force.
// Never destroyed: start-up and static users may read keys at any time.
class DataKeyRegistry {
  public:
    // Add does not run the check, so whoever changes a built-in value or its form must keep the
    // two matching by hand. No lock is needed, as no other thread can reach the object during
    // construction.
    DataKeyRegistry() {
        Add(DataKeyNames::ScramblerSeed, DecimalInt32Form(), DefaultScramblerSeed);
        Add(DataKeyNames::ScramblerHeader, PrintableAsciiForm(10), DefaultScramblerHeader);
        Add(DataKeyNames::ElementModelKey, HexDigitsForm(43), DefaultElementModelKey);
        Add(DataKeyNames::HierarchyPassPhrase, HexDigitsForm(64), DefaultHierarchyPassPhrase);
        Add(DataKeyNames::HierarchySalt, HexDigitsForm(64), DefaultHierarchySalt);
        Add(DataKeyNames::VoxelCachePassPhrase, HexDigitsForm(37), DefaultVoxelCachePassPhrase);
    }

    // Refuses an empty name, a missing check, a name already defined and a default that fails its
    // own check. A found value of the wrong form does not make registration fail: the default is
    // put in force, the refusal is logged and the result is still true.
    bool Register(const std::string& name, DataKeyCheck check, const std::string& defaultValue) {
        std::vector<std::string> refused;
        {
            std::lock_guard lock(mutex_);
            if (name.empty() || !check || definitions_.count(name) != 0 || !check(defaultValue))
                return false;
            Add(name, std::move(check), defaultValue);
            // Looks the new name up among the values found earlier, so registration may come
            // before or after loading.
            Apply(name, refused);
        }
        ReportRefused(refused);
        return true;
    }

    bool IsRegistered(const std::string& name) {
        std::lock_guard lock(mutex_);
        return definitions_.count(name) != 0;
    }

    // The new set replaces the old one entirely: a setting absent from it returns to its default
    // instead of keeping its earlier value. The swap and the re-evaluation share one lock, so a
    // lookup never sees a half-applied set, though two separate lookups may fall on either side of
    // it.
    void Replace(std::map<std::string, std::string> found) {
        std::vector<std::string> refused;
        {
            std::lock_guard lock(mutex_);
            found_ = std::move(found);
            for (const auto& entry : definitions_)
                Apply(entry.first, refused);
        }
        ReportRefused(refused);
    }

    // Finds defined settings only; a name that was found in the file but never registered gives
    // "".
    std::string Value(const std::string& name) {
        std::lock_guard lock(mutex_);
        auto it = values_.find(name);
        return it == values_.end() ? std::string() : it->second;
    }

    std::string Default(const std::string& name) {
        std::lock_guard lock(mutex_);
        auto it = definitions_.find(name);
        return it == definitions_.end() ? std::string() : it->second.defaultValue;
    }

  private:
    void Add(const std::string& name, DataKeyCheck check, const std::string& defaultValue) {
        definitions_[name] = Definition{std::move(check), defaultValue};
        values_[name] = defaultValue;
    }

    // Caller holds the lock.
    void Apply(const std::string& name, std::vector<std::string>& refused) {
        // The name must already be defined, since at() throws otherwise.
        const Definition& definition = definitions_.at(name);
        auto found = found_.find(name);
        if (found == found_.end()) {
            values_[name] = definition.defaultValue;
        } else if (definition.check(found->second)) {
            values_[name] = found->second;
        } else {
            values_[name] = definition.defaultValue;
            refused.push_back(name);
        }
    }

    // Logged outside the registry's lock; the line names the setting, never the value.
    static void ReportRefused(const std::vector<std::string>& refused) {
        for (const std::string& name : refused)
            Log(FormatString("* %d|DataKeys Setting %s has the wrong form; its built-in value is kept", __LINE__,
                             name.c_str()));
    }

    // Guards the three maps below. Every name in definitions_ also has an entry in values_,
    // because Add fills both.
    std::mutex mutex_;
    std::map<std::string, Definition> definitions_;
    std::map<std::string, std::string> found_;
    std::map<std::string, std::string> values_;
};

DataKeyRegistry& Registry() {
    static DataKeyRegistry* registry = new DataKeyRegistry;
    return *registry;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

} // namespace

DataKeyCheck HexDigitsForm(size_t count) {
    return [count](const std::string& value) {
        if (value.size() != count)
            return false;
        for (char c : value) {
            if (!IsHexDigit(c))
                return false;
        }
        return true;
    };
}

DataKeyCheck DecimalInt32Form() {
    return [](const std::string& value) {
        size_t start = (!value.empty() && value[0] == '-') ? 1 : 0;
        if (value.size() == start)
            return false;
        int64_t magnitude = 0;
        for (size_t i = start; i < value.size(); ++i) {
            if (value[i] < '0' || value[i] > '9')
                return false;
            // The limit is tested after each digit, so the product stays far below the 64-bit
            // range however long the text is.
            magnitude = magnitude * 10 + (value[i] - '0');
            if (magnitude > 2147483648LL)
                return false;
        }
        // The negative range reaches one further: 2147483648 passes with a minus sign and fails
        // without one.
        return start == 1 ? magnitude <= 2147483648LL : magnitude <= 2147483647LL;
    };
}

DataKeyCheck PrintableAsciiForm(size_t count) {
    return [count](const std::string& value) {
        if (value.size() != count)
            return false;
        for (char c : value) {
            // Bytes above 0x7F fail either way: as negative numbers where char is signed, by the
            // upper bound where it is not.
            if (c < 0x20 || c > 0x7E)
                return false;
        }
        return true;
    };
}

bool RegisterDataKey(const std::string& name, DataKeyCheck check, const std::string& defaultValue) {
    return Registry().Register(name, std::move(check), defaultValue);
}

bool IsDataKeyRegistered(const std::string& name) {
    return Registry().IsRegistered(name);
}

bool LoadDataKeys() {
    return LoadDataKeysFile(KeysFilePath);
}

// True means the file was read and its root accepted, even if single values were then refused.
// Both false paths apply an empty set, which puts every setting back to its default.
bool LoadDataKeysFile(const std::string& path) {
    std::string nativePath = NativePath(path);
    if (!FileExists(nativePath)) {
        Registry().Replace({});
        return false;
    }
    TiXmlDocument document;
    const TiXmlElement* root = nullptr;
    if (document.LoadFile(nativePath.c_str()))
        root = document.RootElement();
    if (!root || std::string(root->Value()) != "Keys") {
        // TinyXML's error texts may quote the file; only the path is logged.
        Log(FormatString("* %d|LoadDataKeys %s cannot be read; the built-in keys are used", __LINE__,
                         nativePath.c_str()));
        Registry().Replace({});
        return false;
    }
    std::map<std::string, std::string> found;
    for (const TiXmlElement* element = root->FirstChildElement(); element; element = element->NextSiblingElement()) {
        const char* value = element->Attribute("Value");
        // An element without a value is kept as an empty text, which no form accepts.
        found.emplace(element->Value(), value ? value : "");
    }
    Registry().Replace(std::move(found));
    return true;
}

void SetDataKeys(const std::map<std::string, std::string>& values) {
    Registry().Replace(values);
}

std::string GetDataKey(const std::string& name) {
    return Registry().Value(name);
}

std::string GetDataKeyDefault(const std::string& name) {
    return Registry().Default(name);
}

int32_t GetScramblerSeed() {
    // The form check guarantees a decimal 32-bit value.
    return static_cast<int32_t>(std::stoll(GetDataKey(DataKeyNames::ScramblerSeed)));
}
