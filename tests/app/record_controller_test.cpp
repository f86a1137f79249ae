// The window's recording commands: record and stop with the clock, the status and the new row;
// a folder that cannot take the file; snapshots; browse, open folder and home page.
#include <QImage>
#include <QLabel>
#include <QLineEdit>

#include <filesystem>
#include <fstream>

#include "app/RecordController.h"
#include "filelist/RecordListCtrl.h"
#include "skin/HoverButton.h"
#include "skin/SkinLayout.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/recording/MediaProbe.h"

namespace vidorra::test {
namespace {

const std::string kStillCamera = std::string("Still=") + VIDORRA_TEST_DATA_DIR "/astronaut.png";

class RecordControllerTest : public MainWindowTest {
 protected:
  CVidorraDlg& StartWithOutput(const std::string& folder, const QString& exeDir = VIDORRA_RUN_DIR) {
    // Start comes first because Folder() and Controller() look their objects up in the running
    // dialog.
    CVidorraDlg& dialog = Start(kStillCamera, exeDir);
    Folder().setText(QString::fromStdString(folder));
    // The opener notes the URL and returns true, as if the desktop had opened it. It captures the
    // fixture, so it must not be called after the fixture is gone.
    Controller().SetUrlOpener([this](const QUrl& url) {
      m_opened << url;
      return true;
    });
    return dialog;
  }
  // The cast is unchecked: id must belong to a CHoverButton. click() runs the connected handlers
  // before it returns, so a test can check most results on the next line.
  void Click(int id) { static_cast<CHoverButton*>(Dialog().GetControl(id))->click(); }
  QLineEdit& Folder() { return *static_cast<QLineEdit*>(Dialog().GetControl(kIdOutputFolder)); }
  QString ClockText() { return static_cast<QLabel*>(Dialog().GetControl(kIdClock))->text(); }
  CRecordController& Controller() { return *Dialog().GetRecordController(); }
  CRecordListCtrl& List() { return *Controller().GetList(); }

  CTempFolder m_out;
  QList<QUrl> m_opened;
};

TEST_F(RecordControllerTest, RecordThenStopListsTheFileWithItsDuration) {
  ASSERT_TRUE(HaveMediaTools());
  CVidorraDlg& dialog = StartWithOutput(m_out.Path());
  ASSERT_TRUE(WaitForPasses(2));
  // The text at start has a full stop, "Ready."; after a recording it is "Ready". The difference
  // shows whether a recording has been made and stopped.
  EXPECT_EQ(dialog.GetStatusText(), "Ready.");
  Click(kIdStop);  // Stop while idle does nothing
  EXPECT_EQ(List().rowCount(), 0);

  Click(kIdRecord);
  ASSERT_TRUE(Controller().IsRecording()) << Messages().join("; ").toStdString();
  EXPECT_EQ(Controller().GetRecordState(), kRecordStateRecording);
  // The test machine may have no microphone: then the status says why there is no sound.
  const std::string problem = Controller().GetRecording().GetSoundProblem();
  EXPECT_EQ(dialog.GetStatusText().toStdString(),
            problem.empty() ? std::string("Recording") : "Recording (no sound: " + problem + ")");
  EXPECT_EQ(ClockText(), "00:00:00");
  // Kept to show that the second Record leaves the running recording in place, and later to find
  // the row and the file.
  const std::string name = Controller().GetRecording().GetName();
  Click(kIdRecord);  // a second Record does nothing
  EXPECT_EQ(Controller().GetRecording().GetName(), name);
  // qWaitFor keeps the event loop running while it polls, so the clock label can change; a plain
  // sleep on this thread would hold it still.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ClockText() == "00:00:01"; }, 5000));

  Click(kIdStop);
  EXPECT_FALSE(Controller().IsRecording());
  EXPECT_EQ(dialog.GetStatusText(), "Ready");
  EXPECT_EQ(ClockText(), "00:00:01") << "the clock keeps its last text";
  // An ASSERT, because the lines below index row 0. Column 1 holds the name and column 2 the
  // duration.
  ASSERT_EQ(List().rowCount(), 1);
  EXPECT_EQ(List().item(0, 1)->text().toStdString(), name);
  EXPECT_EQ(List().item(0, 2)->text(), "00:00:01");
  EXPECT_EQ(List().GetRows()[0].strFullPath.toStdString(), m_out.File(name));
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join("; ").toStdString();

  const ProbedFile file = ProbeMedia(m_out.File(name));
  ASSERT_TRUE(file.readable);
  ASSERT_NE(file.Find("video"), nullptr);
  EXPECT_EQ(file.Find("video")->width, 512) << "the camera's frame size";
  EXPECT_EQ(file.Find("video")->height, 512);
  // The stop comes as soon as the clock shows one second, so the video may be slightly shorter;
  // 0.9 leaves room for that.
  EXPECT_GT(file.Find("video")->duration, 0.9);

  // A double click on the row opens the file.
  List().selectRow(0);
  // Called directly instead of through mouse events; the URL arrives in m_opened by way of the
  // opener.
  EXPECT_TRUE(List().OpenSelectedFile());
  ASSERT_EQ(m_opened.size(), 1);
  EXPECT_EQ(m_opened.front(), QUrl::fromLocalFile(QString::fromStdString(m_out.File(name))));
}

TEST_F(RecordControllerTest, MissingFolderGivesOneMessageAndNoRow) {
  // A missing folder is made at Record; one under a plain file cannot be.
  std::ofstream(m_out.File("plain")) << "x";
  // A path below a plain file makes folder creation fail with ENOTDIR even for root, where removed
  // permissions would not stop it. The message must carry both the path and that reason.
  const std::string missing = m_out.File("plain/not-there");
  CVidorraDlg& dialog = StartWithOutput(missing);
  Click(kIdRecord);
  EXPECT_FALSE(Controller().IsRecording());
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages().front().contains(QString::fromStdString(missing))) << Messages().front().toStdString();
  EXPECT_TRUE(Messages().front().contains("Not a directory")) << Messages().front().toStdString();
  // Still the text from the start, with its full stop: the failed Record did not pass through a
  // recording's end.
  EXPECT_EQ(dialog.GetStatusText(), "Ready.");
  // Stop after a failed Record must not add a row for a file that was never made.
  Click(kIdStop);
  EXPECT_EQ(List().rowCount(), 0);
  // exists() treats ENOTDIR as not found, so this gives false and does not throw.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(RecordControllerTest, SnapshotSavesTheOutputImageOrSaysWhyNot) {
  StartWithOutput(m_out.Path());
  ASSERT_TRUE(WaitForPasses(2));
  Click(kIdSnap);
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join("; ").toStdString();
  std::vector<std::filesystem::path> pictures;
  for (const auto& entry : std::filesystem::directory_iterator(m_out.Path())) pictures.push_back(entry.path());
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].extension(), ".jpg");
  // The name depends on the time, so only its length is compared: 19 characters of date and time
  // plus 4 for ".jpg", 23 in all.
  EXPECT_EQ(pictures[0].filename().string().size(), std::string("2011-05-04 17-03-09.jpg").size());
  const QImage snapshot(QString::fromStdString(pictures[0].string()));
  EXPECT_EQ(snapshot.size(), QSize(512, 512));
  // The status names the file; the gallery, which watches the folder, shows it soon.
  EXPECT_EQ(Dialog().GetStatusText(), "Snapshot saved: " + QString::fromStdString(pictures[0].filename().string()));
  // The row comes from the folder watch and not from the click itself, so it needs the event loop
  // and some time.
  ASSERT_TRUE(QTest::qWaitFor([&] { return List().rowCount() == 1; }, 5000));
  EXPECT_EQ(List().GetRows()[0].kind, CaptureKind::kSnapshot);

  // A missing folder is made; one under a plain file cannot be.
  std::ofstream(m_out.File("plain")) << "x";
  // Changing the field's text is enough: the next Snap takes its folder from there.
  Folder().setText(QString::fromStdString(m_out.File("plain") + "/missing"));
  Click(kIdSnap);
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages().front().contains("snapshot")) << Messages().front().toStdString();
}

TEST_F(RecordControllerTest, BrowseWritesTheFolderBackAlsoWhenCancelled) {
  // A folder of its own keeps the test from writing Vidorra.ini into the real run folder.
  CTempFolder exeDir;  // the settings file goes beside the "program"
  StartWithOutput(m_out.Path(), QString::fromStdString(exeDir.Path()));
  QString offered;
  QString answer = QString::fromStdString(m_out.File(""));
  // Stands in for the folder dialog. Both variables are captured by reference, so clearing answer
  // later changes what the next Browse gets.
  Controller().SetFolderChooser([&](const QString& current) {
    offered = current;
    return answer;
  });
  // Reads the file anew at each call; a missing file gives an empty string, in which the searched
  // line is not found.
  const auto settings = [&] {
    std::ifstream in(exeDir.File("Vidorra.ini"));
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  Click(kIdBrowse);
  EXPECT_EQ(offered.toStdString(), m_out.Path());
  EXPECT_EQ(Folder().text(), answer);
  EXPECT_NE(settings().find("FilePath=" + answer.toStdString()), std::string::npos) << settings();

  answer.clear();  // cancelled: the text stays and is written again
  // With the file removed, finding the line again proves that the cancelled Browse wrote it, and
  // that it is not left from the first one.
  std::filesystem::remove(exeDir.File("Vidorra.ini"));
  Click(kIdBrowse);
  EXPECT_EQ(Folder().text().toStdString(), m_out.File(""));
  EXPECT_NE(settings().find("FilePath=" + m_out.File("")), std::string::npos) << settings();
}

TEST_F(RecordControllerTest, OpenFolderAndHomePageGoToTheDesktop) {
  StartWithOutput(m_out.Path());
  Click(kIdOpenFolder);
  Click(kIdHome);
  // Both clicks go through the same opener, in click order: the folder first, then the home page,
  // of which only the scheme is checked.
  ASSERT_EQ(m_opened.size(), 2);
  EXPECT_EQ(m_opened[0], QUrl::fromLocalFile(QString::fromStdString(m_out.Path())));
  EXPECT_EQ(m_opened[1].scheme(), "https");
  // Replaces the noting opener with one that refuses, so the next click takes the failure path and
  // ends in a message.
  Controller().SetUrlOpener([](const QUrl&) { return false; });
  Click(kIdOpenFolder);
  EXPECT_EQ(Messages().size(), 1) << "a folder the desktop cannot open is reported";
}

TEST_F(RecordControllerTest, ShutdownDuringARecordingClosesTheFile) {
  ASSERT_TRUE(HaveMediaTools());
  StartWithOutput(m_out.Path());
  Click(kIdRecord);
  ASSERT_TRUE(Controller().IsRecording());
  // Taken before Close, while the controller can still be reached through the dialog.
  const std::string path = Controller().GetRecording().GetPath();
  // Lets the recording run for 600 ms with the event loop alive. No Stop follows, so Close alone
  // has to finish the file; the 0.3 s asked for below is half of that time.
  QTest::qWait(600);
  Close();
  const ProbedFile file = ProbeMedia(path);
  ASSERT_TRUE(file.readable);
  ASSERT_NE(file.Find("video"), nullptr);
  EXPECT_GT(file.Find("video")->duration, 0.3);
  // The index is written: ffmpeg reads the file without complaint.
  EXPECT_EQ(RunAndRead("ffmpeg -v error -i " + ShellQuote(path) + " -f null - 2>&1"), "");
}

}  // namespace
}  // namespace vidorra::test
