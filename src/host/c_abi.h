/* The C entry points of the macro library: one per form of the macro, and
   one per form for a tree read at run time. For `trove!` the
   Rust adapter describes the call's argument as one record per top-level
   token tree, calls `trove_expand` once, and gets back through `sink`
   either the expression's source text or the failure message, and, after
   an expansion that succeeded, through `input_sink` what it read. The form
   that takes patterns goes the same way through `trove_expand_with_patterns`.
   No C++ exception leaves any of them. */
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

/* One token tree of the argument of the form that takes patterns, which
   sends every tree, groups' contents included: each group is followed by
   the `inner` trees inside it. `text` is a literal's source text, an
   identifier's name, a punctuation's character, or a group's opening
   delimiter ("(", "[", "{"), `len` bytes, not NUL-terminated. */
struct trove_tree {
  uint32_t kind;
  const char* text;
  size_t len;
  size_t inner;
};

/* Expands the form that takes patterns for the argument `trees[0..count)`,
   as `trove_expand` does for `trove!`. After a failure, `*fault_tree` is
   the index of the tree that the message is about, or SIZE_MAX when the
   message is about the call as a whole. */
int trove_expand_with_patterns(const struct trove_tree* trees, size_t count, trove_sink sink,
                               void* ctx, trove_input_sink input_sink, void* input_ctx,
                               size_t* fault_tree) TROVE_NOEXCEPT;

/* Checks the argument of the form that takes patterns as
   `trove_expand_with_patterns` does and resolves its template, as
   `trove_resolve_root` does for `trove!`: the sink gets the patterns, as the
   Rust expression `( & [ "exclude", ... ] , & [ "include", ... ] )`, a line
   feed, then the root path; or the failure message, with `*fault_tree` as
   for `trove_expand_with_patterns`. */
int trove_resolve_root_with_patterns(const struct trove_tree* trees, size_t count, trove_sink sink,
                                     void* ctx, trove_input_sink input_sink, void* input_ctx,
                                     size_t* fault_tree) TROVE_NOEXCEPT;

#ifdef __cplusplus
}
#endif
