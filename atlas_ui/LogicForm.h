// LogicForm: the tool window "Intelligence": a header (tabs "Elements" and "Results", the
// structure search) over the Elements page (LogicUIDForm) or the Results page (LogicResultForm).
// Its constructor starts the logic loader; until the statements are loaded it hides itself
// every frame. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/Form.h"

class AutoLayout;
class Button;
class Label;
class LogicResultForm;
class LogicSearchBox;
class LogicUIDForm;
class ToggleButton;
class VerticalLayout;

class LogicForm : public Form {
  public:
    LogicForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~LogicForm() override;

    // Hidden while the statements are not loaded.
    void OnUpdate() override;
    // The tabs switch pages, the close box hides; the search box and "ButtonAdd" do nothing.
    void EventOccured(Control* sender) override;
    // The tab's page becomes the content; the other tab is unchecked.
    void SelectTab(Control* tab);

    LogicUIDForm* GetElementsPage() const { return uidForm_; }
    LogicResultForm* GetResultsPage() const { return resultForm_; }
    LogicSearchBox* GetSearchBox() const { return textSearch_; }
    ToggleButton* GetElementsTab() const { return buttonUIDs_; }
    ToggleButton* GetResultsTab() const { return buttonResults_; }
    Button* GetAddButton() const { return buttonAdd_; }
    VerticalLayout* GetElementsLayout() const { return elementsPage_; }
    VerticalLayout* GetResultsLayout() const { return resultsPage_; }

  private:
    VerticalLayout* elementsPage_ = nullptr;
    VerticalLayout* resultsPage_ = nullptr;
    Label* labelSearch_ = nullptr;
    LogicSearchBox* textSearch_ = nullptr;
    Button* buttonAdd_ = nullptr;
    ToggleButton* buttonUIDs_ = nullptr;
    ToggleButton* buttonResults_ = nullptr;
    LogicUIDForm* uidForm_ = nullptr;
    LogicResultForm* resultForm_ = nullptr;
    // The header both pages share, and the layouts around it and the pages.
    VerticalLayout* header_ = nullptr;
    std::vector<AutoLayout*> ownedLayouts_;
};

// The two pages of the one LogicForm while it exists, else null.
extern LogicUIDForm* LogicUIDPage;
extern LogicResultForm* LogicResultPage;
