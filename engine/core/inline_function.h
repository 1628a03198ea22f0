// InlineFunction<R(Args...)>: a move-only callable kept inside the object,
// never on the heap. std::function allocates for any capture over 16 bytes
// (one Ref and an int already), and callbacks made mid-level must not touch
// the heap; a callable too big for the buffer is a compile error, not a
// silent allocation.
#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace wyrm {

template <class Signature, size_t kCapacity = 48>
class InlineFunction;

template <class R, class... Args, size_t kCapacity>
class InlineFunction<R(Args...), kCapacity> {
 public:
  InlineFunction() = default;
  InlineFunction(std::nullptr_t) {}  // NOLINT: reads like std::function
  template <class F, class D = std::decay_t<F>,
            class = std::enable_if_t<!std::is_same_v<D, InlineFunction> && std::is_invocable_r_v<R, D&, Args...>>>
  InlineFunction(F&& f) {  // NOLINT: lambdas convert as they do to std::function
    static_assert(sizeof(D) <= kCapacity, "the callable's captures do not fit: capture less or raise the capacity");
    static_assert(alignof(D) <= alignof(std::max_align_t), "over-aligned callable");
    static_assert(std::is_nothrow_move_constructible_v<D>, "the callable must move without throwing");
    if constexpr (std::is_pointer_v<D> || std::is_member_pointer_v<D> || IsStdFunction<D>::value) {
      if (!f) return;  // an empty std::function or null pointer stays empty
    }
    ::new (static_cast<void*>(_buffer)) D(std::forward<F>(f));
    _ops = &kOpsFor<D>;
  }
  InlineFunction(InlineFunction&& o) noexcept { MoveFrom(o); }
  InlineFunction& operator=(InlineFunction&& o) noexcept {
    if (this != &o) {
      Reset();
      MoveFrom(o);
    }
    return *this;
  }
  InlineFunction& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }
  InlineFunction(const InlineFunction&) = delete;
  InlineFunction& operator=(const InlineFunction&) = delete;
  ~InlineFunction() { Reset(); }

  explicit operator bool() const { return _ops != nullptr; }
  R operator()(Args... args) const { return _ops->call(const_cast<unsigned char*>(_buffer), std::forward<Args>(args)...); }

 private:
  template <class T>
  struct IsStdFunction : std::false_type {};
  template <class S>
  struct IsStdFunction<std::function<S>> : std::true_type {};

  struct Ops {
    R (*call)(void*, Args&&...);
    void (*move)(void* from, void* to) noexcept;  // leaves `from` destroyed
    void (*destroy)(void*) noexcept;
  };
  template <class D>
  static constexpr Ops kOpsFor{
      [](void* p, Args&&... a) -> R { return std::invoke(*static_cast<D*>(p), std::forward<Args>(a)...); },
      [](void* from, void* to) noexcept {
        ::new (to) D(std::move(*static_cast<D*>(from)));
        static_cast<D*>(from)->~D();
      },
      [](void* p) noexcept { static_cast<D*>(p)->~D(); },
  };

  void Reset() {
    if (_ops) _ops->destroy(_buffer);
    _ops = nullptr;
  }
  void MoveFrom(InlineFunction& o) {
    if (!o._ops) return;
    o._ops->move(o._buffer, _buffer);
    _ops = std::exchange(o._ops, nullptr);
  }

  alignas(std::max_align_t) unsigned char _buffer[kCapacity];
  const Ops* _ops = nullptr;
};

}  // namespace wyrm
