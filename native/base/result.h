#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

// The one shape of a fallible native operation: a value, or the error text the user or the
// bridge will see. Errors are values at every boundary; nothing here throws.
namespace hushwave {

// The error half, convertible to any Result: `return Failure{"text"};`.
struct Failure {
  std::string text;
};

inline Failure fail(std::string text) { return Failure{std::move(text)}; }

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}                 // NOLINT: implicit by design
  Result(Failure failure) : data_(std::in_place_index<1>, std::move(failure.text)) {}  // NOLINT

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  // Empty when ok.
  const std::string& error() const {
    static const std::string none;
    return ok() ? none : std::get<1>(data_);
  }

 private:
  std::variant<T, std::string> data_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : error_(std::move(failure.text)) {}  // NOLINT: implicit by design

  static Result success() { return {}; }
  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const {
    static const std::string none;
    return error_ ? *error_ : none;
  }

 private:
  std::optional<std::string> error_;
};

using Status = Result<void>;

}  // namespace hushwave
