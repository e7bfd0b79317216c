// ITK makes its process-wide defaults (coordinate tolerances, threading defaults) at their first
// use and registers them without a lock, so two workers building their first filters at once
// race. Each worker path calls this first: the defaults are made once, before any of them.
#pragma once

void PrepareItkGlobals();
