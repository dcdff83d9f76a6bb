// The host's import step: the import of dumps and databases into the
// database of the profile, with its progress on a terminal.
#pragma once
#include <string>
#include <vector>

#include "import/importer.h"

namespace vantrel {

struct ImportStepResult {
  vcddb::ImportReport report;
  std::string layout;  // imported into: "windows", "unix", or empty for none
  double seconds = 0;
};

// Reads the profile's Path and Type and imports the sources. While stderr
// is a terminal, the progress is shown there, at most ten times a second,
// and taken away at the end.
ImportStepResult RunImportStep(const std::vector<std::string>& sources);

// The step's closing line: entries, of them new, replaced and kept; rejected;
// files written; seconds.
std::string ImportSummary(const ImportStepResult& result);

}  // namespace vantrel
