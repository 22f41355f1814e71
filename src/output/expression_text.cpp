// The expression's pieces appended as text, spaced as render() spaces tokens.
#include "src/output/expression_text.h"

#include "src/output/escape.h"

namespace trove {
namespace {

// The escaped part is copied as it stands: a second pass through the escaper would double its
// backslashes.
void string_literal_text(std::string& out, SplitText text) {
  out += '"';
  out += text.escaped;
  append_escaped_text(out, text.raw);
  out += '"';
}

// `trove :: DirEntry :: File ( trove :: File :: new ( "rel" , `.
void open_file_entry_text(std::string& out, SplitText relative) {
  out += "trove :: DirEntry :: File ( trove :: File :: new ( ";
  string_literal_text(out, relative);
  out += " , ";
}

}  // namespace

std::string escaped_part(std::string_view text) {
  std::string escaped;
  append_escaped_text(escaped, text);
  return escaped;
}

void open_dir_text(std::string& out, std::string_view relative) {
  out += "trove :: Dir :: new ( ";
  string_literal_text(out, {"", relative});
  out += " , { const ENTRIES : & 'static [ trove :: DirEntry < 'static > ] = & [";
}

void entry_gap_text(std::string& out, bool first) { out += first ? " " : " , "; }

void close_dir_text(std::string& out) { out += " ] ; ENTRIES } )"; }

void open_dir_entry_text(std::string& out) { out += "trove :: DirEntry :: Dir ( "; }

void close_dir_entry_text(std::string& out) { out += " )"; }

void include_file_entry_text(std::string& out, SplitText relative, SplitText absolute) {
  // The quotes belong to the fixed pieces, so the range measured below holds the escaped name
  // alone.
  out += "trove :: DirEntry :: File ( trove :: File :: new ( \"";
  out += relative.escaped;
  // Offsets stay valid when later appends reallocate `out`, where a pointer or view would not. For
  // the raw text `a"b` the range spans the four characters `a\"b`.
  const size_t raw_start = out.size();
  append_escaped_text(out, relative.raw);
  const size_t raw_end = out.size();
  out += "\" , include_bytes ! ( \"";
  out += absolute.escaped;
  // Most often both texts end in the same name: escape it once.
  if (absolute.raw == relative.raw) {
    // The source is `out` itself, picked by position and count. The test above compares contents,
    // so equal names in separate storage take this path too.
    out.append(out, raw_start, raw_end - raw_start);
  } else {
    append_escaped_text(out, absolute.raw);
  }
  out += "\" ) ) )";
}

void inline_file_entry_text(std::string& out, SplitText relative, std::string_view contents) {
  open_file_entry_text(out, relative);
  // Contents may be arbitrary bytes, so they go through the byte escaper: the text one requires
  // valid UTF-8. A byte 0xff comes out as `\xff`.
  out += "b\"";
  append_escaped_bytes(out, contents);
  out += "\" ) )";
}

}  // namespace trove
