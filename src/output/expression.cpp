#include "src/output/expression.h"

#include <utility>

#include "src/output/escape.h"

namespace trove {
namespace {

// Builds the node in place: moving a whole tree through a temporary makes
// g++ 12 warn about the variant's inactive members.
template <typename Node, typename... Args>
void push(TokenStream& out, Args&&... args) {
  out.emplace_back().node.template emplace<Node>(Node{std::forward<Args>(args)...});
}
void ident(TokenStream& out, const char* text) { push<Ident>(out, text); }
void punct(TokenStream& out, char ch, Spacing spacing = Spacing::Alone) {
  push<Punct>(out, ch, spacing);
}
void path_separator(TokenStream& out) {
  punct(out, ':', Spacing::Joint);
  punct(out, ':');
}
void static_lifetime(TokenStream& out) {
  punct(out, '\'', Spacing::Joint);
  ident(out, "static");
}
void group(TokenStream& out, Delimiter delimiter, TokenStream inner) {
  push<Group>(out, delimiter, std::move(inner));
}
void splice(TokenStream& out, TokenStream piece) {
  out.insert(out.end(), std::make_move_iterator(piece.begin()),
             std::make_move_iterator(piece.end()));
}

// `trove :: first :: second`.
void runtime_path(TokenStream& out, const char* first, const char* second) {
  ident(out, "trove");
  path_separator(out);
  ident(out, first);
  path_separator(out);
  ident(out, second);
}

// `trove :: first :: second ( inner )`.
TokenStream runtime_call(const char* first, const char* second, TokenStream inner) {
  TokenStream out;
  out.reserve(8);
  runtime_path(out, first, second);
  group(out, Delimiter::Parenthesis, std::move(inner));
  return out;
}

TokenStream entries_block(std::vector<TokenStream> entries) {
  TokenStream type;
  ident(type, "trove");
  path_separator(type);
  ident(type, "DirEntry");
  punct(type, '<');
  static_lifetime(type);
  punct(type, '>');

  TokenStream list;
  list.reserve(entries.size() * 9);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) punct(list, ',');
    splice(list, std::move(entries[i]));
  }

  TokenStream block;
  ident(block, "const");
  ident(block, "ENTRIES");
  punct(block, ':');
  punct(block, '&');
  static_lifetime(block);
  group(block, Delimiter::Bracket, std::move(type));
  punct(block, '=');
  punct(block, '&');
  group(block, Delimiter::Bracket, std::move(list));
  punct(block, ';');
  ident(block, "ENTRIES");
  return block;
}

}  // namespace

Literal string_literal(std::string_view text) {
  Literal literal;
  literal.text.reserve(text.size() + 2);
  literal.text += '"';
  append_escaped_text(literal.text, text);
  literal.text += '"';
  return literal;
}

Literal byte_string_literal(std::string_view bytes) {
  Literal literal;
  literal.text.reserve(bytes.size() + 3);
  literal.text += "b\"";
  append_escaped_bytes(literal.text, bytes);
  literal.text += '"';
  return literal;
}

TokenStream dir_expression(std::string_view relative, std::vector<TokenStream> entries) {
  TokenStream args;
  args.emplace_back().node = string_literal(relative);
  punct(args, ',');
  group(args, Delimiter::Brace, entries_block(std::move(entries)));
  return runtime_call("Dir", "new", std::move(args));
}

TokenStream dir_entry(TokenStream dir) { return runtime_call("DirEntry", "Dir", std::move(dir)); }

TokenStream file_entry(TokenStream file) {
  return runtime_call("DirEntry", "File", std::move(file));
}

TokenStream file_expression(std::string_view relative, TokenStream bytes) {
  TokenStream args;
  args.emplace_back().node = string_literal(relative);
  punct(args, ',');
  splice(args, std::move(bytes));
  return runtime_call("File", "new", std::move(args));
}

TokenStream include_form(std::string_view absolute) {
  TokenStream out;
  ident(out, "include_bytes");
  punct(out, '!');
  TokenStream path;
  path.emplace_back().node = string_literal(absolute);
  group(out, Delimiter::Parenthesis, std::move(path));
  return out;
}

TokenStream inline_form(std::string_view contents) {
  TokenStream out;
  out.emplace_back().node = byte_string_literal(contents);
  return out;
}

}  // namespace trove
