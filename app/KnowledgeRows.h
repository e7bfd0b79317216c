// The shell's side of the home screen and the content browser: the factories of their
// tool-window rows ("BodyAreaSelectionForm", "HTMLForm", "LogicForm"), registered before the agreement is
// accepted.
#pragma once

void RegisterKnowledgeRows();
