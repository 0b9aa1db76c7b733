#pragma once
// How the machine's parts keep what a snapshot needs: each model holds its state in one member of
// its type State, which save() hands out whole (a reference to the member, so never a partial
// copy) and restore() takes back whole; a member added to a State is saved with the rest. A part
// made of parts (the pin path, the system peripherals, the whole machine) lists them once, and its
// State is exactly theirs, saved and restored by the helpers here.
#include <concepts>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace sim {

// A model whose save() is its State member itself.
template <class M>
concept WholeState = requires(M& model, const M& held, const typename M::State& state) {
  { held.save() } -> std::same_as<const typename M::State&>;
  model.restore(state);
};

// A part that can be saved and restored, whole or as its parts' states.
template <class M>
concept Saved = requires(M& model, const M& held, const typename M::State& state) {
  { held.save() } -> std::convertible_to<typename M::State>;
  model.restore(state);
};

// The States of a list of parts: a tuple of the parts, or of references to them (as std::tie
// gives).
template <class Parts>
struct StatesOf;
template <class... Parts>
struct StatesOf<std::tuple<Parts...>> {
  using type = std::tuple<typename std::remove_cvref_t<Parts>::State...>;
};
template <class Parts>
using States = typename StatesOf<std::remove_cvref_t<Parts>>::type;

template <class Parts>
States<Parts> save_parts(const Parts& parts) {
  return std::apply([](const auto&... part) { return States<Parts>{part.save()...}; }, parts);
}

// In the parts' order.
template <class Parts>
void restore_parts(Parts&& parts, const States<Parts>& states) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (std::get<I>(parts).restore(std::get<I>(states)), ...);
  }(std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<Parts>>>{});
}

}  // namespace sim
