// A stand-in for Windows' bcryptprimitives.dll, which the standard library
// of Rust asks for ProcessPrng and wine 8 does not provide: the same bytes
// from the system's RtlGenRandom (SystemFunction036 in advapi32).
#include <windows.h>

BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

BOOL WINAPI ProcessPrng(PBYTE data, SIZE_T length) {
  while (length > 0) {
    ULONG chunk = length > 0x10000000 ? 0x10000000 : (ULONG)length;
    if (!SystemFunction036(data, chunk)) {
      return FALSE;
    }
    data += chunk;
    length -= chunk;
  }
  return TRUE;
}
