#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "core/utf8.h"
#include "host/host_system.h"

namespace vantrel {

namespace {

// UTF-16 as UTF-8, by hand: on XP the system's conversion has no flag that
// refuses half a surrogate pair, and would pass it on as bytes no reader takes.
bool Utf16ToUtf8(const wchar_t* text, std::string& out) {
  out.clear();
  for (const wchar_t* p = text; *p != L'\0'; ++p) {
    std::uint32_t code = static_cast<std::uint16_t>(*p);
    if (code >= 0xD800 && code <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<std::uint16_t>(p[1]) - 0xDC00);
      ++p;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      return false;
    }
    vcddb::AppendUtf8(out, code);
  }
  return true;
}

}  // namespace

bool CommandLineArguments(int, char**, std::vector<std::string>& args, std::string& error) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    error = "cannot read the command line (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  args.clear();
  bool ok = true;
  for (int i = 1; i < count && ok; ++i) {
    args.emplace_back();
    ok = Utf16ToUtf8(wide[i], args.back());
    if (!ok) error = "argument " + std::to_string(i) + " holds half a UTF-16 surrogate pair, which is no character";
  }
  LocalFree(wide);
  return ok;
}

bool ToSystemCodePage(std::string_view utf8, std::string& out, std::string& missing) {
  out.clear();
  if (GetACP() == CP_UTF8) {  // a system set to UTF-8 (Windows 10 and later can be)
    out.assign(utf8);
    return true;
  }
  // A character at a time, so that the first one the code page lacks can be
  // named; the ANSI code pages are stateless.
  while (!utf8.empty()) {
    std::size_t length = vcddb::Utf8SequenceLength(utf8);
    std::string_view sequence = utf8.substr(0, length == 0 ? 1 : length);
    if (length == 0) {
      missing.assign(sequence);
      return false;
    }
    wchar_t wide[2];
    int units = MultiByteToWideChar(CP_UTF8, 0, sequence.data(), static_cast<int>(length), wide, 2);
    char bytes[8];
    BOOL lost = FALSE;
    int n = units > 0 ? WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, units, bytes, sizeof bytes, nullptr,
                                            &lost)
                      : 0;
    if (n <= 0 || lost) {
      missing.assign(sequence);
      out.clear();
      return false;
    }
    out.append(bytes, static_cast<std::size_t>(n));
    utf8.remove_prefix(length);
  }
  return true;
}

namespace {

// The ranges of the InfoBuffers alive, which the handler below backs with
// pages as the driver's copy reaches them. A host has one at a time; a few
// slots leave room.
struct Reserved {
  char* base;
  std::size_t size;
};
Reserved reserved[4];

LONG CALLBACK CommitOnTouch(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2)
    return EXCEPTION_CONTINUE_SEARCH;
  auto* address = reinterpret_cast<char*>(record->ExceptionInformation[1]);
  for (const Reserved& range : reserved) {
    if (range.base == nullptr || address < range.base || address >= range.base + range.size) continue;
    // A megabyte at a time: a long field is copied front to back.
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    std::size_t granule = 1u << 20;
    std::size_t offset = static_cast<std::size_t>(address - range.base) / system.dwPageSize * system.dwPageSize;
    std::size_t length = range.size - offset < granule ? range.size - offset : granule;
    if (VirtualAlloc(range.base + offset, length, MEM_COMMIT, PAGE_READWRITE) == nullptr)
      return EXCEPTION_CONTINUE_SEARCH;
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

InfoBuffer::InfoBuffer() {
  static PVOID handler = AddVectoredExceptionHandler(1, CommitOnTouch);
  if (handler == nullptr) return;
  Reserved* slot = nullptr;
  for (Reserved& range : reserved)
    if (range.base == nullptr) {
      slot = &range;
      break;
    }
  if (slot == nullptr) return;
  // As much of the 32-bit address space as can be had in one piece, up to
  // 1 GiB; only address space, no memory, until a page is touched.
  for (size_ = std::size_t{1} << 30; size_ >= (std::size_t{1} << 20); size_ /= 2) {
    void* p = VirtualAlloc(nullptr, size_, MEM_RESERVE, PAGE_NOACCESS);
    if (p == nullptr) continue;
    if (VirtualAlloc(p, 1u << 16, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
      VirtualFree(p, 0, MEM_RELEASE);
      return;
    }
    bytes_ = static_cast<char*>(p);
    bytes_[0] = '\0';
    *slot = {bytes_, size_};
    return;
  }
  size_ = 0;
}

InfoBuffer::~InfoBuffer() {
  if (bytes_ == nullptr) return;
  for (Reserved& range : reserved)
    if (range.base == bytes_) range = {nullptr, 0};
  VirtualFree(bytes_, 0, MEM_RELEASE);
}

namespace {

bool outputFailed = false;

HANDLE Console() {
  static HANDLE console = [] {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return out != INVALID_HANDLE_VALUE && out != nullptr && GetConsoleMode(out, &mode) ? out : nullptr;
  }();
  return console;
}

}  // namespace

bool WriteOut(const std::string& text) {
  if (HANDLE console = Console()) {
    // The console shows UTF-16 as it is, whatever its code page.
    std::fflush(stdout);
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    for (std::size_t done = 0; done < wide.size();) {
      DWORD written = 0;
      DWORD piece = static_cast<DWORD>(wide.size() - done < 16384 ? wide.size() - done : 16384);
      if (!WriteConsoleW(console, wide.data() + done, piece, &written, nullptr) || written == 0) {
        outputFailed = true;
        return false;
      }
      done += written;
    }
    return true;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && !std::ferror(stdout);
  outputFailed = outputFailed || !ok;
  return ok;
}

bool FlushOut() {
  if (Console() != nullptr) return !outputFailed;
  return std::fflush(stdout) == 0 && !std::ferror(stdout) && !outputFailed;
}

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace vantrel
