// Debian's wasi-libc (2022) declares no thread functions, while the
// standard library of Rust for wasm32-wasip1 refers to a few. No thread can
// be started there: creating one fails as newer wasi-libc fails it, and
// there is never a thread to join or detach.
#include <errno.h>

typedef unsigned long thread_id;

int pthread_create(void *thread, const void *attributes, void *(*start)(void *), void *argument) {
  (void)thread;
  (void)attributes;
  (void)start;
  (void)argument;
  return EAGAIN;
}

int pthread_join(thread_id thread, void **result) {
  (void)thread;
  (void)result;
  return ESRCH;
}

int pthread_detach(thread_id thread) {
  (void)thread;
  return ESRCH;
}

int pthread_attr_init(void *attributes) {
  (void)attributes;
  return 0;
}

int pthread_attr_setstacksize(void *attributes, unsigned long size) {
  (void)attributes;
  (void)size;
  return 0;
}

int pthread_attr_destroy(void *attributes) {
  (void)attributes;
  return 0;
}
