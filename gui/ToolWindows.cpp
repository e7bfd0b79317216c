#include "gui/ToolWindows.h"

#include <map>
#include <mutex>

#include "foundation/MainThread.h"
#include "gui/Form.h"
#include "gui/RootControl.h"

namespace {

// Never destroyed: forms held by other statics (the progress form) leave the registry from
// their destructors at exit, after this file's statics would have gone.
struct Registry {
    std::mutex mutex; // never held while a factory runs or a form is touched
    std::map<std::string, ToolFormFactory> factories;
    std::map<std::string, Form*> forms;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

std::mutex& RegistryMutex() {
    return TheRegistry().mutex;
}

std::map<std::string, ToolFormFactory>& Factories() {
    return TheRegistry().factories;
}

std::map<std::string, Form*>& Forms() {
    return TheRegistry().forms;
}

} // namespace

void RegisterToolForm(const std::string& name, ToolFormFactory factory) {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Factories()[name] = std::move(factory);
}

void UnregisterToolForm(const std::string& name) {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Factories().erase(name);
}

ToolFormFactory FindToolFormFactory(const std::string& name) {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    const auto found = Factories().find(name);
    return found == Factories().end() ? ToolFormFactory() : found->second;
}

void SetToolForm(const std::string& name, Form* form) {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    if (form)
        Forms()[name] = form;
    else
        Forms().erase(name);
}

void ForgetToolForm(const Form* form) {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    for (auto entry = Forms().begin(); entry != Forms().end();) {
        if (entry->second == form)
            entry = Forms().erase(entry);
        else
            ++entry;
    }
}

Form* FindToolForm(const std::string& name) {
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        const auto found = Forms().find(name);
        if (found != Forms().end())
            return found->second;
    }
    // Forms no row made (the agreement, message boxes) are the root's children, which only the
    // main thread may walk.
    RootControl* root = IsMainThread() ? RootControl::Instance() : nullptr;
    if (!root)
        return nullptr;
    for (Control* child : root->GetChildren()) {
        if (child && child->GetName() == name) {
            if (Form* form = dynamic_cast<Form*>(child))
                return form;
        }
    }
    return nullptr;
}
