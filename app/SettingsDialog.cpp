/*
 * Builds the settings window and applies each change at once, with no OK step. A handler updates
 * m_choices, passes the value to the studio, preview or record controller when that part was
 * given, and calls Keep to write the choices to the settings file. The face finder, output folder,
 * sharing and countdown take their own paths instead of m_choices. The microphone is listened to
 * only while the window is shown. ApplyKeptChoices works without the window and puts kept choices
 * into the parts.
 */
#include "app/SettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/CaptureFeedback.h"
#include "app/RecordController.h"
#include "app/ShareCamera.h"
#include "browser/CategoryListBox.h"
#include "browser/EffectCatalogue.h"
#include "diag/Log.h"
#include "effects/manager/EffectManager.h"
#include "effects/manager/FaceFinder.h"
#include "pipeline/ui/PreviewWidget.h"
#include "recording/Microphones.h"
#include "recording/RecordNames.h"
#include "settings/Settings.h"
#include "skin/MessageBox.h"
#include "skin/SkinStyle.h"
#include "studio/Studio.h"

namespace vidorra {

namespace {

// Twenty readings a second, so the bar follows speech smoothly.
constexpr int kMeterIntervalMs = 50;
constexpr int kFieldWidth = 300;

QString SizeText(int width, int height) { return QStringLiteral("%1 \u00d7 %2").arg(width).arg(height); }

// The combo box entry whose data is value; -1 when none.
int IndexOfData(const QComboBox& box, const QVariant& value) { return box.findData(value); }

const char* FormatLabel(RecordFormat format) {
  switch (format) {
    case RecordFormat::Mp4: return "MP4 (H.264 and AAC: browsers, phones)";
    case RecordFormat::WebM: return "WebM (VP9 and Opus)";
    // AVI leaves the switch to share the return below, which also serves a value outside the
    // listed formats.
    case RecordFormat::Avi: break;
  }
  return "AVI (MPEG-4 and MP3)";
}

}  // namespace

void ApplyKeptChoices(const SettingsDialogParts& parts, CCategoryListBox* categories) {
  const SStudioChoices choices = ReadStudioChoices(parts.exeDir.toStdString());
  if (parts.preview != nullptr) parts.preview->SetMirrored(choices.mirrorPreview);
  if (parts.record != nullptr) parts.record->SetSnapshotFormat(SnapshotFormatFromName(choices.snapshotFormat));
  // The kept name must match a category exactly; with an empty or unknown name the list keeps its
  // present selection.
  if (categories != nullptr && !choices.startCategory.empty()) {
    for (size_t i = 0; i < kEffectCategories.size(); ++i) {
      if (choices.startCategory == kEffectCategories[i]) categories->SelectCategory(static_cast<int>(i));
    }
  }
}

CSettingsDialog::CSettingsDialog(SettingsDialogParts parts, QWidget* parent)
    : QDialog(parent), m_parts(std::move(parts)), m_pMeter(std::make_unique<CMicrophoneLevel>()) {
  setWindowTitle(QString::fromLatin1(kSettingsTitle));
  setAccessibleName(QString::fromLatin1(kSettingsTitle));
  // Read before Build, which fills the controls from m_choices.
  m_choices = ReadStudioChoices(m_parts.exeDir.toStdString());
  m_chooser = [this](const QString& current) {
    return QFileDialog::getExistingDirectory(this, QStringLiteral("Choose the output folder"), current);
  };
  // Only set up here; ListenToMicrophone starts the timer once the meter runs.
  m_meterTimer.setInterval(kMeterIntervalMs);
  connect(&m_meterTimer, &QTimer::timeout, this, [this] {
    // The peak is scaled to the bar's 0 to 100 range and rounded: 0.374 shows as 37.
    m_pLevel->setValue(static_cast<int>(std::lround(100.0f * m_pMeter->GetPeak())));
  });
  Build();
}

CSettingsDialog::~CSettingsDialog() { m_pMeter->Stop(); }

void CSettingsDialog::Build() {
  // Holds back Keep and the camera size handler while the controls are filled. The other handlers
  // are connected after the filling, so setting the starting values does not reach them.
  m_bFilling = true;
  const auto heading = [this](const char* text) {
    auto* box = new QGroupBox(QString::fromLatin1(text), this);
    box->setFont(ThemeFont(theme::kTitleSize, QFont::DemiBold));
    return box;
  };
  const auto form = [](QGroupBox* box) {
    auto* layout = new QFormLayout(box);
    layout->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->setHorizontalSpacing(14);
    layout->setVerticalSpacing(8);
    layout->setContentsMargins(14, 16, 14, 12);
    return layout;
  };
  const QFont body = ThemeFont(theme::kBodySize);

  // The picture: the mirror first, as call programs offer it.
  QGroupBox* picture = heading("Picture");
  QFormLayout* pictureForm = form(picture);
  m_pMirror = new QCheckBox(QStringLiteral("Mirror the preview (like a mirror: move right, it moves right)"), picture);
  m_pMirror->setToolTip(QStringLiteral("Only the preview is mirrored; recordings, snapshots and the shared camera "
                                       "are not"));
  m_pMirror->setChecked(m_choices.mirrorPreview);
  pictureForm->addRow(m_pMirror);
  m_pCameraSize = new QComboBox(picture);
  m_pCameraSize->setMinimumWidth(kFieldWidth);
  pictureForm->addRow(QStringLiteral("Camera size"), m_pCameraSize);

  // The recording.
  QGroupBox* recording = heading("Recording");
  QFormLayout* recordingForm = form(recording);
  m_pFormat = new QComboBox(recording);
  for (RecordFormat format : kAllRecordFormats) {
    m_pFormat->addItem(QString::fromLatin1(FormatLabel(format)), QString::fromLatin1(RecordFormatName(format)));
  }
  // The kept text goes through RecordFormatFromName and back, so the search uses a name the box
  // can hold. If it is still not found, -1 becomes 0 and the first format is chosen.
  m_pFormat->setCurrentIndex(
      std::max(0, IndexOfData(*m_pFormat, QString::fromLatin1(RecordFormatName(RecordFormatFromName(m_choices.recordFormat))))));
  recordingForm->addRow(QStringLiteral("Video format"), m_pFormat);
  m_pSnapshotFormat = new QComboBox(recording);
  m_pSnapshotFormat->addItem(QStringLiteral("JPEG"), QStringLiteral("jpeg"));
  m_pSnapshotFormat->addItem(QStringLiteral("PNG (every pixel kept)"), QStringLiteral("png"));
  m_pSnapshotFormat->setCurrentIndex(SnapshotFormatFromName(m_choices.snapshotFormat) == SnapshotFormat::Png ? 1 : 0);
  recordingForm->addRow(QStringLiteral("Snapshots"), m_pSnapshotFormat);
  m_pMicrophone = new QComboBox(recording);
  for (const SMicrophone& mic : ListMicrophones()) {
    const QString name = QString::fromStdString(mic.name);
    const QString description = QString::fromStdString(mic.description);
    // The label may carry the description, but the data is the bare name, which is what the
    // settings keep and the studio receives. A microphone whose description equals its name is
    // shown without brackets.
    m_pMicrophone->addItem(description == name ? name : QStringLiteral("%1 (%2)").arg(description, name), name);
  }
  const QString kept = QString::fromStdString(m_choices.microphone);
  // A kept microphone that is not in the list gets an entry of its own. Without it the box could
  // not show the user's choice, and opening the window would seem to have changed it.
  if (IndexOfData(*m_pMicrophone, kept) < 0) m_pMicrophone->addItem(kept + QStringLiteral(" (not found now)"), kept);
  m_pMicrophone->setCurrentIndex(IndexOfData(*m_pMicrophone, kept));
  recordingForm->addRow(QStringLiteral("Microphone"), m_pMicrophone);
  m_pLevel = new QProgressBar(recording);
  m_pLevel->setRange(0, 100);
  m_pLevel->setTextVisible(false);
  m_pLevel->setFixedHeight(10);
  m_pLevel->setAccessibleName(QStringLiteral("Microphone level"));
  m_pLevelProblem = new QLabel(recording);
  m_pLevelProblem->setWordWrap(true);
  m_pLevelProblem->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_pLevelProblem->hide();
  m_pLevel->installEventFilter(this);  // the problem under the meter is as wide as the meter
  auto* meter = new QVBoxLayout;
  meter->setSpacing(4);
  meter->addWidget(m_pLevel);
  meter->addWidget(m_pLevelProblem);
  recordingForm->addRow(QStringLiteral("Level"), meter);
  m_pFolder = new QLineEdit(recording);
  m_pFolder->setReadOnly(true);
  m_pFolder->setMinimumWidth(kFieldWidth);
  // With a record controller the field shows the folder in use, otherwise the one in the settings
  // file.
  m_pFolder->setText(m_parts.record != nullptr ? m_parts.record->GetOutputFolder()
                                               : QString::fromStdString(ReadOutputFolder(m_parts.exeDir.toStdString())));
  m_pChooseFolder = new QPushButton(QStringLiteral("Choose..."), recording);
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(m_pFolder, 1);
  folderRow->addWidget(m_pChooseFolder);
  recordingForm->addRow(QStringLiteral("Output folder"), folderRow);

  // Effects and sharing.
  QGroupBox* effects = heading("Effects and sharing");
  QFormLayout* effectsForm = form(effects);
  m_pFaceFinder = new QComboBox(effects);
  m_pFaceFinder->addItem(QStringLiteral("Neural (follows every face, turns with the head)"), QStringLiteral("neural"));
  m_pFaceFinder->addItem(QStringLiteral("Classic (one face, never turned)"), QStringLiteral("classic"));
  m_pFaceFinder->setCurrentIndex(ReadFaceFinder(m_parts.exeDir.toStdString()) == "classic" ? 1 : 0);
  effectsForm->addRow(QStringLiteral("Face finder"), m_pFaceFinder);
  m_pStartCategory = new QComboBox(effects);
  for (const char* category : kEffectCategories) m_pStartCategory->addItem(QString::fromLatin1(category));
  const int startIndex = m_pStartCategory->findText(QString::fromStdString(m_choices.startCategory));
  // An unknown or empty category falls back to the one shown first; this only sets the box and
  // does not alter m_choices.
  m_pStartCategory->setCurrentIndex(startIndex >= 0 ? startIndex : kFirstShownCategory);
  effectsForm->addRow(QStringLiteral("Category at start"), m_pStartCategory);
  m_pShare = new QCheckBox(QStringLiteral("Share as camera (other programs can use the picture)"), effects);
  m_pShare->setChecked(m_parts.share != nullptr ? m_parts.share->IsEnabled()
                                                : ReadVirtualCamera(m_parts.exeDir.toStdString()));
  // Without the share object the box still shows the kept setting but cannot be changed. The
  // countdown below follows the same rule.
  m_pShare->setEnabled(m_parts.share != nullptr);
  effectsForm->addRow(m_pShare);
  m_pCountdown = new QCheckBox(QStringLiteral("Count down three seconds before a snapshot"), effects);
  m_pCountdown->setChecked(m_parts.feedback != nullptr ? m_parts.feedback->IsCountdownOn()
                                                       : ReadSnapshotCountdown(m_parts.exeDir.toStdString()));
  m_pCountdown->setEnabled(m_parts.feedback != nullptr);
  effectsForm->addRow(m_pCountdown);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 16, 18, 14);
  column->setSpacing(12);
  for (QGroupBox* box : {picture, recording, effects}) {
    // The group boxes carry the large title font, which their children would inherit, so each
    // child is given the body font explicitly.
    for (QWidget* child : box->findChildren<QWidget*>()) child->setFont(body);
    column->addWidget(box);
  }
  m_pLevelProblem->setFont(ThemeFont(theme::kSmallSize));  // a note, smaller than the body set above
  column->addWidget(buttons);
  // Has to run before m_bFilling is cleared and after m_choices was read, since it selects the
  // kept size.
  RefreshCameraSizes();
  m_bFilling = false;

  // Each change applies at once where the program can take it, and is kept.
  connect(m_pMirror, &QCheckBox::toggled, this, [this](bool on) {
    m_choices.mirrorPreview = on;
    if (m_parts.preview != nullptr) m_parts.preview->SetMirrored(on);
    Keep();
  });
  connect(m_pCameraSize, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Clearing and refilling the box also emits this signal. Without the check, a refresh would
    // overwrite the kept size with whichever entry was current for a moment.
    if (m_bFilling || index < 0) return;
    m_choices.cameraSize = ParseCameraSize(m_pCameraSize->itemData(index).toString().toStdString());
    // The studio takes the size before Keep runs, so the choice takes effect even if the file
    // cannot be written.
    if (m_parts.studio != nullptr) {
      m_parts.studio->SetCameraSize(cv::Size(m_choices.cameraSize.width, m_choices.cameraSize.height));
    }
    Keep();
  });
  connect(m_pFormat, &QComboBox::currentIndexChanged, this, [this](int index) {
    m_choices.recordFormat = m_pFormat->itemData(index).toString().toStdString();
    if (m_parts.studio != nullptr) m_parts.studio->SetRecordFormat(RecordFormatFromName(m_choices.recordFormat));
    Keep();
  });
  connect(m_pSnapshotFormat, &QComboBox::currentIndexChanged, this, [this](int index) {
    m_choices.snapshotFormat = m_pSnapshotFormat->itemData(index).toString().toStdString();
    if (m_parts.record != nullptr) m_parts.record->SetSnapshotFormat(SnapshotFormatFromName(m_choices.snapshotFormat));
    Keep();
  });
  connect(m_pMicrophone, &QComboBox::currentIndexChanged, this, [this](int index) {
    m_choices.microphone = m_pMicrophone->itemData(index).toString().toStdString();
    if (m_parts.studio != nullptr) m_parts.studio->SetMicrophone(m_choices.microphone);
    Keep();
    // A change made while the window is hidden is kept but does not open the device; showEvent
    // starts listening later.
    if (isVisible()) ListenToMicrophone();
  });
  connect(m_pChooseFolder, &QPushButton::clicked, this, &CSettingsDialog::OnChooseFolder);
  connect(m_pFaceFinder, &QComboBox::currentIndexChanged, this, [this](int index) {
    const std::string finder = m_pFaceFinder->itemData(index).toString().toStdString();
    // Starts from the default so that kind has a definite value whatever ParseFaceFinder makes of
    // the text.
    FaceFinderKind kind = kDefaultFaceFinder;
    ParseFaceFinder(finder, kind);
    if (m_parts.studio != nullptr) {
      std::string note;
      m_parts.studio->GetEffectManager().UseFaceFinder(kind, &note);
      // The note is passed as an argument, not as the format, so a percent sign in it is printed
      // as it stands.
      if (!note.empty()) LogLine("%s\n", note.c_str());
    }
    if (!WriteFaceFinder(m_parts.exeDir.toStdString(), finder)) Keep();  // Keep says the file cannot be written
  });
  connect(m_pStartCategory, &QComboBox::currentIndexChanged, this, [this](int index) {
    m_choices.startCategory = m_pStartCategory->itemText(index).toStdString();
    Keep();
  });
  connect(m_pShare, &QCheckBox::toggled, this, [this](bool on) {
    // Nothing is written here: the switch goes to the share object alone, and m_choices has no
    // part in it. The countdown switch works the same way with the feedback object.
    if (m_parts.share != nullptr) m_parts.share->SetEnabled(on);
  });
  connect(m_pCountdown, &QCheckBox::toggled, this, [this](bool on) {
    if (m_parts.feedback != nullptr) m_parts.feedback->SetCountdownOn(on);
  });
}

// Rebuilds the list from what the camera offers now and selects the kept size again. It runs in
// Build and at each showing, because the offered sizes can differ by then.
void CSettingsDialog::RefreshCameraSizes() {
  // The old flag is restored at the end, not simply cleared: during Build it must stay true after
  // this returns.
  const bool filling = m_bFilling;
  m_bFilling = true;
  m_pCameraSize->clear();
  // Always the first entry, so the fallback to index 0 below means automatic.
  m_pCameraSize->addItem(QStringLiteral("Automatic (640 \u00d7 480 when the camera offers it)"), QString());
  const std::vector<cv::Size> offered = m_parts.studio != nullptr ? m_parts.studio->GetCameraSizes()
                                                                  : std::vector<cv::Size>{};
  for (const cv::Size& size : offered) {
    m_pCameraSize->addItem(SizeText(size.width, size.height),
                           QString::fromStdString(CameraSizeText({size.width, size.height})));
  }
  const QString kept = QString::fromStdString(CameraSizeText(m_choices.cameraSize));
  // A kept size the camera does not offer is added with a note, so that a different camera does
  // not silently replace the choice. A kept 1280 by 720, for example, stays selected even when
  // only 640 by 480 is offered.
  if (!kept.isEmpty() && IndexOfData(*m_pCameraSize, kept) < 0) {
    m_pCameraSize->addItem(SizeText(m_choices.cameraSize.width, m_choices.cameraSize.height) +
                               QStringLiteral(" (not offered by this camera)"),
                           kept);
  }
  m_pCameraSize->setCurrentIndex(std::max(0, IndexOfData(*m_pCameraSize, kept)));
  m_bFilling = filling;
}

// Writes the whole set of choices each time, whichever one changed. On failure the user is told,
// while the new value stays in m_choices and in the parts that took it.
void CSettingsDialog::Keep() {
  if (m_bFilling) return;
  if (!WriteStudioChoices(m_parts.exeDir.toStdString(), m_choices)) {
    ShowMessage(this, QStringLiteral("The settings cannot be saved in the settings file \"%1\".")
                          .arg(QString::fromStdString(SettingsFilePath(m_parts.exeDir.toStdString()))));
  }
}

void CSettingsDialog::ListenToMicrophone() {
  // Removes the previous microphone's level, which would otherwise stay on the bar if the new one
  // does not start.
  m_pLevel->setValue(0);
  if (m_pMeter->Start(m_choices.microphone)) {
    m_pLevelProblem->hide();
    m_meterTimer.start();
    return;
  }
  // The timer may still run for the microphone chosen before.
  m_meterTimer.stop();
  m_pLevelProblem->setText(QString::fromStdString("No sound: " + m_pMeter->GetProblem()));
  // The text has to be set first, because the height is worked out from it and from the bar's
  // width.
  FitLevelProblem();
  m_pLevelProblem->show();
}

// A word-wrapped text needs more height the narrower it is, so this runs for each new text and
// whenever the bar is resized.
void CSettingsDialog::FitLevelProblem() {
  // The minimum reaches the window's minimum through the layouts; a window smaller than its
  // minimum is made larger. No text yet: no height for width (-1).
  m_pLevelProblem->setMinimumHeight(std::max(0, m_pLevelProblem->heightForWidth(m_pLevel->width())));
}

bool CSettingsDialog::eventFilter(QObject* watched, QEvent* event) {
  // Only the bar's resize matters here; every event still goes on to the base class and is not
  // consumed.
  if (watched == m_pLevel && event->type() == QEvent::Resize) FitLevelProblem();
  return QDialog::eventFilter(watched, event);
}

void CSettingsDialog::OnChooseFolder() {
  const QString chosen = m_chooser(m_pFolder->text());
  // A single character is refused as well, the same limit that SetOutputFolder applies.
  if (chosen.size() <= 1) return;  // cancelled
  if (m_parts.record != nullptr) {
    m_parts.record->SetOutputFolder(chosen);
    // Read back rather than copied from chosen, so the field shows what the controller really
    // holds.
    m_pFolder->setText(m_parts.record->GetOutputFolder());
  } else if (WriteOutputFolder(m_parts.exeDir.toStdString(), chosen.toStdString())) {
    m_pFolder->setText(chosen);
  }
}

void CSettingsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  RefreshCameraSizes();
  // Listening starts at each showing, since hideEvent stopped it.
  ListenToMicrophone();
}

void CSettingsDialog::hideEvent(QHideEvent* event) {
  // The timer stops before the meter, so no tick reads a meter that has ended. The device is then
  // released while the window is hidden, and the bar is emptied for the next showing.
  m_meterTimer.stop();
  m_pMeter->Stop();
  m_pLevel->setValue(0);
  QDialog::hideEvent(event);
}

}  // namespace vidorra
