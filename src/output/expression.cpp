// The expression's pieces appended as text.
#include "src/output/expression.h"

namespace trove {

void open_dir_text(std::string& out, std::string_view relative) {
  out += "trove :: Dir :: new ( ";
  append_quoted(out, {"", relative});
  out += " , { const ENTRIES : & 'static [ trove :: DirEntry < 'static > ] = & [";
}

void entry_gap_text(std::string& out, bool first) { out += first ? " " : " , "; }

void close_dir_text(std::string& out) { out += " ] ; ENTRIES } )"; }

void open_dir_entry_text(std::string& out) { out += "trove :: DirEntry :: Dir ( "; }

void close_dir_entry_text(std::string& out) { out += " )"; }

void include_file_entry_text(std::string& out, PartlyEscaped relative, PartlyEscaped absolute) {
  out += "trove :: DirEntry :: File ( trove :: File :: new ( ";
  const size_t raw_start = append_quoted(out, relative);
  const size_t raw_length = out.size() - 1 - raw_start;
  out += " , include_bytes ! ( ";
  if (absolute.raw == relative.raw) {
    // Most often both texts end in the same name: escape it once.
    append_quoted(out, {absolute.escaped, ""});
    out.pop_back();
    out.append(out, raw_start, raw_length);
    out += '"';
  } else {
    append_quoted(out, absolute);
  }
  out += " ) ) )";
}

void inline_file_entry_text(std::string& out, PartlyEscaped relative, std::string_view contents) {
  out += "trove :: DirEntry :: File ( trove :: File :: new ( ";
  append_quoted(out, relative);
  out += " , ";
  append_byte_string_literal(out, contents);
  out += " ) )";
}

void append_byte_string_literal(std::string& out, std::string_view bytes) {
  out += "b\"";
  append_escaped_bytes(out, bytes);
  out += '"';
}

}  // namespace trove
