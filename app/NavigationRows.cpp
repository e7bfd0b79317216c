/*
 * Ties the navigation client to the shell through callbacks: a check for the GUI tree lock, two
 * window factories and two links into the atlas hooks. The rest closes the connection at shutdown
 * and shows windows named in an environment variable, which works once those windows exist,
 * because it looks them up by name.
 */
#include "app/NavigationRows.h"

#include <cstdlib>

#include "app/FormCreation.h"
#include "atlas/AtlasHooks.h"
#include "foundation/Log.h"
#include "gui/Form.h"
#include "gui/GuiState.h"
#include "navigation/IGTLForm.h"
#include "navigation/IGTLInterface.h"
#include "navigation/NavigationPages.h"
#include "navigation/NavigationToolLinks.h"
#include "navigation/ProximityForm.h"

void RegisterNavigationRows() {
    IGTLInterface::SetLockCheck([] { return GuiTreeLock.IsHeldByCurrentThread(); });
    RegisterToolForm("IGTLForm",
                     [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                        int32_t height) -> Form* { return new IGTLForm(parent, name, top, left, width, height); });
    RegisterToolForm("ProximityForm",
                     [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                        int32_t height) -> Form* { return new ProximityForm(parent, name, top, left, width, height); });
    // Looked up at each call, so they follow the root document and the key form as they come and go.
    NavigationToolLinks& links = GetNavigationToolLinks();
    // While the atlas hook is empty the link does nothing, so navigation may call it at any time.
    links.NavigateToStructure = [](int32_t id) {
        if (const auto& navigate = GetAtlasHooks().navigatePage)
            navigate(id);
    };
    links.SetKeyFormStructureText = [](const std::string& text) {
        if (const auto& keyFormText = GetAtlasHooks().keyFormText)
            keyFormText(text);
    };
}

void DisconnectNavigationAtShutdown() {
    Log("Shutdown step: ButtonDisconnect");
    CloseNavigationAtShutdown();
}

std::vector<std::string> ShowFormsFromEnvironment() {
    std::vector<std::string> shown;
    const char* value = std::getenv("OCULENT_SHOW_FORMS");
    if (!value)
        return shown;
    const std::string names = value;
    size_t start = 0;
    // The last name ends at the end of the text, which puts start one past the size and stops the
    // loop. "A,,B" has size 4: start goes 0, 2, 3, 5, and the empty name between the commas is
    // skipped.
    while (start <= names.size()) {
        size_t end = names.find(',', start);
        if (end == std::string::npos)
            end = names.size();
        const std::string name = names.substr(start, end - start);
        start = end + 1;
        if (name.empty())
            continue;
        if (Form* form = FindToolForm(name)) {
            form->Show();
            form->BringToFront();
            shown.push_back(name);
        } else {
            Log("OCULENT_SHOW_FORMS: no tool window named " + name);
        }
    }
    return shown;
}
