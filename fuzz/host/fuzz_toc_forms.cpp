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

bool ReadsAs(const std::string& text, platform::virtual_disc::Disc& disc) {
  std::string form, error;
  if (!vantrel::ReadTocForms(text, form, error)) return false;
  return platform::virtual_disc::ParseToc(form, disc, error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string form, error;
  if (!vantrel::ReadTocForms(text, form, error)) {
    if (error.empty()) __builtin_trap();  // a refusal says why
    return 0;
  }
  platform::virtual_disc::Disc disc;
  if (!platform::virtual_disc::ParseToc(form, disc, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  const DiscLayout layout{disc.offsets, disc.leadOut};
  platform::virtual_disc::Disc again;
  for (const std::string& shown : {vantrel::LibdiscidForm(layout), vantrel::MusicBrainzForm(layout)}) {
    if (!ReadsAs(shown, again) || again.offsets != disc.offsets || again.leadOut != disc.leadOut) __builtin_trap();
  }
  // cd-discid gives the length to the second only: the same tracks, and the
  // disc ID it names is theirs.
  const std::string cdDiscid = vantrel::CdDiscidForm(layout);
  if (!ReadsAs(cdDiscid, again) || again.offsets != disc.offsets) __builtin_trap();
  if (vantrel::DiscIdText(vantrel::CddbDiscId(DiscLayout{again.offsets, again.leadOut})) !=
      vantrel::DiscIdText(vantrel::CddbDiscId(layout)))
    __builtin_trap();
  return 0;
}
