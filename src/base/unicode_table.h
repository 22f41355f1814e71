// Which characters a text literal writes as `\u{...}`: those that extend a
// grapheme and those that are not printable. Generated from the Unicode
// Character Database by tools/gen_unicode_table.py.
#pragma once

namespace trove {

// True for characters of Grapheme_Extend (tested above U+02FF only) and of the
// general categories Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs, the ASCII space aside.
bool needs_unicode_escape(char32_t code_point);

}  // namespace trove
