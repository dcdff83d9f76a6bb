/*
 * Keeps the one current disc entry and bounds the texts put into it. AppendField adds through
 * AppendText, compares the growth with what was offered, and notes any loss in the record's own
 * cuts, which CutText puts into words. AppendText and SetText leave those notes alone, so a caller
 * that sets a field anew must call ForgetCut itself.
 */
#include "core/disc_record.h"

#include "platform/common/no_destructor.h"

namespace vcddb {

namespace {
constinit platform::NoDestructor<DiscEntry> record;
}  // namespace

constinit DiscEntry& DiscRecord = record.get();
int entryFound = 0;

void AppendText(Text& field, std::string_view text) {
  if (!field) field.emplace();
  // Sizes are unsigned: without the test, a field already over the limit would wrap round to a
  // huge room.
  std::size_t room = field->size() < kMaxRecordText ? kMaxRecordText - field->size() : 0;
  field->append(text.substr(0, room));
}

void SetText(Text& field, std::string_view text) { field.emplace(text.substr(0, kMaxRecordText)); }

// The cuts and kept lines go with the texts, but entryFound stays as it was.
void EmptyRecord() { DiscRecord = DiscEntry{}; }

CutField* FindCut(CutField::Field which, std::size_t track) {
  for (CutField& cut : DiscRecord.cuts)
    if (cut.field == which && cut.track == track) return &cut;
  return nullptr;
}

void NoteCut(CutField::Field which, std::size_t track, std::uint64_t length) {
  if (CutField* cut = FindCut(which, track)) {
    cut->length = length;
    return;
  }
  DiscRecord.cuts.push_back({which, track, length, kArtistPart | kTitlePart});
}

void ForgetCut(CutField::Field which, std::size_t track) {
  std::erase_if(DiscRecord.cuts, [&](const CutField& cut) { return cut.field == which && cut.track == track; });
}

void AppendField(Text& field, std::string_view text, CutField::Field which, std::size_t track) {
  const std::size_t before = field ? field->size() : 0;
  AppendText(field, text);
  CutField* cut = DiscRecord.cuts.empty() ? nullptr : FindCut(which, track);
  // An existing note counts the whole text even when nothing more fits. With 65,530 characters
  // held, 10 more leave 65,535 and a note of 65,540; the next 10 make it 65,550.
  if (cut != nullptr)
    cut->length += text.size();
  else if (field->size() - before < text.size())
    NoteCut(which, track, before + text.size());
}

namespace {

// 90000 as "90,000".
std::string Grouped(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: in 90000 at i = 2, as 5 - 2 =
    // 3.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

std::string CutText(const CutField& cut) {
  std::string name;
  switch (cut.field) {
    case CutField::Field::DiscIds: name = "DISCID"; break;
    case CutField::Field::DiscTitle: name = "DTITLE"; break;
    case CutField::Field::TrackTitle: name = "TTITLE" + std::to_string(cut.track); break;
    case CutField::Field::DiscExtra: name = "EXTD"; break;
    case CutField::Field::TrackExtra: name = "EXTT" + std::to_string(cut.track); break;
    case CutField::Field::PlayOrder: name = "PLAYORDER"; break;
    case CutField::Field::OtherLines:
      return "lines that the driver keeps as they are come to " + Grouped(cut.length) + " characters, more than the " +
             Grouped(kMaxRecordText) + " it holds";
  }
  return name + " is " + Grouped(cut.length) + " characters, more than the " + Grouped(kMaxRecordText) +
         " the driver holds";
}

Text KeptFieldValue(const DiscEntry& entry, std::string_view key) {
  Text value;
  for (const KeptLine& line : entry.keptLines) {
    std::string_view text = line.text;
    // The strict size test makes the '=' position readable, and the '=' keeps a longer key with
    // the same start from matching.
    if (text.size() > key.size() && text.substr(0, key.size()) == key && text[key.size()] == '=') {
      if (!value) value.emplace();
      value->append(text.substr(key.size() + 1));
    }
  }
  return value;
}

}  // namespace vcddb
