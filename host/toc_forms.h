// A disc's table of contents in the forms people already have it in, and the
// CDDB disc ID that goes with it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

// Track starts and the lead-out in frames of 1/75 s, the 150 lead-in frames
// included.
struct DiscLayout {
  std::vector<std::uint32_t> offsets;
  std::uint32_t leadOut = 0;
};

// The forms --toc takes, one line of numbers each:
//   FIRST LAST LEADOUT OFFSET1 ... OFFSETn     libdiscid's TOC string
//   DISCID TRACKS OFFSET1 ... OFFSETn SECONDS  what cd-discid prints
//   TRACKS OFFSET1 ... OFFSETn LEADOUT         what cd-discid --musicbrainz prints
// Gives the first form, which the platform's virtual discs read, or false
// with error saying what is wrong (for a text in none of the forms: which
// forms there are). The platform checks the numbers of the first form
// itself; a cd-discid line's disc ID must be the one its numbers give.
bool ReadTocForms(const std::string& text, std::string& libdiscidForm, std::string& error);
extern const char* const kTocFormsHelp;

std::uint32_t CddbDiscId(const DiscLayout& disc);
std::string DiscIdText(std::uint32_t id);
std::string LibdiscidForm(const DiscLayout& disc);
std::string CdDiscidForm(const DiscLayout& disc);
std::string MusicBrainzForm(const DiscLayout& disc);

}  // namespace vantrel
