// dispatch.h -- turns the draw-wide settings into template arguments, so each combination gets its own loop.
#pragma once

#include <type_traits>

#include "engine/softrender/pixel_rules.h"

namespace tervalo {

template <class Fn>
inline void WithFlag(bool value, Fn&& fn) {
  if (value) fn(std::true_type{}); else fn(std::false_type{});
}

// Calls fn(flags) with the four variant flags (tint not white, blend graph, transparent) as constants.
template <class Fn>
inline void WithVariant(bool tinted, bool graph, bool transparent, Fn&& fn) {
  WithFlag(tinted, [&](auto kt) {
    WithFlag(graph, [&](auto kg) {
      WithFlag(transparent, [&](auto ktr) { fn(kt, kg, ktr); });
    });
  });
}

template <int kRule>
using RuleConstant = std::integral_constant<int, kRule>;

// The general rules every family draws.
template <class Fn>
inline void WithRule(int rule, Fn&& fn) {
  switch (rule) {
    case RULE_NONE: fn(RuleConstant<RULE_NONE>{}); break;
    case RULE_ALPHA: fn(RuleConstant<RULE_ALPHA>{}); break;
    case RULE_ADD: fn(RuleConstant<RULE_ADD>{}); break;
    case RULE_SUBTRACT: fn(RuleConstant<RULE_SUBTRACT>{}); break;
    case RULE_MULTIPLY: fn(RuleConstant<RULE_MULTIPLY>{}); break;
    case RULE_INVERT_SOURCE: fn(RuleConstant<RULE_INVERT_SOURCE>{}); break;
    case RULE_MULTIPLY_ALPHA: fn(RuleConstant<RULE_MULTIPLY_ALPHA>{}); break;
    case RULE_ADD_FULL: fn(RuleConstant<RULE_ADD_FULL>{}); break;
    case RULE_SUBTRACT_FULL: fn(RuleConstant<RULE_SUBTRACT_FULL>{}); break;
    default: break;
  }
}

}  // namespace tervalo
