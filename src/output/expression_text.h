// The generated expression written as text straight into one growing string:
// byte for byte what render() gives for the pieces that expression.h builds,
// without the token trees in between. A directory is written as its opening,
// its entries, each after its gap, and its closing, so nothing is copied
// from one level of the tree to the next.
#pragma once

#include <string>
#include <string_view>

namespace trove {

// A literal's text in two parts: `escaped`, already in the literal's escaped
// form, then `raw`, still to be escaped. Escaping goes character by
// character, so the part that many texts share (a directory's path) can be
// escaped once for all of them.
struct SplitText {
  std::string_view escaped;
  std::string_view raw;
};

// `text` (valid UTF-8) in a literal's escaped form, for SplitText::escaped.
std::string escaped_part(std::string_view text);

// `trove :: Dir :: new ( "rel" , { const ENTRIES : & 'static [ trove :: DirEntry
// < 'static > ] = & [`, up to the entries.
void open_dir_text(std::string& out, std::string_view relative);

// What stands before an entry: one space before the first, ` , ` before any
// other.
void entry_gap_text(std::string& out, bool first);

// ` ] ; ENTRIES } )`, after the last entry (or right after the opening).
void close_dir_text(std::string& out);

// `trove :: DirEntry :: Dir ( `, before a directory's opening.
void open_dir_entry_text(std::string& out);

// ` )`, after that directory's closing.
void close_dir_entry_text(std::string& out);

// `trove :: DirEntry :: File ( trove :: File :: new ( "rel" , include_bytes ! (
// "absolute" ) ) )`.
void include_file_entry_text(std::string& out, SplitText relative, SplitText absolute);

// `trove :: DirEntry :: File ( trove :: File :: new ( "rel" , b"contents" ) )`.
void inline_file_entry_text(std::string& out, SplitText relative, std::string_view contents);

}  // namespace trove
