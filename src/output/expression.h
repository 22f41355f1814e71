// The pieces of the generated expression, each built into a fresh token
// stream with every token at the call site. A nested piece's trees are moved
// into its parent; nothing is wrapped in a group of its own.
#pragma once

#include <string_view>
#include <vector>

#include "src/host/token.h"

namespace trove {

// `trove::Dir::new("rel", { const ENTRIES: &'static [trove::DirEntry<'static>]
// = &[e1, e2, ...]; ENTRIES })`.
TokenStream dir_expression(std::string_view relative, std::vector<TokenStream> entries);

// `trove::DirEntry::Dir(dir)`.
TokenStream dir_entry(TokenStream dir);

// `trove::DirEntry::File(file)`.
TokenStream file_entry(TokenStream file);

// `trove::File::new("rel", bytes)`.
TokenStream file_expression(std::string_view relative, TokenStream bytes);

// `include_bytes!("absolute")`: the compiler reads the file itself.
TokenStream include_form(std::string_view absolute);

// The contents as one byte-string literal.
TokenStream inline_form(std::string_view contents);

// One plain string literal denoting exactly `text` (valid UTF-8).
Literal string_literal(std::string_view text);

// One byte-string literal denoting exactly `bytes`.
Literal byte_string_literal(std::string_view bytes);

}  // namespace trove
