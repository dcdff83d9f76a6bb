// TEMPORARY: weak stand-ins for the entry reader and the dialog machinery that
// other branches are building; removed when those are merged.
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/disc_record.h"
#include "localdb/entry_reader.h"
#include "platform/ui.h"
#include "toc/disc_toc.h"

namespace vcddb {

// Goes to 1 once the disc IDs gathered from an entry contain DiscToc.discId. RunQuery clears it
// before a query and tests it after the read, to tell a hit from a miss.
__attribute__((weak)) int entryMatched = 0;

// Takes one entry line at a time and keeps its state in DiscRecord and entryMatched, so the order
// of lines matters: title and play order lines that come before a matching DISCID line are
// dropped. The result is 1 for a DISCID line met after the match, which is not appended, and 0
// otherwise.
__attribute__((weak)) int ParseEntryLine(char* line, const char* categoryName) {
  std::string_view text(line);
  if (text.starts_with("# xmcd")) {
    DiscRecord.discIds.reset();
    return 0;
  }
  if (text.starts_with("DISCID=")) {
    if (entryMatched) return 1;
    AppendText(DiscRecord.discIds, text.substr(7));
    // The search runs over all the IDs gathered since the last "# xmcd" line, not just those of
    // this line.
    if (DiscRecord.discIds->find(DiscToc.discId) != std::string::npos) {
      entryMatched = 1;
      CopyToSlot(DiscRecord.category, categoryName);
    }
    return 0;
  }
  if (!entryMatched) return 0;
  if (text.starts_with("DTITLE=")) AppendText(DiscRecord.artist, text.substr(7));
  if (text.starts_with("PLAYORDER=")) AppendText(DiscRecord.playOrder, text.substr(10));
  if (text.starts_with("TTITLE")) {
    std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) return 0;
    // atoi stops at the "=", so "TTITLE3=Intro" gives index 3 and the text "Intro". An index
    // outside the disc's tracks is ignored, since it would address a title the record doesn't
    // have.
    int index = std::atoi(line + 6);
    if (index >= 0 && index < DiscRecord.trackCount)
      AppendText(DiscRecord.trackTitles[static_cast<std::size_t>(index)], text.substr(eq + 1));
  }
  return 0;
}

}  // namespace vcddb

namespace platform {
__attribute__((weak)) std::intptr_t ShowModalDialog(const ModuleResources*, int, WindowHandle, DialogProc,
                                                    std::intptr_t) {
  // No dialog runs, so selectedCandidate stays null and ChooseCandidate ends the query as it does
  // for Cancel.
  return -1;
}
__attribute__((weak)) bool EndModalDialog(WindowHandle, std::intptr_t) { return false; }
__attribute__((weak)) std::intptr_t SendDialogCommand(WindowHandle, int, unsigned) { return 0; }
__attribute__((weak)) WindowHandle ActiveWindow() { return 0; }
__attribute__((weak)) int ListAddItem(WindowHandle, int, const char*) { return -1; }
__attribute__((weak)) int ListSelect(WindowHandle, int, int) { return -1; }
__attribute__((weak)) int ListSelection(WindowHandle, int) { return -1; }
__attribute__((weak)) bool ListSetTabStops(WindowHandle, int, int, const int*) { return false; }
}  // namespace platform
