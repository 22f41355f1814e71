// Debian's LLVM libunwind is built against glibc and calls its checked
// fprintf, which musl lacks. This supplies it for the musl lane, where that
// libunwind stands in for the one Rust ships with its musl targets.
#include <stdarg.h>
#include <stdio.h>

int __fprintf_chk(FILE *stream, int flag, const char *format, ...) {
  (void)flag;
  va_list args;
  va_start(args, format);
  int written = vfprintf(stream, format, args);
  va_end(args);
  return written;
}
