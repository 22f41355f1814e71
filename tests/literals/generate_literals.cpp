// generate_literals SEED OUT.rs: writes a Rust program in which the macro's
// own string and byte-string literal rendering meets the real compiler.
// Every literal sits beside the value it must denote, spelled as plain
// integers, and the program checks at run time that rustc read back exactly
// that value. The cases are random but fixed by SEED, so a failure replays.
#include <stdio.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "src/base/escape.h"
#include "src/output/expression.h"
#include "tests/cpp/utf8_encode.h"

namespace {

using trove::testing::append_utf8;
using Random = std::mt19937_64;

constexpr int kCases = 3000;
constexpr int kMaxLength = 48;

uint32_t pick(Random& random, uint32_t low, uint32_t high) {
  return std::uniform_int_distribution<uint32_t>(low, high)(random);
}

bool is_surrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Characters that each have a rule of their own, or that the compiler treats
// specially in source text (bidirectional controls, separators, BOM).
constexpr uint32_t kSpecialChars[] = {
    '"',    '\\',   '\'',   '$',     '{',     '}',      '\n',     '\r',    '\t',    0,
    0x7F,   0x85,   0xA0,   0xAD,    0x061C,  0x180E,   0x200B,   0x200C,  0x200D,  0x200E,
    0x200F, 0x2028, 0x2029, 0x202A,  0x202E,  0x2066,   0x2069,   0x3000,  0xFEFF,  0xFFFD,
    0xFFFE, 0xFFFF, 0xE000, 0xF8FF,  0xF0000, 0x10FFFD, 0x10FFFF, 0xE0001, 0xE0100, 0x1F600,
    0x0903, 0x0301, 0x20DD, 0x1F3FB, 0xFE0F,  0x1D165};

// Combining marks and other grapheme extenders, which must never attach to
// the quote or the backslash of an escape.
constexpr uint32_t kMarkRanges[][2] = {{0x0300, 0x036F}, {0x0483, 0x0489}, {0x1AB0, 0x1AFF},
                                       {0x20D0, 0x20FF}, {0xFE20, 0xFE2F}, {0xE0100, 0xE01EF}};

uint32_t random_char(Random& random) {
  uint32_t c = 0;
  switch (pick(random, 0, 8)) {
    case 0:
      c = pick(random, 0x20, 0x7E);
      break;
    case 1:
      c = kSpecialChars[pick(random, 0, static_cast<uint32_t>(std::size(kSpecialChars) - 1))];
      break;
    case 2:
      c = pick(random, 0, 0x3F);
      c = c < 0x20 ? c : 0x7F + (c - 0x20);  // C0, DEL and C1 controls
      break;
    case 3: {
      const auto& range =
          kMarkRanges[pick(random, 0, static_cast<uint32_t>(std::size(kMarkRanges) - 1))];
      c = pick(random, range[0], range[1]);
      break;
    }
    case 4:
      c = pick(random, 0x80, 0xFFFF);
      break;
    case 5:
      c = pick(random, 0x10000, 0x2FFFF);
      break;
    case 6:
      c = pick(random, 0, 0x10FFFF);  // mostly unassigned and private use
      break;
    case 7:
      c = pick(random, 0, 16) << 16 | pick(random, 0xFFFE, 0xFFFF);  // noncharacters
      break;
    default:
      c = pick(random, 0xFDD0, 0xFDEF);
      break;
  }
  return is_surrogate(c) ? 0xFFFD : c;
}

unsigned char random_byte(Random& random) {
  constexpr char kEscapeLike[] = "\\x0123456789abcdefABCDEFnrtu{}\"'";
  switch (pick(random, 0, 5)) {
    case 0:
    case 1:
      return static_cast<unsigned char>(pick(random, 0, 255));
    case 2:
      return static_cast<unsigned char>(kEscapeLike[pick(random, 0, sizeof kEscapeLike - 2)]);
    case 3:
      return pick(random, 0, 1) ? '\r' : '\n';
    case 4:
      return static_cast<unsigned char>(pick(random, 0x80, 0xFF));
    default:
      return static_cast<unsigned char>(pick(random, 0x20, 0x7E));
  }
}

std::vector<uint32_t> random_text(Random& random) {
  std::vector<uint32_t> text(pick(random, 0, kMaxLength));
  for (uint32_t& c : text) c = random_char(random);
  return text;
}

// A NUL followed by digits is the case where a short escape could run into
// the next character; it is mixed in often.
std::vector<unsigned char> random_bytes(Random& random) {
  std::vector<unsigned char> bytes;
  uint32_t length = pick(random, 0, kMaxLength);
  while (bytes.size() < length) {
    if (pick(random, 0, 7) == 0) {
      bytes.push_back(0);
      for (uint32_t n = pick(random, 1, 3); n > 0; --n) {
        bytes.push_back(static_cast<unsigned char>('0' + pick(random, 0, 9)));
      }
    } else {
      bytes.push_back(random_byte(random));
    }
  }
  return bytes;
}

template <typename Values>
void write_integers(std::string& out, const Values& values) {
  out += "&[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(values[i]);
  }
  out += ']';
}

std::string text_of(const std::vector<uint32_t>& chars) {
  std::string text;
  for (uint32_t c : chars) append_utf8(text, c);
  return text;
}

std::string bytes_of(const std::vector<unsigned char>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Every scalar value once, in order; the program computes what it expects.
std::string every_char() {
  std::string text;
  for (uint32_t c = 0; c <= 0x10FFFF; ++c) {
    if (!is_surrogate(c)) append_utf8(text, c);
  }
  return text;
}

// Every ordered pair of bytes, so each byte is seen after each other one.
std::string every_pair() {
  std::string bytes;
  for (uint32_t pair = 0; pair < 0x10000; ++pair) {
    bytes.push_back(static_cast<char>(pair >> 8));
    bytes.push_back(static_cast<char>(pair & 0xFF));
  }
  return bytes;
}

constexpr const char* kChecks = R"(
fn main() {
    let mut failed = 0usize;
    for (i, (literal, want)) in TEXTS.iter().enumerate() {
        let got: Vec<u32> = literal.chars().map(u32::from).collect();
        if got != *want {
            if failed < 20 {
                eprintln!("text case {i}: the literal denotes {got:x?}, expected {want:x?}");
            }
            failed += 1;
        }
    }
    for (i, (literal, want)) in BYTES.iter().enumerate() {
        if literal != want {
            if failed < 20 {
                eprintln!("byte case {i}: the literal denotes {literal:x?}, expected {want:x?}");
            }
            failed += 1;
        }
    }
    let expected = (0u32..=0x10FFFF).filter_map(char::from_u32);
    if let Some((at, (got, want))) = EVERY_CHAR.chars().zip(expected).enumerate().find(|(_, (g, w))| g != w) {
        eprintln!("every-char literal: character {at} is {:x}, expected {:x}", u32::from(got), u32::from(want));
        failed += 1;
    } else if EVERY_CHAR.chars().count() != 0x10F800 {
        eprintln!("every-char literal: {} characters, expected {}", EVERY_CHAR.chars().count(), 0x10F800);
        failed += 1;
    }
    let pairs_ok = EVERY_PAIR.len() == 0x20000
        && EVERY_PAIR.chunks(2).enumerate().all(|(k, p)| p[0] as usize == k >> 8 && p[1] as usize == k & 0xFF);
    if !pairs_ok {
        eprintln!("every-pair literal does not denote every byte pair in order");
        failed += 1;
    }
    let total = TEXTS.len() + BYTES.len() + 2;
    println!("{} passed, {} failed", total - failed, failed);
    std::process::exit(if failed == 0 { 0 } else { 1 });
}
)";

std::string rust_program(uint64_t seed) {
  Random random(seed);
  std::string out = "// Generated by generate_literals " + std::to_string(seed) + ".\n";
  out += "static TEXTS: &[(&str, &[u32])] = &[\n";
  for (int i = 0; i < kCases; ++i) {
    std::vector<uint32_t> chars = random_text(random);
    out += '(';
    trove::append_quoted(out, {"", text_of(chars)});
    out += ", ";
    write_integers(out, chars);
    out += "),\n";
  }
  out += "];\nstatic BYTES: &[(&[u8], &[u8])] = &[\n";
  for (int i = 0; i < kCases; ++i) {
    std::vector<unsigned char> bytes = random_bytes(random);
    out += '(';
    trove::append_byte_string_literal(out, bytes_of(bytes));
    out += ", ";
    write_integers(out, bytes);
    out += "),\n";
  }
  out += "];\nstatic EVERY_CHAR: &str = ";
  trove::append_quoted(out, {"", every_char()});
  out += ";\nstatic EVERY_PAIR: &[u8] = ";
  trove::append_byte_string_literal(out, every_pair());
  out += ";\n";
  out += kChecks;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fputs("usage: generate_literals SEED OUT.rs\n", stderr);
    return 2;
  }
  uint64_t seed = std::stoull(argv[1]);
  std::ofstream out(argv[2], std::ios::binary);
  out << rust_program(seed);
  out.close();
  if (!out) {
    fprintf(stderr, "generate_literals: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
