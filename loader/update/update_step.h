// The update step of a run: the report file and the symbol index are
// opened, an interrupted update is completed, the index is verified
// against the directories, and the interchange file is applied (or every
// security reported, in a reports-only run).  Sets run.run_result.
#pragma once

struct LoaderRun;

void run_update_step(LoaderRun& run);
