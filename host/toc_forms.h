// A disc's table of contents in the forms people already have it in, and the
// CDDB disc ID that goes with it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

// Track starts and the lead-out in frames of 1/75 s, the 150 lead-in frames
// included, and the number of the first track (a disc's tracks need not
// begin at 1).
struct DiscLayout {
  std::vector<std::uint32_t> offsets;
  std::uint32_t leadOut = 0;
  std::uint32_t firstTrack = 1;
  // The lead-out is the disc's length in whole seconds × 75, as a cd-discid
  // line gives it: the disc's own may be up to 74 frames later. The disc ID
  // needs no more; the forms that carry the lead-out are only as exact.
  bool leadOutRebuilt = false;
};

// What --toc said of the disc: the first form, which the platform's virtual
// discs read, and what that form cannot carry.
struct TocReading {
  std::string libdiscidForm;
  std::uint32_t firstTrack = 1;
  bool leadOutRebuilt = false;
};

// The forms --toc takes, one line of numbers each:
//   FIRST LAST LEADOUT OFFSET1 ... OFFSETn     libdiscid's TOC string
//   DISCID TRACKS OFFSET1 ... OFFSETn SECONDS  what cd-discid prints
//   TRACKS OFFSET1 ... OFFSETn LEADOUT         what cd-discid --musicbrainz prints
// Gives the first form, which the platform's virtual discs read, or false
// with error saying what is wrong (for a text in none of the forms: which
// forms there are). The platform checks the numbers of the first form
// itself; a cd-discid line's disc ID must be the one its numbers give.
bool ReadTocForms(const std::string& text, TocReading& reading, std::string& error);
extern const char* const kTocFormsHelp;

std::uint32_t CddbDiscId(const DiscLayout& disc);
std::string DiscIdText(std::uint32_t id);
std::string LibdiscidForm(const DiscLayout& disc);
std::string CdDiscidForm(const DiscLayout& disc);
std::string MusicBrainzForm(const DiscLayout& disc);
// What a rebuilt lead-out is, and how far off it may be.
std::string RebuiltLeadOutNote(const DiscLayout& disc);

}  // namespace vantrel
