// Arbitrary text as vantrel's --toc. What ReadTocForms gives is what the
// host hands the platform; where the platform takes it for a disc, each of
// the three forms the discid step prints for that disc reads back as the
// same disc, and the disc ID of a cd-discid line is the disc's.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/toc_forms.h"
#include "platform/common/virtual_disc.h"

namespace {

using vantrel::DiscLayout;

bool ReadsAs(const std::string& text, platform::virtual_disc::Disc& disc, vantrel::TocReading& reading) {
  std::string error;
  if (!vantrel::ReadTocForms(text, reading, error)) return false;
  return platform::virtual_disc::ParseToc(reading.libdiscidForm, disc, error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  vantrel::TocReading reading;
  std::string error;
  if (!vantrel::ReadTocForms(text, reading, error)) {
    if (error.empty()) __builtin_trap();  // a refusal says why
    return 0;
  }
  platform::virtual_disc::Disc disc;
  if (!platform::virtual_disc::ParseToc(reading.libdiscidForm, disc, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  const DiscLayout layout{disc.offsets, disc.leadOut, reading.firstTrack, reading.leadOutRebuilt};
  platform::virtual_disc::Disc again;
  vantrel::TocReading readAgain;
  // The first form keeps the first track's number too.
  if (!ReadsAs(vantrel::LibdiscidForm(layout), again, readAgain) || again.offsets != disc.offsets ||
      again.leadOut != disc.leadOut || readAgain.firstTrack != reading.firstTrack)
    __builtin_trap();
  if (!ReadsAs(vantrel::MusicBrainzForm(layout), again, readAgain) || again.offsets != disc.offsets ||
      again.leadOut != disc.leadOut)
    __builtin_trap();
  // cd-discid gives the length to the second only: the same tracks, and the
  // disc ID it names is theirs.
  if (!ReadsAs(vantrel::CdDiscidForm(layout), again, readAgain) || again.offsets != disc.offsets ||
      !readAgain.leadOutRebuilt)
    __builtin_trap();
  if (vantrel::CddbDiscId(DiscLayout{again.offsets, again.leadOut}) != vantrel::CddbDiscId(layout)) __builtin_trap();
  return 0;
}
