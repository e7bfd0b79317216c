// The registry of the single tool windows: the subsystem that builds a tool window registers its
// factory before the shell's rows run, the shell records every form a row makes (stand-ins
// included), and any folder finds a tool window by name without including the shell.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class Control;
class Form;

// Makes the form of a row as a child of the parent, hidden, at the row's placement.
using ToolFormFactory = std::function<Form*(Control* parent, const std::string& name, int32_t top, int32_t left,
                                            int32_t width, int32_t height)>;

// Replaces the row's stand-in with the registered form.
void RegisterToolForm(const std::string& name, ToolFormFactory factory);
void UnregisterToolForm(const std::string& name);
// The registered factory; empty when none.
ToolFormFactory FindToolFormFactory(const std::string& name);

// Records the form made under the name; a later form under the same name replaces it, null
// forgets it. A form being destroyed is forgotten by itself.
void SetToolForm(const std::string& name, Form* form);
void ForgetToolForm(const Form* form);

// The recorded form (the real one or the shell's stand-in); on the main thread, otherwise a
// child form of the root with that name; null when none. Callers wanting a class dynamic_cast
// and treat null as "does not exist". Any thread may ask.
Form* FindToolForm(const std::string& name);
