// Runtime failures as values: a result either holds a T or a message that
// names the thing and the fix.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace wyrm {

struct Error {
  std::string message;
};

template <class T>
class [[nodiscard]] Result {
 public:
  // Both constructors are implicit, so a function can return either a plain value or
  // MakeError(...) directly.
  Result(T value) : _v(std::move(value)) {}
  Result(Error e) : _v(std::move(e)) {}
  bool ok() const { return _v.index() == 0; }
  explicit operator bool() const { return ok(); }
  // std::get throws when the result holds an Error, so test ok() first.
  T& value() & { return std::get<0>(_v); }
  const T& value() const& { return std::get<0>(_v); }
  T&& value() && { return std::get<0>(std::move(_v)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() { return value(); }
  const std::string& error() const { return std::get<1>(_v).message; }

 private:
  std::variant<T, Error> _v;
};

// Success is the absence of a message, so `return {}` reports success, and an Error with an empty
// message still counts as a failure.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error e) : _e(std::move(e.message)) {}
  bool ok() const { return !_e; }
  explicit operator bool() const { return ok(); }
  // Call only after a failure: dereferencing an empty optional is undefined, whereas the general
  // template throws.
  const std::string& error() const { return *_e; }

 private:
  std::optional<std::string> _e;
};

using Status = Result<void>;

inline Error MakeError(std::string message) { return Error{std::move(message)}; }

}  // namespace wyrm
