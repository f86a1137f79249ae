#pragma once
// A started main window over a program folder of the test's own effects (tests/support/
// EffectsFolder.h), with helpers that act on the preview as a user's mouse does.

#include <QTest>

#include <opencv2/core.hpp>

#include "app/VidorraDlg.h"
#include "browser/CustomTableControl.h"
#include "browser/ThumbNailControl.h"
#include "browser/ThumbnailButton.h"
#include "effects/manager/EffectManager.h"
#include "pipeline/ui/PreviewWidget.h"
#include "skin/HoverButton.h"
#include "skin/SkinLayout.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/EffectsFolder.h"

namespace vidorra::test {

class EffectsWindowTest : public MainWindowTest {
 protected:
  CVidorraDlg& StartWithEffects(const std::string& cameras = "") {
    CVidorraDlg& dialog = Start(cameras, QString::fromStdString(folder.Path()));
    QCoreApplication::processEvents();
    return dialog;
  }

  CEffectManager& Manager() { return *Dialog().GetEffectManager(); }
  CThumbNailControl& Strip() { return *static_cast<CThumbNailControl*>(Dialog().GetControl(kIdThumbnailStrip)); }
  CCustomTableControl& Table() { return *static_cast<CCustomTableControl*>(Dialog().GetControl(kIdEffectTable)); }
  void Click(int id) { QTest::mouseClick(Dialog().GetControl(id), Qt::LeftButton); }
  void ClickThumbnail(int index) {
    ASSERT_NE(Strip().GetButton(index), nullptr) << index;
    QTest::mouseClick(Strip().GetButton(index), Qt::LeftButton);
  }

  // Window coordinates of a preview point.
  QPoint OnPreview(int x, int y) { return Dialog().GetPreview()->geometry().topLeft() + QPoint(x, y); }
  void Press(int x, int y) { QTest::mousePress(&Dialog(), Qt::LeftButton, {}, OnPreview(x, y)); }
  void MoveTo(int x, int y) { QTest::mouseMove(&Dialog(), OnPreview(x, y)); }
  void Release(int x, int y) { QTest::mouseRelease(&Dialog(), Qt::LeftButton, {}, OnPreview(x, y)); }

  // The box of preview points where an effect is found (effect mode); empty for none.
  cv::Rect FoundBox() {
    cv::Rect box;
    for (int y = 0; y < kWorkingHeight; ++y) {
      for (int x = 0; x < kWorkingWidth; ++x) {
        if (Manager().FindEffectAt(x, y) >= 0) box |= cv::Rect(x, y, 1, 1);
      }
    }
    return box;
  }

  // The working picture as the preview last showed it.
  cv::Mat PreviewPicture() {
    cv::Mat picture;
    Dialog().GetPreview()->CopyImage(picture);
    return picture;
  }

  CEffectsFolder folder;
};

// An opaque overlay of one colour at (x, y) with the given size.
inline EffectDescriptor Box(int x, int y, int width, int height) {
  EffectDescriptor d = Overlay(1);
  d.nPosX = x;
  d.nPosY = y;
  d.nWidth = width;
  d.nHeight = height;
  return d;
}

}  // namespace vidorra::test
