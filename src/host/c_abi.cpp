// The C boundary between the Rust adapter and the C++ library: it rebuilds
// the argument's trees, runs the expansion (or resolves the root alone), and turns every way it
// can end, exceptions included, into a status and one text for the sink.
#include "src/host/c_abi.h"

#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/argument_tree.h"
#include "src/base/failure.h"
#include "src/base/inputs.h"
#include "src/expand.h"

namespace trove {
namespace {

TreeKind kind_of(uint32_t code) {
  switch (code) {
    case TROVE_TOKEN_GROUP:
      return TreeKind::Group;
    case TROVE_TOKEN_IDENT:
      return TreeKind::Ident;
    case TROVE_TOKEN_PUNCT:
      return TreeKind::Punct;
    case TROVE_TOKEN_LITERAL:
      return TreeKind::Literal;
    default:
      fail("trove: the adapter sent an unknown token kind " + std::to_string(code));
  }
}

// Only a literal's text is read; the other kinds are refused without it.
ArgumentTree rebuild_tree(const trove_token& token) {
  TreeKind kind = kind_of(token.kind);
  if (kind != TreeKind::Literal || token.len == 0) return {kind, {}};
  if (token.text == nullptr) fail("trove: the adapter sent a literal without its text");
  return {kind, std::string(token.text, token.len)};
}

Argument rebuild_argument(const trove_token* tokens, size_t count) {
  if (count > 0 && tokens == nullptr) fail("trove: the adapter sent no tokens");
  Argument argument;
  argument.reserve(count);
  for (size_t i = 0; i < count; ++i) argument.push_back(rebuild_tree(tokens[i]));
  return argument;
}

// Every tree's text travels, so that the check can read keys, punctuation
// and delimiters.
NestedArgument rebuild_nested_argument(const trove_tree* trees, size_t count) {
  if (count > 0 && trees == nullptr) fail("trove: the adapter sent no tokens");
  NestedArgument argument;
  argument.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const trove_tree& tree = trees[i];
    if (tree.len > 0 && tree.text == nullptr)
      fail("trove: the adapter sent a tree without its text");
    if (tree.inner > count - i - 1) fail("trove: the adapter sent a group that runs past the end");
    argument.push_back({kind_of(tree.kind), std::string(tree.text, tree.len), tree.inner});
  }
  return argument;
}

int deliver(trove_sink sink, void* ctx, std::string_view text, int status) {
  sink(ctx, text.data(), text.size());
  return status;
}

void deliver_inputs(trove_input_sink sink, void* ctx, const Inputs& inputs) {
  auto each = [&](trove_input_kind kind, const std::vector<std::string>& items) {
    for (const std::string& item : items) sink(ctx, kind, item.data(), item.size());
  };
  each(TROVE_INPUT_DIRECTORY, inputs.directories());
  each(TROVE_INPUT_INLINE_FILE, inputs.inline_files());
  each(TROVE_INPUT_VARIABLE, inputs.variables());
}

constexpr std::string_view kInternalError = "trove: internal error";

// An exception that is not ours: say what it says, if even that can be built.
int deliver_internal_error(trove_sink sink, void* ctx, const char* what) {
  try {
    std::string message(kInternalError);
    message += ": ";
    message += what;
    return deliver(sink, ctx, message, TROVE_FAILED);
  } catch (...) {
    return deliver(sink, ctx, kInternalError, TROVE_FAILED);
  }
}

// Runs `expand(inputs)` and hands its outcome to the sinks. The text is
// built before the sink sees anything, so the sink is called once whichever
// way the run ends. `fault_tree`, when given, gets the tree that a failure
// is about.
template <typename Expand>
int run_expansion(Expand expand, trove_sink sink, void* ctx, trove_input_sink input_sink,
                  void* input_ctx, size_t* fault_tree) noexcept {
  if (fault_tree) *fault_tree = Failure::kAtTheCall;
  std::string text;
  Inputs inputs;
  try {
    text = expand(input_sink ? &inputs : nullptr);
  } catch (const Failure& failure) {
    if (fault_tree) *fault_tree = failure.tree();
    return deliver(sink, ctx, failure.message(), TROVE_FAILED);
  } catch (const std::bad_alloc&) {
    return deliver(sink, ctx, "out of memory", TROVE_FAILED);
  } catch (const std::exception& e) {
    return deliver_internal_error(sink, ctx, e.what());
  } catch (...) {
    return deliver(sink, ctx, kInternalError, TROVE_FAILED);
  }
  deliver(sink, ctx, text, TROVE_EXPANDED);
  if (input_sink) deliver_inputs(input_sink, input_ctx, inputs);
  return TROVE_EXPANDED;
}

}  // namespace
}  // namespace trove

extern "C" int trove_expand(const trove_token* tokens, size_t count, trove_sink sink, void* ctx,
                            trove_input_sink input_sink, void* input_ctx) noexcept {
  auto expand = [&](trove::Inputs* inputs) {
    return trove::expand(trove::rebuild_argument(tokens, count), inputs);
  };
  return trove::run_expansion(expand, sink, ctx, input_sink, input_ctx, nullptr);
}

extern "C" int trove_resolve_root(const trove_token* tokens, size_t count, trove_sink sink,
                                  void* ctx, trove_input_sink input_sink,
                                  void* input_ctx) noexcept {
  auto resolve = [&](trove::Inputs* inputs) {
    return trove::resolve_root(trove::rebuild_argument(tokens, count), inputs);
  };
  return trove::run_expansion(resolve, sink, ctx, input_sink, input_ctx, nullptr);
}

extern "C" int trove_expand_with_patterns(const trove_tree* trees, size_t count, trove_sink sink,
                                          void* ctx, trove_input_sink input_sink, void* input_ctx,
                                          size_t* fault_tree) noexcept {
  auto expand = [&](trove::Inputs* inputs) {
    return trove::expand_with_patterns(trove::rebuild_nested_argument(trees, count), inputs);
  };
  return trove::run_expansion(expand, sink, ctx, input_sink, input_ctx, fault_tree);
}

extern "C" int trove_resolve_root_with_patterns(const trove_tree* trees, size_t count,
                                                trove_sink sink, void* ctx,
                                                trove_input_sink input_sink, void* input_ctx,
                                                size_t* fault_tree) noexcept {
  auto resolve = [&](trove::Inputs* inputs) {
    return trove::resolve_root_with_patterns(trove::rebuild_nested_argument(trees, count), inputs);
  };
  return trove::run_expansion(resolve, sink, ctx, input_sink, input_ctx, fault_tree);
}
