// The expression's pieces appended as text.
#include "src/output/expression.h"

#include <cstring>

namespace trove {
namespace {

// Copies `text` to `at`, and returns the end of the copy.
char* put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

}  // namespace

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
  constexpr std::string_view kOpen = "trove :: DirEntry :: File ( trove :: File :: new ( \"";
  constexpr std::string_view kMiddle = "\" , include_bytes ! ( \"";
  constexpr std::string_view kClose = "\" ) ) )";
  // Most often both raw parts are the same name, it needs no escape and the
  // whole entry is short: it is then put together here and appended in one
  // piece, rather than in eight appends.
  char entry[1024];
  const size_t length = kOpen.size() + relative.escaped.size() + relative.raw.size() +
                        kMiddle.size() + absolute.escaped.size() + absolute.raw.size() +
                        kClose.size();
  const bool same_raw =
      absolute.raw.data() == relative.raw.data() && absolute.raw.size() == relative.raw.size();
  if (length <= sizeof entry && stands_for_itself(relative.raw) &&
      (same_raw || stands_for_itself(absolute.raw))) {
    char* cursor = put(entry, kOpen);
    cursor = put(put(cursor, relative.escaped), relative.raw);
    cursor = put(cursor, kMiddle);
    cursor = put(put(cursor, absolute.escaped), absolute.raw);
    put(cursor, kClose);
    out.append(entry, length);
    return;
  }
  out += kOpen;
  out += relative.escaped;
  const size_t raw_start = out.size();
  append_escaped_text(out, relative.raw);
  const size_t raw_end = out.size();
  out += kMiddle;
  out += absolute.escaped;
  // Most often both texts end in the same name: escape it once.
  if (absolute.raw == relative.raw) {
    out.append(out, raw_start, raw_end - raw_start);
  } else {
    append_escaped_text(out, absolute.raw);
  }
  out += kClose;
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
