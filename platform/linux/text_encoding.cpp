// The conversions are the system's, through iconv: it knows both encodings,
// and tells valid UTF-8 from anything else.
#include "platform/linux/text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// A conversion of iconv's, opened once for the process and kept: the
// dialogs and boxes run on the host's one thread.
class Conversion {
 public:
  Conversion(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Conversion() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  // All of in converted and appended to out; false, leaving out as it was,
  // when some of it cannot be.
  template <typename Out>
  bool Convert(std::string_view in, Out& out) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    const std::size_t kept = out.size();
    char* from = const_cast<char*>(in.data());
    std::size_t fromLeft = in.size();
    while (fromLeft > 0) {
      char buffer[256];
      char* to = buffer;
      std::size_t toLeft = sizeof buffer;
      std::size_t done = iconv(cd_, &from, &fromLeft, &to, &toLeft);
      Append(out, buffer, static_cast<std::size_t>(to - buffer));
      if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
        out.resize(kept);
        return false;
      }
    }
    return true;
  }

 private:
  static void Append(std::wstring& out, const char* bytes, std::size_t size) {
    for (std::size_t i = 0; i + sizeof(wchar_t) <= size; i += sizeof(wchar_t)) {
      wchar_t c;
      std::memcpy(&c, bytes + i, sizeof c);
      out += c;
    }
  }
  static void Append(std::string& out, const char* bytes, std::size_t size) { out.append(bytes, size); }

  iconv_t cd_;
};

// The four conversions the texts need, each opened at its first use.
enum class Way { FromUtf8, FromWindows1252, ToUtf8, ToWindows1252 };
Conversion& Converter(Way way) {
  static Conversion conversions[] = {
      {"WCHAR_T", "UTF-8"}, {"WCHAR_T", "CP1252"}, {"UTF-8", "WCHAR_T"}, {"CP1252", "WCHAR_T"}};
  return conversions[static_cast<int>(way)];
}

std::string_view BytesOf(const wchar_t& character) {
  return {reinterpret_cast<const char*>(&character), sizeof character};
}

}  // namespace

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool HoldsUtf8(std::string_view text) {
  std::wstring ignored;
  return !IsAscii(text) && Converter(Way::FromUtf8).Convert(text, ignored);
}

std::wstring Characters(std::string_view text) {
  std::wstring out;
  if (IsAscii(text) || !Converter(Way::FromUtf8).Convert(text, out)) {
    out.clear();
    for (char byte : text) {
      auto b = static_cast<unsigned char>(byte);
      // Below 0x80 and from 0xA0 on, Windows-1252 is Latin-1: the byte's value.
      if (b < 0x80 || b >= 0xA0) out += static_cast<wchar_t>(b);
      else if (!Converter(Way::FromWindows1252).Convert(std::string_view(&byte, 1), out)) out += L'\uFFFD';
    }
  }
  return out;
}

std::string Utf8(std::string_view text) {
  if (IsAscii(text) || HoldsUtf8(text)) return std::string(text);
  std::string out;
  for (wchar_t c : Characters(text)) AppendUtf8(c, out);
  return out;
}

bool AppendUtf8(wchar_t character, std::string& out) { return Converter(Way::ToUtf8).Convert(BytesOf(character), out); }

bool AppendWindows1252(wchar_t character, std::string& out) {
  return Converter(Way::ToWindows1252).Convert(BytesOf(character), out);
}

}  // namespace platform
