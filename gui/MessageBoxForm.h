// The system's one shared message form. It never blocks: ShowMessageBox fills it with a
// caption, a wrapped text, an icon and a set of buttons, centres it and returns at once; a
// pressed button hides it and calls the caller's callback with the button's number. While
// shown it takes every click, so the rest of the GUI waits for the answer; it keeps the front
// place among its siblings until it is answered.
//
// ShowMessageBox may be called from any thread: the log lines go to the caller's log at once,
// the form is filled and shown on the main thread (posted to MainTaskQueue from workers, in
// call order, under GuiTreeLock). Callbacks run on the main thread. A new message while one
// is shown replaces its contents and callback; a replaced callback is never called.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gui/Form.h"

class AutoLayout;
class Label;
class PictureButton;
class PictureControl;

// The button numbers passed to callbacks, and their mask bits (1 << number).
enum MessageBoxButton : int32_t {
    MessageBoxOk = 0,
    MessageBoxYes = 1,
    MessageBoxNo = 2,
    MessageBoxCancel = 3,
    MessageBoxAccept = 4,
    MessageBoxDecline = 5,
};

class MessageBoxForm : public Form {
  public:
    using Callback = std::function<void(int32_t)>;

    // Without close box; only "OK" shown; modal. The icon is picture 179 when a GL context is
    // current. The buttons are 4 line heights wide and 3 high at least, and as large as their
    // whole picture with the caption below it needs.
    MessageBoxForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~MessageBoxForm() override;

    // Steps 2-7 of a message: size, title, wrapped text, buttons of the mask, layout, centred
    // and shown, the callback stored. Main thread.
    void Present(int32_t mask, const std::string& text, const std::string& caption, Callback callback);
    // The icon, the "QuadSpacer" and the label in a row, "DefaultSpacer", then the six buttons
    // in a centred row (hidden ones keep their place); arranged with margins 10 and 10.
    void RebuildLayout();

    // Every point while shown.
    bool Contains(const MouseEventArgs& event) override;
    // While shown: forms shown or raised later stay behind it, so that the form taking every
    // click is the one the user sees in front.
    bool IsTopMost() override;
    // Only the six buttons answer: the form hides, remembers the number, calls the callback
    // and logs "EventOccured (LastReturn=n)". Other senders (a click on the text) are ignored.
    void EventOccured(Control* sender) override;
    void OnMouseMove(MouseEventArgs& event) override;
    void OnLeftClick(MouseEventArgs& event) override;
    // Nothing is saved or restored.
    bool SerializeState(bool save, int32_t context, TiXmlNode* node) override;

    int32_t GetLastReturn() const { return lastReturn_; }
    PictureControl* GetIcon() const { return icon_; }
    Label* GetLabel() const { return label_; }
    PictureButton* GetButton(int32_t number) const;

  private:
    // Sizes every button (one width for all, the widest caption's) for the current font.
    void FitButtons();

    PictureControl* icon_ = nullptr;
    Label* label_ = nullptr;
    std::array<PictureButton*, 6> buttons_{};
    int32_t lastReturn_ = 0;
    Callback callback_;
    // The nested layouts of the last RebuildLayout, deleted by the next one (the form deletes
    // the last ones with its content).
    std::vector<AutoLayout*> rowLayouts_;
};

// The form ShowMessage and ShowMessageBox use without a form of their own; set by the shell
// when it makes the form (null: messages are only logged).
MessageBoxForm* SharedMessageForm();
void SetSharedMessageForm(MessageBoxForm* form);

// Logs "CAPTION = ", "MESSAGE = " and "MBTYPE = " lines, then shows the message (null form: the
// shared one). Mask bits: 1 OK, 2 Yes, 4 No, 8 Cancel, 16 Accept, 32 Decline. Never waits.
void ShowMessageBox(int32_t mask, const std::string& text, MessageBoxForm* form, const std::string& caption,
                    MessageBoxForm::Callback callback = {});
// The same with a member function of an object as the callback (both non-null to call back).
template <class T>
void ShowMessageBox(int32_t mask, const std::string& text, MessageBoxForm* form, const std::string& caption, T* object,
                    void (T::*function)(int32_t)) {
    MessageBoxForm::Callback callback;
    if (object && function)
        callback = [object, function](int32_t number) { (object->*function)(number); };
    ShowMessageBox(mask, text, form, caption, std::move(callback));
}
// OK only, on the shared form, without callback.
void ShowMessage(const std::string& text, const std::string& caption);
