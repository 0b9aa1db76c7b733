#pragma once
// Every member of a saved state, without naming them: a State (an aggregate, a tuple of States,
// or containers of them) is walked member by member, as structured bindings reach them, so that a
// test can change every member and check that each one comes back. A member added to a State
// later is walked too.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace sim_test {

namespace fields_detail {

// Converts to any member's type, in unevaluated aggregate initialisation only.
struct AnyMember {
  template <class T>
  operator T() const;  // NOLINT(google-explicit-constructor): counts members
};

template <class T, std::size_t... I>
constexpr bool initialisable_with(std::index_sequence<I...>) {
  return requires { T{(static_cast<void>(I), AnyMember{})...}; };
}

template <class T, std::size_t N = 0>
constexpr std::size_t member_count() {
  if constexpr (initialisable_with<T>(std::make_index_sequence<N + 1>{}))
    return member_count<T, N + 1>();
  else
    return N;
}

template <class T>
struct IsStdArray : std::false_type {};
template <class T, std::size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsTuple : std::false_type {};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};

}  // namespace fields_detail

// Calls f(a_member, b_member) for each member of two aggregates of one type, in order.
template <class T, class F>
void for_each_member(T& a, T& b, F&& f) {
  constexpr std::size_t n = fields_detail::member_count<std::remove_cv_t<T>>();
  // (A count off by one would not bind below: the count is exact or this does not compile.)
  static_assert(n >= 1, "an aggregate whose members cannot be counted");
  static_assert(n <= 10, "a State of more than 10 members: extend for_each_member");
  if constexpr (n == 1) {
    auto& [a1] = a;
    auto& [b1] = b;
    f(a1, b1);
  } else if constexpr (n == 2) {
    auto& [a1, a2] = a;
    auto& [b1, b2] = b;
    f(a1, b1), f(a2, b2);
  } else if constexpr (n == 3) {
    auto& [a1, a2, a3] = a;
    auto& [b1, b2, b3] = b;
    f(a1, b1), f(a2, b2), f(a3, b3);
  } else if constexpr (n == 4) {
    auto& [a1, a2, a3, a4] = a;
    auto& [b1, b2, b3, b4] = b;
    f(a1, b1), f(a2, b2), f(a3, b3), f(a4, b4);
  } else if constexpr (n == 5) {
    auto& [a1, a2, a3, a4, a5] = a;
    auto& [b1, b2, b3, b4, b5] = b;
    f(a1, b1), f(a2, b2), f(a3, b3), f(a4, b4), f(a5, b5);
  } else if constexpr (n == 6) {
    auto& [a1, a2, a3, a4, a5, a6] = a;
    auto& [b1, b2, b3, b4, b5, b6] = b;
    f(a1, b1), f(a2, b2), f(a3, b3), f(a4, b4), f(a5, b5), f(a6, b6);
  } else if constexpr (n == 7) {
    auto& [a1, a2, a3, a4, a5, a6, a7] = a;
    auto& [b1, b2, b3, b4, b5, b6, b7] = b;
    f(a1, b1), f(a2, b2), f(a3, b3), f(a4, b4), f(a5, b5), f(a6, b6), f(a7, b7);
  } else if constexpr (n == 8) {
    auto& [a1, a2, a3, a4, a5, a6, a7, a8] = a;
    auto& [b1, b2, b3, b4, b5, b6, b7, b8] = b;
    f(a1, b1), f(a2, b2), f(a3, b3), f(a4, b4), f(a5, b5), f(a6, b6), f(a7, b7), f(a8, b8);
  } else if constexpr (n == 9) {
    auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9] = a;
    auto& [b1, b2, b3, b4, b5, b6, b7, b8, b9] = b;
    f(a1, b1), f(a2, b2), f(a3, b3), f(a4, b4), f(a5, b5), f(a6, b6), f(a7, b7), f(a8, b8), f(a9, b9);
  } else if constexpr (n == 10) {
    auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10] = a;
    auto& [b1, b2, b3, b4, b5, b6, b7, b8, b9, b10] = b;
    f(a1, b1), f(a2, b2), f(a3, b3), f(a4, b4), f(a5, b5), f(a6, b6), f(a7, b7), f(a8, b8), f(a9, b9),
        f(a10, b10);
  }
}

// Changes every value in `v` (every member of an aggregate, every element of a container, and
// a container's size): no member keeps its value.
template <class T>
void change_every_member(T& v) {
  using namespace fields_detail;
  if constexpr (std::is_same_v<T, bool>) {
    v = !v;
  } else if constexpr (std::is_enum_v<T>) {
    v = static_cast<T>(static_cast<std::underlying_type_t<T>>(v) + 1);
  } else if constexpr (std::is_arithmetic_v<T>) {
    v = static_cast<T>(v + 1);
  } else if constexpr (std::is_same_v<T, std::string>) {
    v += '+';
  } else if constexpr (IsStdArray<T>::value) {
    for (auto& e : v) change_every_member(e);
  } else if constexpr (IsVector<T>::value) {
    for (auto& e : v) change_every_member(e);
    v.emplace_back();
  } else if constexpr (IsOptional<T>::value) {
    if (v)
      v.reset();
    else
      v.emplace();
  } else if constexpr (IsTuple<T>::value) {
    std::apply([](auto&... e) { (change_every_member(e), ...); }, v);
  } else {
    static_assert(std::is_aggregate_v<T>, "a member this walk cannot change");
    T other = v;
    for_each_member(v, other, [](auto& a, auto&) { change_every_member(a); });
  }
}

// Whether `a` and `b` hold the same values, member by member.
template <class T>
bool same_members(const T& a, const T& b) {
  using namespace fields_detail;
  if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string>) {
    return a == b;
  } else if constexpr (IsStdArray<T>::value || IsVector<T>::value) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same_members(a[i], b[i])) return false;
    return true;
  } else if constexpr (IsOptional<T>::value) {
    return a.has_value() == b.has_value() && (!a || same_members(*a, *b));
  } else if constexpr (IsTuple<T>::value) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (same_members(std::get<I>(a), std::get<I>(b)) && ...);
    }(std::make_index_sequence<std::tuple_size_v<T>>{});
  } else {
    static_assert(std::is_aggregate_v<T>, "a member this walk cannot compare");
    bool same = true;
    for_each_member(a, b, [&](const auto& x, const auto& y) { same = same && same_members(x, y); });
    return same;
  }
}

}  // namespace sim_test
