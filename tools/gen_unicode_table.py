#!/usr/bin/env python3
"""Writes src/base/unicode_table.cpp, the table behind needs_unicode_escape.

A character is escaped as \\u{...} in text literals and quoted texts when it
extends a grapheme (Grapheme_Extend, tested above U+02FF only) or is not
printable (general categories Cc, Cf, Cs, Co, Zl, Zp, Zs other than U+0020,
and Cn: every code point that UnicodeData.txt does not assign).

Usage: gen_unicode_table.py [UnicodeData.txt [DerivedCoreProperties.txt [OUT]]]
The defaults are Debian's unicode-data files and the table in this repository.
The output depends on the two data files only, so running it again on the same
data gives the same file.
"""

import os
import re
import sys

DEFAULT_UNICODE_DATA = "/usr/share/unicode/UnicodeData.txt"
DEFAULT_CORE_PROPERTIES = "/usr/share/unicode/DerivedCoreProperties.txt"
DEFAULT_OUTPUT = os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "src", "base", "unicode_table.cpp"
)

MAX_CODE_POINT = 0x10FFFF
# Grapheme_Extend is tested from here up; characters below stay as themselves.
GRAPHEME_EXTEND_FLOOR = 0x300
UNPRINTABLE_CATEGORIES = {"Cc", "Cf", "Cs", "Co", "Zl", "Zp", "Zs"}
RANGES_PER_LINE = 4


def die(message):
    sys.exit(f"gen_unicode_table.py: {message}")


def assigned_categories(path):
    """Yields (first, last, category) for every assigned code point range."""
    pending_first = None
    previous_last = -1
    with open(path, encoding="utf-8") as data:
        for number, line in enumerate(data, 1):
            fields = line.rstrip("\n").split(";")
            if len(fields) < 3:
                if line.strip():
                    die(f"{path}:{number}: expected at least three fields")
                continue
            code_point, name, category = int(fields[0], 16), fields[1], fields[2]
            if code_point <= previous_last or code_point > MAX_CODE_POINT:
                die(f"{path}:{number}: code point out of order")
            if pending_first is not None:
                # A <..., First> line covers everything up to its <..., Last> line.
                first, first_name, first_category = pending_first
                if not name.endswith(", Last>") or first_category != category:
                    die(f"{path}:{number}: {first_name} has no matching Last line")
                pending_first = None
                yield first, code_point, category
            elif name.endswith(", First>"):
                pending_first = (code_point, name, category)
            elif name.endswith(", Last>"):
                die(f"{path}:{number}: Last line without its First line")
            else:
                yield code_point, code_point, category
            previous_last = code_point
    if pending_first is not None:
        die(f"{path}: {pending_first[1]} has no matching Last line")


def grapheme_extend_ranges(path):
    """Returns the Unicode version and the Grapheme_Extend ranges of the file."""
    version = None
    ranges = []
    pattern = re.compile(r"^([0-9A-F]{4,6})(?:\.\.([0-9A-F]{4,6}))?\s*;\s*Grapheme_Extend\s*(#|$)")
    with open(path, encoding="utf-8") as data:
        for line in data:
            if version is None:
                found = re.match(r"^# DerivedCoreProperties-(\d+\.\d+\.\d+)\.txt", line)
                if found:
                    version = found.group(1)
            match = pattern.match(line)
            if match:
                first = int(match.group(1), 16)
                last = int(match.group(2), 16) if match.group(2) else first
                ranges.append((first, last))
    if version is None:
        die(f"{path}: no version line")
    if not ranges:
        die(f"{path}: no Grapheme_Extend ranges")
    return version, ranges


def escaped_ranges(unicode_data, core_properties):
    """Returns the version and the sorted, merged ranges of escaped code points."""
    # Every code point is unassigned (Cn) until UnicodeData.txt says otherwise.
    escaped = bytearray(b"\x01" * (MAX_CODE_POINT + 1))
    for first, last, category in assigned_categories(unicode_data):
        flag = 1 if category in UNPRINTABLE_CATEGORIES else 0
        escaped[first : last + 1] = bytes([flag]) * (last - first + 1)
    escaped[0x20] = 0  # the ASCII space is the one Zs written as itself
    version, extend = grapheme_extend_ranges(core_properties)
    for first, last in extend:
        first = max(first, GRAPHEME_EXTEND_FLOOR)
        if first <= last:
            escaped[first : last + 1] = b"\x01" * (last - first + 1)
    ranges = []
    code_point = 0
    while code_point <= MAX_CODE_POINT:
        if not escaped[code_point]:
            code_point += 1
            continue
        first = code_point
        while code_point <= MAX_CODE_POINT and escaped[code_point]:
            code_point += 1
        ranges.append((first, code_point - 1))
    return version, ranges


def render(version, ranges):
    cells = [f"{{0x{first:04X}, 0x{last:04X}}}," for first, last in ranges]
    rows = []
    for start in range(0, len(cells), RANGES_PER_LINE):
        rows.append("    " + " ".join(cells[start : start + RANGES_PER_LINE]))
    table = "\n".join(rows)
    return f"""\
// Generated by tools/gen_unicode_table.py from the Unicode Character Database
// {version} (UnicodeData.txt and DerivedCoreProperties.txt). Do not edit: change
// the script and run it again.
#include "src/base/unicode_table.h"

#include <algorithm>
#include <iterator>

namespace trove {{
namespace {{

struct Range {{
  char32_t first;
  char32_t last;
}};

// The code points that need an escape, as sorted, disjoint, non-adjacent ranges.
// clang-format off
constexpr Range kEscaped[] = {{
{table}
}};
// clang-format on

constexpr bool sorted_and_merged() {{
  for (size_t i = 0; i < std::size(kEscaped); ++i) {{
    if (kEscaped[i].first > kEscaped[i].last) return false;
    if (i > 0 && kEscaped[i].first <= kEscaped[i - 1].last + 1) return false;
  }}
  return true;
}}
static_assert(sorted_and_merged(), "the binary search needs sorted, merged ranges");

}}  // namespace

bool needs_unicode_escape(char32_t code_point) {{
  // Paths are mostly ASCII, whose only escaped characters are the controls.
  if (code_point < 0x80) return code_point < 0x20 || code_point == 0x7F;
  if (code_point > 0x{MAX_CODE_POINT:X}) return true;
  // The first range that does not end below the code point is the only candidate.
  auto ends_below = [code_point](const Range& range) {{ return range.last < code_point; }};
  const Range* candidate =
      std::partition_point(std::begin(kEscaped), std::end(kEscaped), ends_below);
  return candidate != std::end(kEscaped) && candidate->first <= code_point;
}}

}}  // namespace trove
"""


def main(argv):
    if len(argv) > 4:
        die("usage: gen_unicode_table.py [UnicodeData.txt [DerivedCoreProperties.txt [OUT]]]")
    unicode_data = argv[1] if len(argv) > 1 else DEFAULT_UNICODE_DATA
    core_properties = argv[2] if len(argv) > 2 else DEFAULT_CORE_PROPERTIES
    output = argv[3] if len(argv) > 3 else DEFAULT_OUTPUT
    version, ranges = escaped_ranges(unicode_data, core_properties)
    with open(output, "w", encoding="utf-8", newline="\n") as out:
        out.write(render(version, ranges))


if __name__ == "__main__":
    main(sys.argv)
