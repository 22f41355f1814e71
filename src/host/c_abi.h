/* The one C entry point of the macro library. The Rust adapter describes the
   call's argument as one record per top-level token tree, calls
   `trove_expand` once, and gets back through `sink` either the expression's
   source text or the failure message, and, after an expansion that succeeded,
   through `input_sink` what it read. No C++ exception leaves this call. */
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

/* One top-level token tree of the argument: its kind, and for a literal its
   source text, `len` bytes at `text` (not NUL-terminated). `text` and `len`
   are unused for the other kinds: the check refuses them whatever they
   hold. */
struct trove_token {
  uint32_t kind;
  const char* text;
  size_t len;
};

/* Receives the result text; called exactly once per `trove_expand` call. */
typedef void (*trove_sink)(void* ctx, const char* data, size_t len);

enum trove_status {
  TROVE_EXPANDED = 0, /* the sink got the expression's source text */
  TROVE_FAILED = 1,   /* the sink got the failure message */
};

/* What an expansion read that the compiler does not see for itself: the
   files it embeds through `include_bytes!` are not listed. */
enum trove_input_kind {
  TROVE_INPUT_DIRECTORY = 0,   /* a listed directory, by its resolved path */
  TROVE_INPUT_INLINE_FILE = 1, /* a file copied into the expression, likewise */
  TROVE_INPUT_VARIABLE = 2,    /* an environment variable the template named */
};

/* Receives one input: `len` bytes of a path (not always UTF-8) or of a
   variable's name, not NUL-terminated. Each input is given once, in the
   order the expansion first met it. */
typedef void (*trove_input_sink)(void* ctx, uint32_t kind, const char* data, size_t len);

/* Expands `trove!` for the argument described by `tokens[0..count)`. When
   `input_sink` is not NULL and the expansion succeeds, it is called, after
   `sink`, once per input; the expression does not depend on it. */
int trove_expand(const struct trove_token* tokens, size_t count, trove_sink sink, void* ctx,
                 trove_input_sink input_sink, void* input_ctx) TROVE_NOEXCEPT;

/* Checks the argument as `trove_expand` does and resolves its template, for
   a tree read at run time: the sink gets the root path (always UTF-8), as
   the walk would be given it, or the failure message `trove_expand` would
   give for the same argument. `input_sink` as for `trove_expand`: only
   variables are reported, since nothing is listed or read. */
int trove_resolve_root(const struct trove_token* tokens, size_t count, trove_sink sink, void* ctx,
                       trove_input_sink input_sink, void* input_ctx) TROVE_NOEXCEPT;

#ifdef __cplusplus
}
#endif
