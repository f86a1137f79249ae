#pragma once
// A started main window for one test: a private HOME and configuration folder, the camera
// list given by the test, and the message boxes caught into Messages().

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <memory>
#include <string>

#include "capture/ui/WebcamSelectDlg.h"
#include "skin/HoverButton.h"
#include "skin/MessageBox.h"
#include "app/VidorraDlg.h"
#include "tests/support/qt/QtTestSupport.h"

namespace vidorra::test {

// Answers the webcam selection dialog that is showing: records the names it offers and picks
// position (cancels when negative). False when none is showing.
inline bool AnswerShownSelection(int position, QStringList* offered) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* chooser = qobject_cast<CWebcamSelectDlg*>(widget);
    if (chooser == nullptr || !chooser->isVisible()) continue;
    for (int i = 0; i < chooser->GetComboBox()->count(); ++i) *offered << chooser->GetComboBox()->itemText(i);
    if (position < 0) {
      chooser->GetCancelButton()->click();
    } else {
      chooser->GetComboBox()->setCurrentIndex(position);
      chooser->GetOkButton()->click();
    }
    return true;
  }
  return false;
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    m_env.Set("HOME", m_home.Path());
    m_env.Set("XDG_CONFIG_HOME", (std::filesystem::path(m_home.Path()) / "config").string());
    m_env.Set("VIDORRA_CAMERAS", "");
    SetMessageHook([this](const QString& text) { m_messages << text; });
  }

  void TearDown() override {
    Close();
    SetMessageHook({});
  }

  // cameras: the VIDORRA_CAMERAS value ("NAME=PATH;..."); exeDir: where skin and settings are.
  // makeSource, when given, makes the cameras' sources.
  CVidorraDlg& Start(const std::string& cameras = "", const QString& exeDir = VIDORRA_RUN_DIR,
                     CameraSourceFactory makeSource = {}) {
    m_env.Set("VIDORRA_CAMERAS", cameras);
    m_dialog = std::make_unique<CVidorraDlg>(exeDir);
    m_dialog->SetCameraSourceFactory(std::move(makeSource));
    m_dialog->SetV4l2Calls(m_pV4l2Calls);
    m_bFinished = false;
    QObject::connect(m_dialog.get(), &QDialog::finished, [this] { m_bFinished = true; });
    m_dialog->Initialize();
    m_dialog->show();
    EXPECT_TRUE(WaitForCamera());
    return *m_dialog;
  }

  // Waits until the camera asked for has answered and its news has been shown (cameras open in
  // the background).
  bool WaitForCamera() {
    return QTest::qWaitFor([this] { return !m_dialog->IsOpeningCamera(); }, 15000);
  }

  // Shuts the window down the way the close button does and waits for it to end.
  void Close() {
    if (!m_dialog) return;
    m_dialog->OnExitCommand();
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_bFinished; }, 10000));
    EXPECT_TRUE(m_dialog->IsFrameThreadDone());
    m_dialog.reset();
  }

  // Waits until the frame thread has run `passes` more passes (events are processed meanwhile).
  bool WaitForPasses(uint64_t passes) {
    const uint64_t target = m_dialog->GetFramePassCount() + passes;
    return QTest::qWaitFor([&] { return m_dialog->GetFramePassCount() >= target; }, 10000);
  }

  bool IsFinished() const { return m_bFinished; }
  const QStringList& Messages() const { return m_messages; }
  CVidorraDlg& Dialog() { return *m_dialog; }
  const CTempFolder& Home() const { return m_home; }

 protected:
  // How the window's studio reaches V4L2 devices (null: the system's); borrowed, set before Start.
  IV4l2Calls* m_pV4l2Calls = nullptr;

 private:
  CTempFolder m_home;
  CScopedEnvironment m_env;
  QStringList m_messages;
  std::unique_ptr<CVidorraDlg> m_dialog;
  bool m_bFinished = false;
};

}  // namespace vidorra::test
