// The generated expression, written as text straight into one growing
// string, token by token as the compiler will read it back: one space between
// neighbouring tokens, none after the first `:` of `::` or the `'` of
// `'static`. A directory is written as its opening, its entries, each after
// its gap, and its closing, so nothing is copied from one level of the tree
// to the next.
#pragma once

#include <string>
#include <string_view>

#include "src/base/escape.h"

namespace trove {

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
void include_file_entry_text(std::string& out, PartlyEscaped relative, PartlyEscaped absolute);

// `trove :: DirEntry :: File ( trove :: File :: new ( "rel" , b"contents" ) )`.
void inline_file_entry_text(std::string& out, PartlyEscaped relative, std::string_view contents);

// `b"bytes"`: the byte-string literal denoting exactly `bytes`.
void append_byte_string_literal(std::string& out, std::string_view bytes);

}  // namespace trove
