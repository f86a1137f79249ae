#pragma once
// Building an effect object from a package's descriptor. CEffectManager::LoadEffect reads the
// package, builds its effect here and inserts it; tools and tests may build without a manager.
// Any thread; no lock (the effect is not shared until it is inserted).

#include <opencv2/core.hpp>

#include <memory>
#include <string>

#include "effects/Effect.h"

namespace vidorra {

struct EffectDescriptor;

// The effect a descriptor describes, made for a working image of size work (its picture
// decoded and scaled, its quads placed). Null when the package adds nothing: an unknown
// package type, filter variant 6, or a descriptor or picture that cannot be used; then reason,
// when given, receives why in a few words on one line ("frame count 0"), and is emptied on
// success. The name is left for the caller to set.
std::unique_ptr<CEffect> BuildEffect(const EffectDescriptor& descriptor, cv::Size work,
                                     std::string* reason = nullptr);

}  // namespace vidorra
