#pragma once
// The pictures of the shipped effect packages, drawn from code. Each picture is known by
// "<category>/<name>", the path of its package's descriptor below content/effects without the
// ".json"; animation frames are stacked top to bottom as the packages expect.

#include <QImage>

#include <string>
#include <vector>

namespace vidorra::content {

// False when no picture of that name is drawn here.
bool DrawEffectPicture(const std::string& id, QImage& picture);

// Every name DrawEffectPicture knows, in drawing order.
std::vector<std::string> EffectPictureIds();

}  // namespace vidorra::content
