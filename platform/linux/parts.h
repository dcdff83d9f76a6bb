// Parts of the Linux platform that bring in large libraries of their own
// (ncurses for the terminal's dialogs, libcdio for drives and images), each
// a shared library beside the platform library, loaded when first used: a
// lookup of a table of contents with its answers on a pipe loads neither.
// The unit tests link the parts in instead (platform/linux/CMakeLists.txt).
#pragma once

namespace platform::parts {

// The function named symbol of the part library (a file name beside the
// platform library, "libvantrel-terminal.so"), loaded at the first call and
// kept until the process ends; nullptr when the part cannot be loaded, with
// why in error.
void* Symbol(const char* library, const char* symbol, const char*& error);

}  // namespace platform::parts
