// The "CDDB Options" dialog (template 100): the user's way to change the
// driver's settings. DBProperties shows it.
#pragma once
#include <cstdint>
#include <string>

#include "platform/ui.h"

namespace vcddb {

// The five rules that OK checks, in the order it checks them.
inline constexpr const char* kNeedPathMessage = "Query local database requires a database path";
inline constexpr const char* kNeedServerMessage = "Query remote database server requires a server name";
inline constexpr const char* kNeedPortMessage = "Query remote database server requires a server port";
inline constexpr const char* kStoreLocalMessage =
    "Store local requires query local! (Wouldn't do much good otherwise would it?)";
inline constexpr const char* kStoreResultMessage =
    "Store result requires query local! (Wouldn't do much good otherwise would it?)";
inline constexpr const char* kInvalidPathMessage = "The path specified for the local database is invalid!";
// The rule after those five: a setting that goes onto the wire holds a
// control character. The message names the field's label and its key.
std::string ControlCharacterMessage(const char* label, const char* key);

// Shows the live settings when the dialog opens; on OK writes the controls
// into them, then checks them, normalises the two paths and saves them
// (end code 1); a failed check leaves the dialog open with the edited values
// live but unsaved. Cancel ends it with 0.
std::intptr_t OptionsDlgProc(platform::WindowHandle dialog, unsigned message, std::uintptr_t wParam,
                             std::intptr_t lParam);

// DBProperties: the dialog, modal, owned by parent. Returns 1 after a
// successful OK, 0 after Cancel, -1 when it cannot be shown.
std::int32_t ShowOptionsDialog(platform::WindowHandle parent);

// The number in an edit field as the dialog reads it: decimal digits, leading
// blanks allowed, nothing after them, at most 32 bits; anything else is 0.
std::uint32_t ParseUnsignedField(const char* text);

}  // namespace vcddb
