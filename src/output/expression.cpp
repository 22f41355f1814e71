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

// The file entries write their quotes as part of the tokens around them, not
// through append_quoted: the walk writes two literals for every file, and
// the separate appends of each quote cost it a tenth of its instructions.
void include_file_entry_text(std::string& out, PartlyEscaped relative, PartlyEscaped absolute) {
  out += "trove :: DirEntry :: File ( trove :: File :: new ( \"";
  out += relative.escaped;
  const size_t raw_start = out.size();
  append_escaped_text(out, relative.raw);
  const size_t raw_end = out.size();
  out += "\" , include_bytes ! ( \"";
  out += absolute.escaped;
  // Most often both texts end in the same name: escape it once.
  if (absolute.raw == relative.raw) {
    out.append(out, raw_start, raw_end - raw_start);
  } else {
    append_escaped_text(out, absolute.raw);
  }
  out += "\" ) ) )";
}

void inline_file_entry_text(std::string& out, PartlyEscaped relative, std::string_view contents) {
  out += "trove :: DirEntry :: File ( trove :: File :: new ( \"";
  out += relative.escaped;
  append_escaped_text(out, relative.raw);
  out += "\" , ";
  append_byte_string_literal(out, contents);
  out += " ) )";
}

void append_byte_string_literal(std::string& out, std::string_view bytes) {
  out += "b\"";
  append_escaped_bytes(out, bytes);
  out += '"';
}

}  // namespace trove
