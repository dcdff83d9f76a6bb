// Dialogs as forms on the controlling terminal, drawn with ncurses: ncurses
// is in every Debian install, knows every terminal through terminfo, and
// gives pads, windows and key decoding, which is all a form needs.
//
// The form is laid out from the template rather than copied cell for cell:
// dialog units assume a proportional font, and a monospaced row of the same
// controls would run into its neighbours. Each group box becomes a headed
// section holding the controls inside it; within it, controls whose middles
// share a line of the template share a row, left to right, a label one blank
// before its field, and a row too long for the terminal wraps; a label too long
// for its row wraps at its blanks. The push buttons outside every group box
// (OK and Cancel) sit in a bar below the form that stays on screen however
// far the form scrolls. The focus moves in template order, as it does in the
// real dialog.
#include "platform/linux/dialog_terminal.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/text_encoding.h"

#define NCURSES_NOMACROS
#include <curses.h>

namespace platform {

namespace {

using dialog::Control;
using dialog::Dialog;

constexpr int kMaxEditLength = 1024;

struct Place {
  int row = -1, col = 0;  // where the control's drawing starts
  int width = 0;          // of the whole drawing
  int height = 1;
  int field = 0;          // characters inside a field's brackets, or of a list's lines
  bool inBar = false;     // a button of the bar below the form: col is its column there
  std::vector<std::wstring> lines;  // a label's text, wrapped at blanks to the room it has
};

struct Form {
  Dialog* dialog = nullptr;
  FILE* tty = nullptr;
  SCREEN* screen = nullptr;
  bool ownsScreen = false;
  WINDOW* pad = nullptr;
  WINDOW* bar = nullptr;   // the buttons outside every group box, always on screen
  int rows = 0, cols = 0;  // of the pad
  int top = 0;             // first pad row shown
  std::vector<Place> places;
  std::vector<std::size_t> cursor;  // edit fields: the insertion point
  std::vector<int> scroll;          // list boxes: first item shown
  int pendingNumber = 0;            // digits typed on a list
  wchar_t typed = 0;                // the character of a kTyped key
};

// The key of a character beyond ASCII, which Form::typed holds; function
// keys are KEY_..., ASCII characters and controls their own codes.
constexpr int kTyped = KEY_MAX + 1;

Form* activeForm = nullptr;

ControlKind KindOf(const Control& c) { return c.def->kind; }

// --- Text as the terminal shows it -----------------------------------------
//
// The form turns texts into characters (platform/linux/text_encoding.h) and
// has ncurses write those in the terminal's own encoding, the one LC_CTYPE
// names; a character that encoding lacks shows as "?". Widths are counted in
// the terminal's cells, so that a wide character takes its two.

bool IsControl(wchar_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// Cells a character takes: 0 for one that combines with the one before,
// 2 for a wide one, and 1 for the "?" that stands for one the terminal's
// encoding cannot show.
int Cells(wchar_t c) {
  int cells = wcwidth(c);
  return cells < 0 ? 1 : cells;
}
wchar_t Showable(wchar_t c) { return wcwidth(c) < 0 ? L'?' : c; }

int Cells(const std::wstring& text) {
  int cells = 0;
  for (wchar_t c : text) cells += Cells(c);
  return cells;
}
int Cells(std::string_view text) { return Cells(Characters(text)); }

// At most width cells of text, cut between characters.
std::wstring Cut(const std::wstring& text, int width) {
  std::wstring out;
  int used = 0;
  for (wchar_t c : text) {
    int cells = Cells(c);
    if (used + cells > width) break;
    out += c;
    used += cells;
  }
  return out;
}

// Exactly width cells: text cut there, or filled up with blanks.
std::wstring Fit(const std::wstring& text, int width) {
  if (width <= 0) return L"";
  std::wstring out = Cut(text, width);
  out.append(static_cast<std::size_t>(width - Cells(out)), L' ');
  return out;
}
std::wstring Fit(std::string_view text, int width) { return Fit(Characters(text), width); }

// Exactly width cells of a line longer than that: its start and its end,
// the middle left out where an ellipsis stands. Titles that differ only in
// their last words ("Volume 7") stay apart.
std::wstring FitKeepingTheEnd(const std::wstring& text, int width) {
  if (Cells(text) <= width || width < 8) return Fit(text, width);
  const wchar_t ellipsis = wcwidth(L'\u2026') == 1 ? L'\u2026' : L'~';
  int tail = (width - 1) * 2 / 5;
  std::wstring end;
  int cells = 0;
  for (std::size_t i = text.size(); i > 0 && cells + Cells(text[i - 1]) <= tail; --i) {
    cells += Cells(text[i - 1]);
    end.insert(end.begin(), text[i - 1]);
  }
  return Fit(Cut(text, width - 1 - cells) + ellipsis + end, width);
}

// A list item's characters as they are shown: its other control characters
// written as escapes (ESC as \x1b), since an item's text may come from a
// server and a raw one could move the cursor or recolour the terminal.
std::wstring Escaped(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    if (!IsControl(c)) {
      out += c;
      continue;
    }
    wchar_t escape[8];
    std::swprintf(escape, 8, c < 0x100 ? L"\\x%02x" : L"\\u%04x", static_cast<unsigned>(c));
    out += escape;
  }
  return out;
}

// The fields of an item, between its tabs.
std::vector<std::wstring> TabFields(const std::string& item) {
  std::vector<std::wstring> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = item.find('\t', start);
    fields.push_back(Escaped(Characters(std::string_view(item).substr(start, tab == std::string::npos ? std::string::npos : tab - start))));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// A list's items laid out in columns at its tab stops: every row's field k
// starts in the same column, the template's stop where the widest of the
// fields before it leaves room, and two cells past that field otherwise,
// so that a long category ("soundtrack") moves the titles of every row
// alike rather than its own.
std::vector<std::wstring> ListColumns(const Control& list) {
  std::vector<std::vector<std::wstring>> rows;
  std::vector<int> widest;
  for (const std::string& item : list.items) {
    rows.push_back(TabFields(item));
    for (std::size_t k = 0; k < rows.back().size(); ++k) {
      if (widest.size() <= k) widest.push_back(0);
      widest[k] = std::max(widest[k], Cells(rows.back()[k]));
    }
  }
  // Where the template's stops are, in cells: four dialog units to one;
  // a single stop repeats, none is one every 32 units.
  const std::vector<int>& stops = list.tabStops;
  auto templateStop = [&](std::size_t k) {
    if (stops.size() <= 1) return static_cast<int>(k + 1) * std::max(1, (stops.empty() ? 32 : stops[0]) / 4);
    return k < stops.size() ? stops[k] / 4 : stops.back() / 4 + static_cast<int>(k + 1 - stops.size()) * 8;
  };
  std::vector<int> start(widest.size(), 0);
  for (std::size_t k = 1; k < start.size(); ++k) start[k] = std::max(templateStop(k - 1), start[k - 1] + widest[k - 1] + 2);
  std::vector<std::wstring> lines;
  for (const std::vector<std::wstring>& fields : rows) {
    std::wstring line;
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (k > 0) line.append(static_cast<std::size_t>(std::max(1, start[k] - Cells(line))), L' ');
      line += fields[k];
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// A field's characters: a little wider than the template's four units to a
// character, since an average proportional character is narrower than a
// terminal's cell, and wider still by fieldScale where the terminal has
// room for the dialog many times over; never wider than the terminal.
int terminalColumns = 80;
int fieldScale = 100;  // percent
int FieldWidth(const Control& c) {
  int w = c.def->cx * 2 / 7 * fieldScale / 100;
  if (w > terminalColumns - 8) w = terminalColumns - 8;
  return w < 6 ? 6 : w;
}

int ListHeight(const Control& c) {
  int h = c.def->cy / 8;
  return h < 2 ? 2 : h;
}

// What a field's drawing adds to its characters: brackets, and a "v" for a list.
int FieldFrame(ControlKind kind) {
  switch (kind) {
    case ControlKind::Edit: return 2;
    case ControlKind::ComboBox:
    case ControlKind::DropDownList: return 3;
    default: return 0;
  }
}
bool HasField(ControlKind kind) { return FieldFrame(kind) > 0 || kind == ControlKind::ListBox; }

int DrawnWidth(const Control& c) {
  const int text = Cells(c.text);
  switch (KindOf(c)) {
    case ControlKind::CheckBox:
    case ControlKind::RadioButton: return 4 + text;
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: return 4 + text;
    case ControlKind::Label: return text;
    case ControlKind::Edit: return FieldWidth(c) + 2;
    case ControlKind::ComboBox:
    case ControlKind::DropDownList: return FieldWidth(c) + 3;
    case ControlKind::ListBox: return FieldWidth(c);
    case ControlKind::GroupBox: return 0;
  }
  return 0;
}

// The middle of a control's line in the template: drop-downs by their closed
// height, which the template does not give (its height is the open list's).
int MiddleY(const DialogControl& def) {
  if (def.kind == ControlKind::ComboBox || def.kind == ControlKind::DropDownList) return def.y + 6;
  if (def.kind == ControlKind::ListBox) return def.y + 4;
  return def.y + def.cy / 2;
}

bool Contains(const DialogControl& box, const DialogControl& c) {
  int mx = c.x + c.cx / 2, my = MiddleY(c);
  return mx >= box.x && mx < box.x + box.cx && my >= box.y && my < box.y + box.cy;
}

// Text cut into lines of at most width cells, at blanks where it has them
// (a word longer than a line is cut where the line ends).
std::vector<std::wstring> WrapAtBlanks(const std::wstring& text, int width) {
  std::vector<std::wstring> lines;
  const int room = width < 1 ? 1 : width;
  std::size_t start = 0;
  while (start < text.size()) {
    while (start < text.size() && text[start] == L' ') ++start;
    if (start >= text.size()) break;
    std::wstring rest = text.substr(start);
    if (Cells(rest) <= room) {
      lines.push_back(rest);
      break;
    }
    // The characters that fit, and the last blank among them and the one after.
    std::size_t fits = Cut(rest, room).size();
    std::size_t cut = rest.rfind(L' ', fits);
    if (cut == std::wstring::npos || cut == 0) cut = std::max<std::size_t>(fits, 1);
    lines.push_back(rest.substr(0, cut));
    start += cut;
  }
  if (lines.empty()) lines.emplace_back();
  return lines;
}

struct Block {
  int y, x;
  int header;  // index of the group box, or -1
  std::vector<int> members;
};

// Lays the form out for a terminal cols wide; returns the rows it takes.
int Layout(Form& form, int cols) {
  Dialog& d = *form.dialog;
  const int n = static_cast<int>(d.controls.size());
  form.places.assign(static_cast<std::size_t>(n), Place{});
  std::vector<Block> blocks;
  std::vector<int> loose, bar;
  for (int i = 0; i < n; ++i)
    if (KindOf(d.controls[i]) == ControlKind::GroupBox) blocks.push_back({d.controls[i].def->y, d.controls[i].def->x, i, {}});
  for (int i = 0; i < n; ++i) {
    const DialogControl& def = *d.controls[i].def;
    if (def.kind == ControlKind::GroupBox) continue;
    int best = -1;
    long bestArea = 0;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      const DialogControl& box = *d.controls[static_cast<std::size_t>(blocks[b].header)].def;
      long area = static_cast<long>(box.cx) * box.cy;
      if (Contains(box, def) && (best < 0 || area < bestArea)) {
        best = static_cast<int>(b);
        bestArea = area;
      }
    }
    if (best >= 0) blocks[static_cast<std::size_t>(best)].members.push_back(i);
    else if (def.kind == ControlKind::PushButton || def.kind == ControlKind::DefaultPushButton) bar.push_back(i);
    else loose.push_back(i);
  }
  // The bar's buttons in template order, two blanks apart.
  int barCol = 1;
  for (int i : bar) {
    const int width = DrawnWidth(d.controls[i]);
    Place& place = form.places[static_cast<std::size_t>(i)];
    place = {0, barCol, width, 1, 0, true, {}};
    barCol += width + 2;
  }
  // Controls outside every group box: a block per template line.
  std::stable_sort(loose.begin(), loose.end(),
                   [&](int a, int b) { return MiddleY(*d.controls[a].def) < MiddleY(*d.controls[b].def); });
  for (int i : loose) {
    int my = MiddleY(*d.controls[i].def);
    if (!blocks.empty() && blocks.back().header < 0 && my - blocks.back().y <= 5) {
      blocks.back().members.push_back(i);
    } else {
      blocks.push_back({my, d.controls[i].def->x, -1, {i}});
    }
  }
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const Block& a, const Block& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });

  int row = 0;
  for (Block& block : blocks) {
    const int indent = block.header >= 0 ? 1 : 0;
    if (block.header >= 0) form.places[static_cast<std::size_t>(block.header)] = {row++, 0, cols, 1, 0, false, {}};
    std::stable_sort(block.members.begin(), block.members.end(),
                     [&](int a, int b) { return MiddleY(*d.controls[a].def) < MiddleY(*d.controls[b].def); });
    std::size_t i = 0;
    while (i < block.members.size()) {
      // One template line: the members whose middles lie within 5 units.
      int first = MiddleY(*d.controls[block.members[i]].def);
      std::vector<int> line;
      while (i < block.members.size() && MiddleY(*d.controls[block.members[i]].def) - first <= 5)
        line.push_back(block.members[i++]);
      std::stable_sort(line.begin(), line.end(), [&](int a, int b) { return d.controls[a].def->x < d.controls[b].def->x; });
      int col = indent, height = 1;
      int label = -1;  // the label just placed on this line, which its field keeps beside it
      for (int c : line) {
        const Control& control = d.controls[c];
        const ControlKind kind = KindOf(control);
        int field = HasField(kind) ? FieldWidth(control) : 0;
        int width = DrawnWidth(control);
        int gap = col == indent ? 0 : (label >= 0 && kind != ControlKind::Label ? 1 : 2);
        // A list that ends its line takes the rest of the row: its items are
        // whole titles, which the template's width would cut at any size.
        if (kind == ControlKind::ListBox && c == line.back()) {
          field = std::max(field, cols - col - gap);
          width = field;
        }
        // A text field that ends its line grows, as far as the row reaches,
        // to show all of its text (a long path, say).
        if ((kind == ControlKind::Edit || kind == ControlKind::ComboBox) && c == line.back()) {
          field = std::max(field, std::min(cols - col - gap - FieldFrame(kind), Cells(control.text) + 1));
          width = field + FieldFrame(kind);
        }
        // A field that would run past the edge first gives up characters
        // (keeping eight), then goes to the next line with its label.
        constexpr int kLeast = 8;
        if (HasField(kind) && col + gap + width > cols && cols - col - gap - FieldFrame(kind) >= kLeast) {
          field = cols - col - gap - FieldFrame(kind);
          width = field + FieldFrame(kind);
        }
        if (col > indent && col + gap + width > cols) {
          Place* moved = label >= 0 && kind != ControlKind::Label ? &form.places[static_cast<std::size_t>(label)] : nullptr;
          if (moved != nullptr && moved->col == indent) moved = nullptr;  // it began the line: nothing to gain
          row += height;
          height = 1;
          col = indent + 2;
          gap = 0;
          if (moved != nullptr) {
            moved->row = row;
            moved->col = col;
            col += moved->width;
            gap = 1;
          }
          if (HasField(kind)) {
            field = std::min(FieldWidth(control), std::max(kLeast, cols - col - gap - FieldFrame(kind)));
            width = field + FieldFrame(kind);
          }
        }
        int h = kind == ControlKind::ListBox ? ListHeight(control) : 1;
        std::vector<std::wstring> wrapped;
        if (kind == ControlKind::Label && col + gap + width > cols) {
          // A label longer than its row: on a row of its own, at its blanks.
          if (col > indent) {
            row += height;
            height = 1;
            col = indent + 2;
            gap = 0;
          }
          wrapped = WrapAtBlanks(Characters(control.text), cols - col);
          width = 0;
          for (const std::wstring& piece : wrapped) width = std::max(width, Cells(piece));
          h = static_cast<int>(wrapped.size());
        }
        form.places[static_cast<std::size_t>(c)] = {row, col + gap, width, h, field, false, std::move(wrapped)};
        if (h > 1 && kind == ControlKind::Label) {
          // Nothing goes beside a wrapped label.
          row += h;
          height = 0;
          col = cols;
          label = -1;
          continue;
        }
        if (h > height) height = h;
        col += gap + width;
        label = kind == ControlKind::Label ? c : -1;
      }
      row += height;
    }
  }
  return row;
}


bool Focused(const Form& form, int index) { return form.dialog->focus == index; }

// Characters as the terminal shows them: control characters as blanks, and
// those its encoding lacks as "?".
void Put(WINDOW* w, int row, int col, std::wstring text, attr_t attributes = A_NORMAL) {
  for (wchar_t& c : text) c = IsControl(c) ? L' ' : Showable(c);
  if (attributes != A_NORMAL) wattron(w, attributes);
  mvwaddnwstr(w, row, col, text.c_str(), static_cast<int>(text.size()));
  if (attributes != A_NORMAL) wattroff(w, attributes);
}
void Put(WINDOW* w, int row, int col, std::string_view text, attr_t attributes = A_NORMAL) {
  Put(w, row, col, Characters(text), attributes);
}
void Put(WINDOW* w, int row, int col, const char* text, attr_t attributes = A_NORMAL) {
  Put(w, row, col, std::string_view(text), attributes);
}
void Put(WINDOW* w, int row, int col, const std::string& text, attr_t attributes = A_NORMAL) {
  Put(w, row, col, std::string_view(text), attributes);
}

// An edit field's text is stepped through by characters: one of UTF-8 may
// take several bytes, one of the 8-bit code page takes one.
std::size_t NextCharacter(const std::string& text, std::size_t at) {
  if (at >= text.size()) return text.size();
  ++at;
  if (HoldsUtf8(text))
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}
std::size_t PreviousCharacter(const std::string& text, std::size_t at) {
  if (at == 0) return 0;
  --at;
  if (HoldsUtf8(text))
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// What a field of width cells shows of text: from the first character that
// keeps the insertion point (the byte at) in view while the field has the
// focus, and the cell the insertion point is in.
struct FieldView {
  std::wstring shown;
  int cursorCell = 0;
};
FieldView ViewOf(const std::string& text, std::size_t at, bool focused, int width) {
  std::wstring chars = Characters(text);
  std::size_t cursor = at;  // in characters
  if (HoldsUtf8(text)) {
    cursor = 0;
    for (std::size_t i = 0; i < at && i < text.size(); ++i)
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++cursor;
  }
  cursor = std::min(cursor, chars.size());
  std::size_t start = 0;
  if (focused) {
    int cells = 1;  // the insertion point's own
    start = cursor;
    while (start > 0 && cells + Cells(chars[start - 1]) <= width) cells += Cells(chars[--start]);
  }
  FieldView view;
  view.cursorCell = Cells(chars.substr(start, cursor - start));
  view.shown = Fit(chars.substr(start), width);
  return view;
}

void DrawControl(Form& form, int index) {
  const Control& c = form.dialog->controls[static_cast<std::size_t>(index)];
  const Place& p = form.places[static_cast<std::size_t>(index)];
  if (p.row < 0) return;
  WINDOW* w = p.inBar ? form.bar : form.pad;
  if (w == nullptr) return;
  const attr_t focus = Focused(form, index) ? A_REVERSE : A_NORMAL;
  switch (KindOf(c)) {
    case ControlKind::GroupBox: {
      std::wstring head = L"-- " + Characters(c.text) + L" ";
      Put(w, p.row, 0, head + std::wstring(static_cast<std::size_t>(std::max(0, form.cols - Cells(head))), L'-'), A_BOLD);
      break;
    }
    case ControlKind::Label:
      if (p.lines.empty()) Put(w, p.row, p.col, c.text);
      for (std::size_t i = 0; i < p.lines.size(); ++i) Put(w, p.row + static_cast<int>(i), p.col, p.lines[i]);
      break;
    case ControlKind::CheckBox:
      Put(w, p.row, p.col, c.check == BST_CHECKED ? "[x]" : "[ ]", focus);
      Put(w, p.row, p.col + 3, " " + c.text);
      break;
    case ControlKind::RadioButton:
      Put(w, p.row, p.col, c.check == BST_CHECKED ? "(*)" : "( )", focus);
      Put(w, p.row, p.col + 3, " " + c.text);
      break;
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
      Put(w, p.row, p.col, "< " + c.text + " >", focus | (KindOf(c) == ControlKind::DefaultPushButton ? A_BOLD : 0));
      break;
    case ControlKind::Edit:
    case ControlKind::ComboBox:
    case ControlKind::DropDownList: {
      const bool dropDown = KindOf(c) == ControlKind::DropDownList;
      std::string text = c.text;
      if (dropDown) text = c.selection >= 0 ? c.items[static_cast<std::size_t>(c.selection)] : "";
      FieldView view = ViewOf(text, form.cursor[static_cast<std::size_t>(index)], !dropDown && Focused(form, index), p.field);
      Put(w, p.row, p.col, "[");
      Put(w, p.row, p.col + 1, view.shown, focus | A_UNDERLINE);
      Put(w, p.row, p.col + 1 + p.field, KindOf(c) == ControlKind::Edit ? "]" : "]v");
      break;
    }
    case ControlKind::ListBox: {
      int& first = form.scroll[static_cast<std::size_t>(index)];
      if (c.selection >= 0 && c.selection < first) first = c.selection;
      if (c.selection >= first + p.height) first = c.selection - p.height + 1;
      const std::vector<std::wstring> lines = ListColumns(c);
      // Numbers right-aligned, so that the items of 9 and 10 start alike.
      const std::size_t digits = std::to_string(lines.size()).size();
      for (int line = 0; line < p.height; ++line) {
        int item = first + line;
        std::wstring text;
        if (item < static_cast<int>(lines.size())) {
          std::wstring number = std::to_wstring(item + 1);
          text = (item == c.selection ? L"> " : L"  ") + std::wstring(digits - number.size(), L' ') + number + L". " +
                 lines[static_cast<std::size_t>(item)];
        }
        attr_t a = item == c.selection ? (Focused(form, index) ? A_REVERSE : A_BOLD) : A_NORMAL;
        Put(w, p.row + line, p.col, FitKeepingTheEnd(text, p.width), a);
      }
      break;
    }
  }
}

// Where the terminal's cursor stands for the focused control.
void CursorOf(const Form& form, int& row, int& col) {
  int index = form.dialog->focus;
  row = 0;
  col = 0;
  if (index < 0) return;
  const Control& c = form.dialog->controls[static_cast<std::size_t>(index)];
  const Place& p = form.places[static_cast<std::size_t>(index)];
  row = p.row;
  col = p.col;
  if (p.inBar) return;
  if (KindOf(c) == ControlKind::Edit || KindOf(c) == ControlKind::ComboBox) {
    col = p.col + 1 + ViewOf(c.text, form.cursor[static_cast<std::size_t>(index)], true, p.field).cursorCell;
  } else if (KindOf(c) == ControlKind::DropDownList) {
    col = p.col + 1;
  } else if (KindOf(c) == ControlKind::ListBox) {
    int first = form.scroll[static_cast<std::size_t>(index)];
    row = p.row + (c.selection >= first ? c.selection - first : 0);
  }
}

const char* const kHint = "Tab/Shift-Tab move  Space check/press  F4 open list  Enter OK  Esc Cancel";

// The dialog's one list box, whose entries the arrow keys and digits choose
// while the focus is on a button of the bar; -1 when it has none or several.
int TheListBox(const Form& form) {
  int found = -1;
  for (int i = 0; i < static_cast<int>(form.dialog->controls.size()); ++i)
    if (KindOf(form.dialog->controls[static_cast<std::size_t>(i)]) == ControlKind::ListBox) {
      if (found >= 0) return -1;
      found = i;
    }
  return found;
}

void Draw(Form& form) {
  int lines = 0, cols = 0;
  getmaxyx(stdscr, lines, cols);
  werase(stdscr);
  std::string caption = form.dialog->tmpl->caption != nullptr ? form.dialog->tmpl->caption : "";
  std::string title(static_cast<std::size_t>(cols), ' ');
  int at = (cols - static_cast<int>(caption.size())) / 2;
  if (at < 0) at = 0;
  title.replace(static_cast<std::size_t>(at), std::min(caption.size(), title.size() - static_cast<std::size_t>(at)),
                caption.substr(0, title.size() - static_cast<std::size_t>(at)));
  Put(stdscr, 0, 0, title, A_REVERSE);
  Put(stdscr, lines - 1, 0, std::string(kHint).substr(0, static_cast<std::size_t>(cols > 1 ? cols - 1 : 0)));
  wnoutrefresh(stdscr);

  werase(form.pad);
  if (form.bar != nullptr) werase(form.bar);
  for (int i = 0; i < static_cast<int>(form.dialog->controls.size()); ++i) DrawControl(form, i);
  int row = 0, col = 0;
  CursorOf(form, row, col);
  const int focus = form.dialog->focus;
  const bool focusInBar = focus >= 0 && form.places[static_cast<std::size_t>(focus)].inBar;
  const int shown = std::max(1, lines - 2 - (form.bar != nullptr ? 1 : 0));
  // What must be in view: the focused control, or, while a button of the bar
  // has the focus, the list entry that Enter would take.
  int seeRow = row, seeHeight = focus >= 0 ? form.places[static_cast<std::size_t>(focus)].height : 1;
  if (focusInBar) {
    seeRow = form.top;
    seeHeight = 1;
    int list = TheListBox(form);
    if (list >= 0) {
      const Control& c = form.dialog->controls[static_cast<std::size_t>(list)];
      int first = form.scroll[static_cast<std::size_t>(list)];
      seeRow = form.places[static_cast<std::size_t>(list)].row + (c.selection >= first ? c.selection - first : 0);
    }
  }
  if (seeRow < form.top) form.top = seeRow;
  if (seeRow + seeHeight > form.top + shown) form.top = seeRow + seeHeight - shown;
  if (form.top > form.rows - shown) form.top = form.rows - shown > 0 ? form.rows - shown : 0;
  // The terminal's cursor is left where the window refreshed last has its own.
  if (focusInBar) {
    pnoutrefresh(form.pad, form.top, 0, 1, 0, shown, cols - 1);
    wmove(form.bar, 0, col);
    wnoutrefresh(form.bar);
  } else {
    if (form.bar != nullptr) wnoutrefresh(form.bar);
    wmove(form.pad, row, col);
    pnoutrefresh(form.pad, form.top, 0, 1, 0, shown, cols - 1);
  }
  doupdate();
}

bool Relayout(Form& form) {
  int lines = 0, cols = 0;
  getmaxyx(stdscr, lines, cols);
  terminalColumns = cols;
  // Where the terminal is wider than the dialog drawn at the template's
  // width, its fields grow with it.
  const int drawn = form.dialog->tmpl->cx * 2 / 7 + 2;
  fieldScale = drawn > 0 && cols > drawn ? cols * 100 / drawn : 100;
  if (form.pad != nullptr) delwin(form.pad);
  if (form.bar != nullptr) delwin(form.bar);
  form.pad = form.bar = nullptr;
  form.cols = cols;
  form.rows = Layout(form, cols);
  form.pad = newpad(form.rows > 0 ? form.rows : 1, cols);
  if (form.pad == nullptr) return false;
  keypad(form.pad, TRUE);
  for (const Place& place : form.places)
    if (place.inBar) {
      form.bar = newwin(1, cols, lines > 2 ? lines - 2 : 0, 0);
      break;
    }
  return true;
}

void MoveFocus(Form& form, int step) {
  Dialog& d = *form.dialog;
  const int n = static_cast<int>(d.controls.size());
  int at = d.focus;
  for (int tries = 0; tries < n; ++tries) {
    at = ((at < 0 ? (step > 0 ? -1 : 0) : at) + step + n) % n;
    if (dialog::IsTabStop(d.controls[static_cast<std::size_t>(at)])) {
      d.focus = at;
      Control& c = d.controls[static_cast<std::size_t>(at)];
      // Entering a field puts the insertion point after its text.
      form.cursor[static_cast<std::size_t>(at)] = c.text.size();
      form.pendingNumber = 0;
      return;
    }
  }
}

// A digit typed on a list: the number typed so far, when it names an item.
int NumberedItem(Form& form, int digit, int count) {
  int number = form.pendingNumber * 10 + digit;
  if (number < 1 || number > count) number = digit;
  form.pendingNumber = number;
  return number >= 1 && number <= count ? number - 1 : -1;
}

// The open list of a drop-down: below the field, or above it when there is no
// room. Returns the chosen index, or -1 when the user closed it.
int OpenList(Form& form, int index) {
  Control& c = form.dialog->controls[static_cast<std::size_t>(index)];
  if (c.items.empty()) return -1;
  int lines = 0, cols = 0;
  getmaxyx(stdscr, lines, cols);
  const Place& p = form.places[static_cast<std::size_t>(index)];
  int count = static_cast<int>(c.items.size());
  int width = p.field + 6;
  for (const std::string& item : c.items) width = std::max(width, Cells(item) + 6);
  if (width > cols) width = cols;
  int height = count + 2;
  if (height > lines - 2) height = lines - 2;
  if (height < 3) height = 3;
  int screenRow = p.row - form.top + 1;
  int top = screenRow + 1;
  if (top + height > lines - 1) top = screenRow - height >= 1 ? screenRow - height : 1;
  int left = p.col + width > cols ? cols - width : p.col;
  WINDOW* w = newwin(height, width, top, left < 0 ? 0 : left);
  if (w == nullptr) return -1;
  keypad(w, TRUE);
  int current = c.selection >= 0 ? c.selection : 0;
  int first = 0;
  int result = -1;
  form.pendingNumber = 0;
  for (;;) {
    int shown = height - 2;
    if (current < first) first = current;
    if (current >= first + shown) first = current - shown + 1;
    werase(w);
    wborder(w, '|', '|', '-', '-', '+', '+', '+', '+');
    for (int line = 0; line < shown && first + line < count; ++line) {
      int item = first + line;
      std::string text = std::to_string(item + 1) + ". " + c.items[static_cast<std::size_t>(item)];
      Put(w, 1 + line, 1, Fit(text, width - 2), item == current ? A_REVERSE : A_NORMAL);
    }
    wmove(w, 1 + current - first, 1);
    wrefresh(w);
    int key = wgetch(w);
    if (key == ERR || key == 27) break;
    if (key == KEY_DOWN && current + 1 < count) ++current;
    else if (key == KEY_UP && current > 0) --current;
    else if (key == KEY_HOME) current = 0;
    else if (key == KEY_END) current = count - 1;
    else if (key == KEY_NPAGE) current = current + shown < count ? current + shown : count - 1;
    else if (key == KEY_PPAGE) current = current - shown > 0 ? current - shown : 0;
    else if (key >= '0' && key <= '9') {
      int item = NumberedItem(form, key - '0', count);
      if (item >= 0) current = item;
    } else if (key == '\n' || key == '\r' || key == KEY_ENTER || key == ' ') {
      result = current;
      break;
    }
  }
  delwin(w);
  form.pendingNumber = 0;
  touchwin(stdscr);
  return result;
}

// A character typed into a field, as the field's text holds its characters:
// in UTF-8 for a text in UTF-8, in Windows-1252 for a text in the 8-bit code
// page, and in the terminal's own encoding for a text that is ASCII yet.
// False when that encoding has no such character.
bool EncodeTyped(wchar_t typed, const std::string& text, std::string& out) {
  if (HoldsUtf8(text)) return AppendUtf8(typed, out);
  if (!IsAscii(text)) return AppendWindows1252(typed, out);
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  std::size_t length = std::wcrtomb(bytes, typed, &state);
  if (length == static_cast<std::size_t>(-1)) return false;
  out.append(bytes, length);
  return true;
}

void EditKey(Form& form, Control& c, int index, int key) {
  std::size_t& at = form.cursor[static_cast<std::size_t>(index)];
  if (at > c.text.size()) at = c.text.size();
  std::string text = c.text;
  if (key == KEY_LEFT) {
    at = PreviousCharacter(text, at);
    return;
  }
  if (key == KEY_RIGHT) {
    at = NextCharacter(text, at);
    return;
  }
  if (key == KEY_HOME || key == 1) {  // Ctrl-A as in a shell
    at = 0;
    return;
  }
  if (key == KEY_END || key == 5) {  // Ctrl-E
    at = text.size();
    return;
  }
  if (key == KEY_BACKSPACE || key == 127 || key == 8) {
    if (at == 0) return;
    std::size_t from = PreviousCharacter(text, at);
    text.erase(from, at - from);
    at = from;
  } else if (key == KEY_DC) {
    if (at >= text.size()) return;
    text.erase(at, NextCharacter(text, at) - at);
  } else if (key == 21) {  // Ctrl-U clears the field
    text.clear();
    at = 0;
  } else if ((key >= 32 && key < 127) || key == kTyped) {
    std::string typed;
    if (key != kTyped) typed = static_cast<char>(key);
    else if (!EncodeTyped(form.typed, text, typed)) return (void)beep();
    if (static_cast<int>(text.size() + typed.size()) > kMaxEditLength) return;
    text.insert(at, typed);
    at += typed.size();
  } else {
    return;
  }
  dialog::Type(*form.dialog, c, text);
}

void StepChoice(Form& form, Control& c, int step) {
  int count = static_cast<int>(c.items.size());
  if (count == 0) return;
  int next = c.selection < 0 ? (step > 0 ? 0 : count - 1) : c.selection + step;
  if (next < 0 || next >= count) return;
  dialog::Choose(*form.dialog, c, next);
  form.cursor[static_cast<std::size_t>(form.dialog->focus)] = c.text.size();
}

// The keys of a list box: arrows, pages, Home and End, and the digits of an
// entry's number. False for any other key.
bool ListKey(Form& form, int index, int key) {
  Dialog& d = *form.dialog;
  Control& c = d.controls[static_cast<std::size_t>(index)];
  int count = static_cast<int>(c.items.size());
  int page = form.places[static_cast<std::size_t>(index)].height;
  int target = c.selection;
  if (key == KEY_DOWN) target = c.selection + 1;
  else if (key == KEY_UP) target = c.selection < 0 ? 0 : c.selection - 1;
  else if (key == KEY_HOME) target = 0;
  else if (key == KEY_END) target = count - 1;
  else if (key == KEY_NPAGE) target = c.selection + page;
  else if (key == KEY_PPAGE) target = c.selection - page;
  else if (key >= '0' && key <= '9') target = NumberedItem(form, key - '0', count);
  else return false;
  if (count == 0 || target < 0) target = count == 0 ? -1 : 0;
  if (target >= count) target = count - 1;
  if (target >= 0 && target != c.selection) dialog::Choose(d, c, target);
  return true;
}

void HandleKey(Form& form, int key) {
  Dialog& d = *form.dialog;
  int index = d.focus;
  Control* c = index >= 0 ? &d.controls[static_cast<std::size_t>(index)] : nullptr;
  ControlKind kind = c != nullptr ? KindOf(*c) : ControlKind::Label;
  if (key != ERR && !(key >= '0' && key <= '9')) form.pendingNumber = 0;

  if (key == '\t') return MoveFocus(form, 1);
  if (key == KEY_BTAB) return MoveFocus(form, -1);
  if (key == 27) return dialog::Cancel(d);
  if (key == '\n' || key == '\r' || key == KEY_ENTER) {
    // Enter presses the focused push button, else the default one.
    if (c != nullptr && (kind == ControlKind::PushButton || kind == ControlKind::DefaultPushButton))
      return dialog::Click(d, *c);
    return dialog::PressDefault(d);
  }
  if (key == KEY_RESIZE) {
    Relayout(form);
    return;
  }
  if (c == nullptr) return;
  switch (kind) {
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
      if (key == ' ') return dialog::Click(d, *c);
      // The focus starts on OK: the list's keys reach the list from there at
      // once, and Enter takes the entry they chose.
      if (form.places[static_cast<std::size_t>(index)].inBar && key != KEY_LEFT && key != KEY_RIGHT) {
        int list = TheListBox(form);
        if (list >= 0 && ListKey(form, list, key)) return;
      }
      if (key == KEY_DOWN || key == KEY_RIGHT) return MoveFocus(form, 1);
      if (key == KEY_UP || key == KEY_LEFT) return MoveFocus(form, -1);
      return;
    case ControlKind::ListBox:
      ListKey(form, index, key);
      return;
    case ControlKind::DropDownList:
    case ControlKind::ComboBox:
      if (key == KEY_F(4) || (kind == ControlKind::DropDownList && key == ' ')) {
        int chosen = OpenList(form, index);
        if (chosen >= 0) {
          dialog::Choose(d, *c, chosen);
          form.cursor[static_cast<std::size_t>(index)] = c->text.size();
        }
        return;
      }
      if (key == KEY_DOWN) return StepChoice(form, *c, 1);
      if (key == KEY_UP) return StepChoice(form, *c, -1);
      if (kind == ControlKind::ComboBox) EditKey(form, *c, index, key);
      return;
    case ControlKind::Edit:
      if (key == KEY_DOWN) return MoveFocus(form, 1);
      if (key == KEY_UP) return MoveFocus(form, -1);
      return EditKey(form, *c, index, key);
    case ControlKind::Label:
    case ControlKind::GroupBox:
      return;
  }
}

// Keeps LC_CTYPE at the user's choice while the form runs, so that ncurses
// passes their terminal's characters through, and gives the host its own back.
class CtypeFromEnvironment {
 public:
  CtypeFromEnvironment() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    saved_ = current != nullptr ? current : "C";
    std::setlocale(LC_CTYPE, "");
  }
  ~CtypeFromEnvironment() { std::setlocale(LC_CTYPE, saved_.c_str()); }
  CtypeFromEnvironment(const CtypeFromEnvironment&) = delete;
  CtypeFromEnvironment& operator=(const CtypeFromEnvironment&) = delete;

 private:
  std::string saved_;
};

}  // namespace

bool RunTerminalForm(Dialog& d) {
  Form form;
  form.dialog = &d;
  Form* outer = activeForm;
  CtypeFromEnvironment ctype;
  if (outer != nullptr) {
    // A dialog opened from a dialog: the same screen, drawn over the form.
    form.screen = outer->screen;
  } else {
    form.tty = std::fopen("/dev/tty", "r+e");
    if (form.tty == nullptr) return false;
    form.screen = newterm(nullptr, form.tty, form.tty);
    if (form.screen == nullptr) {
      std::fclose(form.tty);
      return false;
    }
    form.ownsScreen = true;
    set_term(form.screen);
    // A terminal that cannot put the cursor where it likes (TERM=dumb) would
    // show the hint line and nothing else of the form, and wait for keys.
    const char* move = tigetstr("cup");
    if (move == nullptr || move == reinterpret_cast<const char*>(-1)) {
      endwin();
      delscreen(form.screen);
      std::fclose(form.tty);
      return false;
    }
    cbreak();
    noecho();
    nonl();
    set_escdelay(50);
  }
  form.cursor.assign(d.controls.size(), 0);
  form.scroll.assign(d.controls.size(), 0);
  for (std::size_t i = 0; i < d.controls.size(); ++i) form.cursor[i] = d.controls[i].text.size();
  if (d.focus < 0) MoveFocus(form, 1);
  activeForm = &form;
  if (Relayout(form)) {
    while (!d.ended) {
      Draw(form);
      wint_t read = 0;
      int got = wget_wch(form.pad, &read);
      int key = got == ERR ? ERR : static_cast<int>(read);
      if (got == OK && read >= 0x80) {
        form.typed = static_cast<wchar_t>(read);
        key = kTyped;
      }
      if (key == ERR) {
        // The terminal went away: as if the user closed the dialog.
        dialog::Cancel(d);
        if (!d.ended) dialog::Finish(d);
        break;
      }
      HandleKey(form, key);
    }
  } else {
    dialog::Finish(d);
  }
  activeForm = outer;
  if (form.bar != nullptr) delwin(form.bar);
  if (form.pad != nullptr) delwin(form.pad);
  if (form.ownsScreen) {
    endwin();
    delscreen(form.screen);
    std::fclose(form.tty);
  } else if (outer != nullptr) {
    touchwin(stdscr);
    Draw(*outer);
  }
  return true;
}

int TerminalFormMessageBox(const char* text, const char* caption, unsigned type) {
  Form* form = activeForm;
  if (form == nullptr) return -1;
  int lines = 0, cols = 0;
  getmaxyx(stdscr, lines, cols);
  const bool yesNo = (type & 0xF) == MB_YESNO;
  const std::string buttons = yesNo ? "[Y]es   [N]o" : "< OK >";
  // The text's lines, wrapped at blanks to fit the screen.
  const int room = cols - 6 > 10 ? cols - 6 : 10;
  std::vector<std::wstring> body;
  std::wstring all = Characters(text != nullptr ? text : "");
  std::size_t start = 0;
  while (start <= all.size()) {
    std::size_t end = all.find(L'\n', start);
    for (std::wstring& piece :
         WrapAtBlanks(all.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start), room))
      body.push_back(std::move(piece));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  std::wstring title = Characters(caption != nullptr ? caption : "");
  int width = std::max(Cells(title), static_cast<int>(buttons.size())) + 4;
  for (const std::wstring& line : body) width = std::max(width, Cells(line) + 4);
  if (width > cols) width = cols;
  int height = static_cast<int>(body.size()) + 5;
  if (height > lines) height = lines;
  WINDOW* w = newwin(height, width, (lines - height) / 2, (cols - width) / 2);
  if (w == nullptr) return yesNo ? IDNO : IDOK;
  keypad(w, TRUE);
  werase(w);
  wborder(w, '|', '|', '-', '-', '+', '+', '+', '+');
  Put(w, 0, 2, Cut(L" " + title + L" ", width - 4), A_REVERSE);
  for (int i = 0; i < static_cast<int>(body.size()) && i + 1 < height - 3; ++i)
    Put(w, 1 + i, 2, Fit(body[static_cast<std::size_t>(i)], width - 4));
  Put(w, height - 2, (width - static_cast<int>(buttons.size())) / 2, buttons, A_BOLD);
  wmove(w, height - 2, (width - static_cast<int>(buttons.size())) / 2 + (yesNo ? 1 : 2));
  wrefresh(w);
  int answer = yesNo ? IDNO : IDOK;
  for (;;) {
    int key = wgetch(w);
    if (key == ERR) break;
    if (yesNo) {
      if (key == 'y' || key == 'Y') { answer = IDYES; break; }
      if (key == 'n' || key == 'N' || key == 27) { answer = IDNO; break; }
    } else if (key == '\n' || key == '\r' || key == KEY_ENTER || key == ' ' || key == 27 || key == 'o' ||
               key == 'O') {
      break;
    }
  }
  delwin(w);
  touchwin(stdscr);
  Draw(*form);  // the form comes back as it was
  return answer;
}

}  // namespace platform
