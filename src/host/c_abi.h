/* The one C entry point of the macro library. The Rust adapter describes the
   call's argument as one record per top-level token tree, calls
   `trove_expand` once, and gets back through `sink` either the expression's
   source text or the failure message. No C++ exception leaves this call. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define TROVE_NOEXCEPT noexcept
extern "C" {
#else
#define TROVE_NOEXCEPT
#endif

enum trove_token_kind {
  TROVE_TOKEN_GROUP = 0,
  TROVE_TOKEN_IDENT = 1,
  TROVE_TOKEN_PUNCT = 2,
  TROVE_TOKEN_LITERAL = 3,
};

enum trove_delimiter {
  TROVE_DELIMITER_PARENTHESIS = 0,
  TROVE_DELIMITER_BRACE = 1,
  TROVE_DELIMITER_BRACKET = 2,
  TROVE_DELIMITER_NONE = 3,
};

/* One top-level token tree of the argument. `text` holds `len` bytes (not
   NUL-terminated): a literal's source text, an identifier's name or the
   punctuation character; it is unused for a group. `delimiter` matters for a
   group only. */
struct trove_token {
  uint32_t kind;
  uint32_t delimiter;
  const char* text;
  size_t len;
};

/* Receives the result text; called exactly once per `trove_expand` call. */
typedef void (*trove_sink)(void* ctx, const char* data, size_t len);

enum trove_status {
  TROVE_EXPANDED = 0, /* the sink got the expression's source text */
  TROVE_FAILED = 1,   /* the sink got the failure message */
};

/* Expands `trove!` for the argument described by `tokens[0..count)`. */
int trove_expand(const struct trove_token* tokens, size_t count, trove_sink sink,
                 void* ctx) TROVE_NOEXCEPT;

#ifdef __cplusplus
}
#endif
