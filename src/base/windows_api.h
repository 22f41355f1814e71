// <windows.h> as every Windows source of the library includes it: without
// the min and max macros and the rarely used parts. The library's sources
// are compiled a unit at a time, so this is what every later source of a
// unit sees too.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace trove {

// Windows' wide characters are its UTF-16 units.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline std::wstring_view as_wide(std::u16string_view units) {
  return {reinterpret_cast<const wchar_t*>(units.data()), units.size()};
}

inline std::u16string_view as_utf16(std::wstring_view units) {
  return {reinterpret_cast<const char16_t*>(units.data()), units.size()};
}

}  // namespace trove
