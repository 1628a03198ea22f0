#include "tests/support/alloc_counter.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>

namespace wyrm::test::detail {
thread_local size_t tAllocations = 0;
std::atomic<size_t> gAllocations{0};
}

namespace {
constexpr int kMaxFrames = 48;
struct Trace {
  bool armed = false;
  bool inside = false;  // the unwinder may allocate: never trace that
  int depth = 0;
  void* frames[kMaxFrames];
};
thread_local Trace tTrace;

void Count() {
  ++wyrm::test::detail::tAllocations;
  wyrm::test::detail::gAllocations.fetch_add(1, std::memory_order_relaxed);
  Trace& t = tTrace;
  if (!t.armed || t.inside) return;
  t.armed = false;
  t.inside = true;
  t.depth = backtrace(t.frames, kMaxFrames);
  t.inside = false;
}
}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
extern "C" void __sanitizer_symbolize_pc(void* pc, const char* fmt, char* out_buf, size_t out_buf_size);
#endif

namespace wyrm::test {

void TraceNextAllocation() {
  Trace& t = tTrace;
  if (!t.depth && !t.armed) {
    // The unwinder loads itself on first use, allocating: do that now.
    t.inside = true;
    t.depth = backtrace(t.frames, kMaxFrames);
    t.inside = false;
  }
  t.depth = 0;
  t.armed = true;
}

size_t HeapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

void StopAllocationTrace() { tTrace.armed = false; }

std::string TracedAllocation(int frames) {
  Trace& t = tTrace;
  std::string out;
  int shown = 0;
  for (int i = 0; i < t.depth && shown < frames; ++i) {
    char line[1024];
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Return addresses point past the call; step back into it.
    __sanitizer_symbolize_pc(static_cast<char*>(t.frames[i]) - 1, "%f %L", line, sizeof line);
#else
    Dl_info info{};
    const char* name = nullptr;
    char* demangled = nullptr;
    if (dladdr(t.frames[i], &info) && info.dli_sname) {
      int status = 0;
      demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
      name = status == 0 && demangled ? demangled : info.dli_sname;
    }
    // The offset in its file, for addr2line when the name is not exported.
    const auto offset = static_cast<size_t>(static_cast<char*>(t.frames[i]) - static_cast<char*>(info.dli_fbase));
    std::snprintf(line, sizeof line, "%s (+0x%zx in %s)", name ? name : "?", offset,
                  info.dli_fname ? info.dli_fname : "?");
    std::free(demangled);
#endif
    std::string s = line;
    // The counter's own frames and the allocator say nothing.
    if (s.find("alloc_counter") != std::string::npos || s.find("Count(") != std::string::npos ||
        s.find("malloc") != std::string::npos || s.find("operator new") != std::string::npos ||
        s.find("asan_") != std::string::npos || s.find("tsan_") != std::string::npos ||
        s.find("backtrace") != std::string::npos || s.find("__sanitizer") != std::string::npos ||
        s.find("allocator") != std::string::npos)
      continue;
    out += "    " + s + "\n";
    ++shown;
  }
  return out;
}

}  // namespace wyrm::test

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// From the sanitizer runtime's interface (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                        void (*free_hook)(const volatile void*));

// The sanitizer owns malloc and operator new (interposing them again
// crashes at start-up); its hook sees every allocation.
namespace {
void OnMalloc(const volatile void*, size_t) { Count(); }
void OnFree(const volatile void*) {}
[[maybe_unused]] const int kHooked = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
}  // namespace

#else
// glibc's own entry points, so the interposed ones need no dlsym (which
// itself allocates). operator new reaches these through malloc.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
  Count();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
  Count();
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
  Count();
  return __libc_realloc(p, n);
}
void* aligned_alloc(size_t align, size_t n) {
  Count();
  return __libc_memalign(align, n);
}
int posix_memalign(void** out, size_t align, size_t n) {
  Count();
  void* p = __libc_memalign(align, n);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
void free(void* p) { __libc_free(p); }
}
#endif
