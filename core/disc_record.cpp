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
  std::size_t room = field->size() < kMaxRecordText ? kMaxRecordText - field->size() : 0;
  field->append(text.substr(0, room));
}

void SetText(Text& field, std::string_view text) { field.emplace(text.substr(0, kMaxRecordText)); }

void EmptyRecord() { DiscRecord = DiscEntry{}; }

Text KeptFieldValue(const DiscEntry& entry, std::string_view key) {
  Text value;
  for (const KeptLine& line : entry.keptLines) {
    std::string_view text = line.text;
    if (text.size() > key.size() && text.substr(0, key.size()) == key && text[key.size()] == '=') {
      if (!value) value.emplace();
      value->append(text.substr(key.size() + 1));
    }
  }
  return value;
}

}  // namespace vcddb
