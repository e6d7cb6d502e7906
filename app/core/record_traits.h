/*
 * Each trait tells at compile time whether a type is a specialisation of one template: the primary
 * template answers false, the partial specialisation true. They match the bare type only, so
 * `const std::vector<int>&` gives false and a caller must strip reference and const first.
 */
#pragma once

// The container kinds that the record walkers (JSON, text, hash) tell apart.

#include <type_traits>
#include <variant>
#include <vector>

#include "core/answer_channel.h"
#include "core/ordered_map.h"
#include "core/ordered_set.h"

namespace bryndle {

template <class T>
struct IsVariant : std::false_type {};
template <class... A>
struct IsVariant<std::variant<A...>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsSet : std::false_type {};
template <class T>
struct IsSet<OrderedSet<T>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V>
struct IsMap<OrderedMap<K, V>> : std::true_type {};
template <class T>
struct IsChannel : std::false_type {};
template <class T>
struct IsChannel<AnswerChannel<T>> : std::true_type {};

}  // namespace bryndle
