#pragma once
// Enumerations with more identifiers than BOOST_DESCRIBE_ENUM takes (52).
//
// SENTROVA_LONG_ENUM declares the enumeration and its identifier table in one go,
// from a Boost.Preprocessor sequence of up to 256 identifiers:
//
//   SENTROVA_LONG_ENUM(TColumnKind, std::uint8_t, (ckNone)(ckName)(ckPort) ...)
//
// At namespace scope. EnumIdentifiers<E> (USerialization.h), and so the
// serializers and the record comparison, take such an enumeration exactly like
// one described with BOOST_DESCRIBE_ENUM. SENTROVA_DESCRIBE_LONG_ENUM describes
// an enumeration declared elsewhere; its sequence must then list every
// identifier.
#include <concepts>
#include <span>
#include <string_view>
#include <type_traits>

#include <boost/preprocessor/seq/enum.hpp>
#include <boost/preprocessor/seq/for_each.hpp>
#include <boost/preprocessor/stringize.hpp>

namespace sentrova::base {

template <class E>
struct TLongEnumIdentifier {
  std::string_view Name;
  E Value;
};

// An enumeration described by SENTROVA_DESCRIBE_LONG_ENUM (found by argument-
// dependent lookup in the enumeration's namespace).
template <class E>
concept LongDescribedEnum = std::is_enum_v<E> && requires(const E* e) {
  { SentrovaLongEnumIdentifiers(e) } -> std::same_as<std::span<const TLongEnumIdentifier<E>>>;
};

}  // namespace sentrova::base

#define SENTROVA_LONG_ENUM_ENTRY(r, E, id) ::sentrova::base::TLongEnumIdentifier<E>{BOOST_PP_STRINGIZE(id), E::id},

#define SENTROVA_DESCRIBE_LONG_ENUM(E, seq)                                                             \
  [[maybe_unused]] inline std::span<const ::sentrova::base::TLongEnumIdentifier<E>>                     \
  SentrovaLongEnumIdentifiers(const E*) {                                                               \
    static constexpr ::sentrova::base::TLongEnumIdentifier<E> table[] = {                               \
        BOOST_PP_SEQ_FOR_EACH(SENTROVA_LONG_ENUM_ENTRY, E, seq)};                                       \
    return table;                                                                                       \
  }

#define SENTROVA_LONG_ENUM(E, Underlying, seq)   \
  enum class E : Underlying { BOOST_PP_SEQ_ENUM(seq) }; \
  SENTROVA_DESCRIBE_LONG_ENUM(E, seq)
