// The emitter's pieces, written out by hand: one escaped part shared by many
// texts, and a name escaped once for both literals of an included file.
#include "src/output/expression.h"

#include <gtest/gtest.h>

namespace trove {
namespace {

// Each text is a pair: a part already escaped, then a raw part still to be escaped. Wherever the
// split falls, the output must be the same.
TEST(Expression, FileEntriesSpellBothLiteralsWhateverIsEscapedAhead) {
  const std::string expected =
      "trove :: DirEntry :: File ( trove :: File :: new ( \"di\\\"r/q\\\"\\n\" , include_bytes ! "
      "( \"/x\\\\y/q\\\"\\n\" ) ) )";
  const std::string name = "q\"\n";
  std::string whole;
  include_file_entry_text(whole, {"", "di\"r/" + name}, {"", "/x\\y/" + name});
  EXPECT_EQ(whole, expected);
  std::string shared;  // both texts ending in the same name, escaped once
  include_file_entry_text(shared, {escaped("di\"r/"), name}, {escaped("/x\\y/"), name});
  EXPECT_EQ(shared, expected);
  std::string apart;
  // Here the raw ends differ: the path's "q" has moved into its escaped part, so the two texts no
  // longer share one tail.
  include_file_entry_text(apart, {escaped("di\"r/"), name}, {escaped("/x\\y/q"), "\"\n"});
  EXPECT_EQ(apart, expected);

  std::string inlined;
  // The contents are four bytes: NUL, "1", 0xFF and a quote. The literal is split after \0 so that
  // C++ does not read \01 as one octal escape.
  inline_file_entry_text(inlined, {escaped("d/"), "\xe2\x80\x8b"},
                         std::string("\0"
                                     "1\xff\"",
                                     4));
  EXPECT_EQ(
      inlined,
      "trove :: DirEntry :: File ( trove :: File :: new ( \"d/\\u{200b}\" , b\"\\01\\xff\\\"\" "
      ") )");
}

// Calls must nest as the output does. A gap goes before each entry, with true for the first, which
// gets no comma. A subdirectory needs the entry wrapper around it, while a file entry writes its
// own. The empty directory closes straight after opening, with no gap.
TEST(Expression, DirectoriesOfNoOneAndTwoEntries) {
  std::string out;
  open_dir_text(out, "top");
  entry_gap_text(out, true);
  open_dir_entry_text(out);
  open_dir_text(out, "top/empty");
  close_dir_text(out);
  close_dir_entry_text(out);
  entry_gap_text(out, false);
  include_file_entry_text(out, {"", "top/f"}, {"", "/f"});
  close_dir_text(out);
  const std::string opening =
      " , { const ENTRIES : & 'static [ trove :: DirEntry < 'static > ] = & [";
  EXPECT_EQ(out, "trove :: Dir :: new ( \"top\"" + opening +
                     " trove :: DirEntry :: Dir ( trove :: Dir :: new ( \"top/empty\"" + opening +
                     " ] ; ENTRIES } ) ) , trove :: DirEntry :: File ( trove :: File :: new ( "
                     "\"top/f\" , include_bytes ! ( \"/f\" ) ) ) ] ; ENTRIES } )");
}

}  // namespace
}  // namespace trove
