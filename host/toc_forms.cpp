/*
 * Reads a table of contents typed in one of three forms and writes a disc layout back out in each
 * of them. ReadTocForms splits the text into words and tells the forms apart by the first word and
 * the count of numbers; a recognised cd-discid or MusicBrainz line becomes a DiscLayout, which
 * LibdiscidForm turns into the form handed on. Text that fits no form is passed on unchanged with
 * success, so the caller must still have the platform check it. CddbDiscId serves both the check
 * of a typed ID and the output.
 */
#include "host/toc_forms.h"

#include <cstdio>

#include "toc/disc_toc.h"

namespace vantrel {

const char* const kTocFormsHelp =
    "--toc takes one of: FIRST LAST LEADOUT OFFSET1 ... OFFSETn (libdiscid's TOC string), "
    "DISCID TRACKS OFFSET1 ... OFFSETn SECONDS (the line cd-discid prints), "
    "TRACKS OFFSET1 ... OFFSETn LEADOUT (cd-discid --musicbrainz); frames of 1/75 s, the 150 lead-in frames "
    "included";

namespace {

constexpr std::uint32_t kFramesPerSecond = 75;

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  // The added space ends the last word, which would otherwise never be pushed.
  for (char c : text + " ") {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

bool IsDecimal(const std::string& word) {
  // Nine digits at most keep Number within 32 bits: 999999999 is below 4294967295, so stoul
  // neither throws nor loses digits.
  if (word.empty() || word.size() > 9) return false;
  for (char c : word)
    if (c < '0' || c > '9') return false;
  return true;
}

bool IsHexId(const std::string& word) {
  if (word.size() != 8) return false;
  for (char c : word)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::uint32_t Number(const std::string& word) { return static_cast<std::uint32_t>(std::stoul(word)); }

// Strict ascent from index from onwards; equal neighbours fail, and a single number passes.
bool Ascending(const std::vector<std::uint32_t>& numbers, std::size_t from) {
  for (std::size_t i = from + 1; i < numbers.size(); ++i)
    if (numbers[i] <= numbers[i - 1]) return false;
  return true;
}

// A cd-discid line: its numbers give the disc, and its disc ID must be theirs.
bool ReadCdDiscidLine(const std::vector<std::string>& words, TocReading& out, std::string& error) {
  const std::string form = "a cd-discid line is DISCID TRACKS OFFSET1 ... OFFSETn SECONDS";
  for (std::size_t i = 1; i < words.size(); ++i)
    if (!IsDecimal(words[i])) {
      error = "\"" + words[i] + "\" is not a number: " + form;
      return false;
    }
  std::uint32_t tracks = words.size() > 1 ? Number(words[1]) : 0;
  // The words are the ID, the count, the offsets and the seconds: "0d012c02 2 150 13650 302" has
  // 5, which is 2 + 3. Number(words[1]) is reached only after the loop above has accepted the
  // word.
  if (words.size() < 4 || tracks < 1 || tracks > 99 || words.size() != tracks + 3) {
    error = "the numbers do not match the track count: " + form;
    return false;
  }
  DiscLayout disc;
  for (std::size_t i = 0; i < tracks; ++i) disc.offsets.push_back(Number(words[2 + i]));
  // The line gives the lead-out only to the second; the disc ID needs no
  // more, and the lead-out is said to be rebuilt.
  std::uint32_t seconds = Number(words.back());
  disc.leadOut = seconds * kFramesPerSecond;
  // The line's last second reaches 74 frames past its start: 302 seconds cover frames 22650 to
  // 22724, so a last track at 22724 leaves no room for a lead-out.
  if (disc.leadOut + kFramesPerSecond - 1 <= disc.offsets.back()) {
    error = "the disc's length, " + words.back() + " seconds, ends before its last track starts (frame " +
            words[words.size() - 2] + "): " + form;
    return false;
  }
  // A last track in the line's last second: the lead-out lies after it.
  if (disc.leadOut <= disc.offsets.back()) disc.leadOut = disc.offsets.back() + 1;
  std::string computed = DiscIdText(CddbDiscId(disc));
  std::string given = words[0];
  for (char& c : given)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  // The ID is compared in lower case, as DiscIdText writes it. Offsets out of order skip this
  // check and go on to the platform, which checks the numbers itself.
  if (Ascending(disc.offsets, 0) && computed != given) {
    error = "the disc ID " + words[0] + " does not belong to these offsets and length, which give " + computed +
            ": is a number mistyped?";
    return false;
  }
  out.libdiscidForm = LibdiscidForm(disc);
  out.leadOutRebuilt = true;
  return true;
}

}  // namespace

bool ReadTocForms(const std::string& text, TocReading& reading, std::string& error) {
  std::vector<std::string> words = Words(text);
  reading = TocReading{};
  reading.libdiscidForm = text;
  // A track number has at most two digits; a disc ID always eight.
  if (!words.empty() && IsHexId(words[0])) return ReadCdDiscidLine(words, reading, error);
  std::vector<std::uint32_t> numbers;
  for (const std::string& word : words) {
    if (!IsDecimal(word)) return true;  // the platform says which number is wrong
    numbers.push_back(Number(word));
  }
  const std::size_t n = numbers.size();
  if (n < 3) return true;
  // FIRST to LAST is LAST - FIRST + 1 tracks, and three numbers stand before the offsets: "1 2
  // 22651 150 13650" has 5 numbers, which is 2 - 1 + 4.
  const bool libdiscid = numbers[1] >= numbers[0] && n == numbers[1] - numbers[0] + 4;
  if (libdiscid && numbers[0] >= 1 && numbers[0] <= 99) reading.firstTrack = numbers[0];
  // Read as cd-discid --musicbrainz only where that reading makes a disc:
  // otherwise the platform's word on the first form is the more useful.
  const bool musicBrainz = numbers[0] >= 1 && n == numbers[0] + 2 && numbers[1] >= 150 && Ascending(numbers, 1);
  if (!musicBrainz) return true;
  // Both counts fit only where TRACKS = 2 × FIRST - 2; the numbers that
  // ascend tell which was meant.
  if (libdiscid) {
    std::vector<std::uint32_t> offsets(numbers.begin() + 3, numbers.end());
    if (Ascending(offsets, 0) && numbers[2] > offsets.back()) return true;
  }
  DiscLayout disc;
  disc.offsets.assign(numbers.begin() + 1, numbers.end() - 1);
  disc.leadOut = numbers.back();
  reading.libdiscidForm = LibdiscidForm(disc);
  // Undoes the first track set above when the libdiscid count fitted as well; this form has no
  // first track number.
  reading.firstTrack = 1;
  return true;
}

// Packs three values: the digit sums of the track starts in seconds, modulo 255, in the top byte,
// the playing time in the middle 16 bits, the track count in the low byte. For 150, 13650 and
// lead-out 22651: 2 and 182 give 2 + 11 = 13, the time is 302 - 2 = 300, the count 2, hence
// 0d012c02.
std::uint32_t CddbDiscId(const DiscLayout& disc) {
  if (disc.offsets.empty()) return 0;
  std::uint32_t n = 0;
  for (std::uint32_t offset : disc.offsets) n += vcddb::DigitSum(offset / kFramesPerSecond);
  // Each position is cut to whole seconds before the subtraction; subtracting frames first can
  // give another second, and so another ID.
  std::uint32_t t = disc.leadOut / kFramesPerSecond - disc.offsets.front() / kFramesPerSecond;
  std::uint32_t count = static_cast<std::uint32_t>(disc.offsets.size());
  return (((n % 255) << 16 | t) << 8) | (count % 256);
}

std::string DiscIdText(std::uint32_t id) {
  char text[16];
  // Leading zeros are kept, since ReadTocForms knows a disc ID by its eight digits.
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(id));
  return text;
}

std::string LibdiscidForm(const DiscLayout& disc) {
  const std::size_t last = disc.firstTrack + disc.offsets.size() - 1;
  std::string out = std::to_string(disc.firstTrack) + " " + std::to_string(last) + " " + std::to_string(disc.leadOut);
  for (std::uint32_t offset : disc.offsets) out += " " + std::to_string(offset);
  return out;
}

std::string CdDiscidForm(const DiscLayout& disc) {
  std::string out = DiscIdText(CddbDiscId(disc)) + " " + std::to_string(disc.offsets.size());
  for (std::uint32_t offset : disc.offsets) out += " " + std::to_string(offset);
  // The remainder of the division is lost: lead-out 22651 is written as 302, and reading the line
  // back gives 22650.
  return out + " " + std::to_string(disc.leadOut / kFramesPerSecond);
}

std::string MusicBrainzForm(const DiscLayout& disc) {
  std::string out = std::to_string(disc.offsets.size());
  for (std::uint32_t offset : disc.offsets) out += " " + std::to_string(offset);
  return out + " " + std::to_string(disc.leadOut);
}

std::string RebuiltLeadOutNote(const DiscLayout& disc) {
  return "rebuilt as " + std::to_string(disc.leadOut) + " from the " + std::to_string(disc.leadOut / kFramesPerSecond) +
         " seconds of the cd-discid line; the disc's own may be up to " + std::to_string(kFramesPerSecond - 1) +
         " frames later, and so may the lead-out in the forms above";
}

}  // namespace vantrel
