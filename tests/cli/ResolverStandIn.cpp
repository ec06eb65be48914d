// Loaded into vantoro-cli by the tests (LD_PRELOAD) to play a name resolver
// that hangs and a system that has no thread left to give:
//   a name ending in ".hang.test" is never answered (the lookup blocks for
//   good, as behind a dead DNS server); other names go to the real resolver;
//   with VANTORO_TEST_NO_THREADS set, no thread can start (EAGAIN).
#include <dlfcn.h>
#include <netdb.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool EndsWith(const char* text, const char* suffix) {
  const size_t n = std::strlen(text);
  const size_t m = std::strlen(suffix);
  return n >= m && std::strcmp(text + n - m, suffix) == 0;
}

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** list) {
  using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
  const bool numericOnly = hints != nullptr && (hints->ai_flags & AI_NUMERICHOST) != 0;
  if (node != nullptr && !numericOnly && EndsWith(node, ".hang.test")) {
    for (;;) ::pause();
  }
  return real(node, service, hints, list);
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) {
  using Real = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pthread_create"));
  if (std::getenv("VANTORO_TEST_NO_THREADS") != nullptr) return EAGAIN;
  return real(thread, attributes, start, argument);
}
