// Writes a Windows resource script from the module's built-in tables, so the
// dialog templates live once, as data, and both platforms use them.
//   make_rc OUTPUT.rc [ID=ICONFILE...]
// Built for the build machine and linked with the sources that define
// vcddb::kModuleResources; the icons are named by file, as windres reads them.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "resources/module_resources.h"

namespace {

using platform::ControlKind;

const char* ClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
    case ControlKind::GroupBox:
      return "BUTTON";
    case ControlKind::Label:
      return "STATIC";
    case ControlKind::Edit:
      return "EDIT";
    case ControlKind::ListBox:
      return "LISTBOX";
    case ControlKind::ComboBox:
    case ControlKind::DropDownList:
      return "COMBOBOX";
  }
  return "STATIC";
}

// A resource-script string: quotes doubled, backslashes escaped, the bytes
// otherwise as they are (code page 1252).
std::string Quoted(const char* text) {
  std::string out = "\"";
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
    if (*p == '"') out += "\"\"";
    else if (*p == '\\') out += "\\\\";
    else if (*p == '\n') out += "\\n";
    else out += *p;
  }
  return out + "\"";
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

constexpr std::uint32_t kChild = 0x40000000;    // WS_CHILD
constexpr std::uint32_t kVisible = 0x10000000;  // WS_VISIBLE

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_rc OUTPUT.rc [ID=ICONFILE...]\n");
    return 2;
  }
  std::string rc = "// Made at build time from the module's tables in resources/; do not edit.\n"
                   "#pragma code_page(1252)\n\n";
  for (int i = 2; i < argc; ++i) {
    std::string icon = argv[i];
    std::size_t eq = icon.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "make_rc: \"%s\" is not ID=ICONFILE\n", argv[i]);
      return 2;
    }
    rc += icon.substr(0, eq) + " ICON " + Quoted(icon.c_str() + eq + 1) + "\n";
  }
  const platform::ModuleResources& module = vcddb::kModuleResources;
  for (unsigned d = 0; d < module.dialogCount; ++d) {
    const platform::DialogTemplate& t = *module.dialogs[d];
    rc += "\n" + std::to_string(t.id) + " DIALOGEX 0, 0, " + std::to_string(t.cx) + ", " + std::to_string(t.cy) +
          "\nSTYLE " + Hex(t.style) + "\nCAPTION " + Quoted(t.caption) + "\nFONT " +
          std::to_string(t.fontSize) + ", " + Quoted(t.fontName) + "\nBEGIN\n";
    for (unsigned c = 0; c < t.controlCount; ++c) {
      const platform::DialogControl& control = t.controls[c];
      rc += "  CONTROL " + Quoted(control.text) + ", " + std::to_string(control.id) + ", " +
            "\"" + std::string(ClassOf(control.kind)) + "\", " + Hex(control.style | kChild | kVisible) + ", " +
            std::to_string(control.x) + ", " + std::to_string(control.y) + ", " + std::to_string(control.cx) +
            ", " + std::to_string(control.cy) + "\n";
    }
    rc += "END\n";
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << rc;
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_rc: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
