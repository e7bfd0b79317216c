// The shell's side of the areas-of-interest forms and the knowledge-assisted report: the
// factories of their tool-window rows ("AreaOfInterestPreviewForm", "AreaOfInterestForm",
// "DiagnosticForm"), registered before the agreement is accepted.
#pragma once

void RegisterReportRows();
