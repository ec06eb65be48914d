/*
 * Connects the trend window's buttons to the plot and to the shared ScanTrend, which also calls
 * back here after a cycle and when a recording stops with an error. A change of following or
 * recording ends in ApplyLanguage, which rewrites the captions. ShowRecordingState compares the
 * trend with recordingShown and rowsShown to skip needless work, so a caller that needs a full
 * rewrite first makes recordingShown differ.
 */
#include "TrendView.h"

#include <QEvent>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <ctime>
#include <filesystem>

#include "ScanTrend.h"
#include "TrendCsv.h"
#include "TrendPlot.h"
#include "ui_TrendView.h"

namespace qel {

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }

constexpr double kFiveMinutesS = 5 * 60;
constexpr double kOneHourS = 3600;
constexpr double kEightHoursS = 8 * 3600;
}  // namespace

TrendView::TrendView(ScanTrend& trend, const SharedState& state, const QELLanguages& texts, Operator& op,
                     std::function<FileDialogs&()> dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window),
      ui(std::make_unique<Ui::TTrendForm>()),
      trend(trend),
      state(state),
      texts(texts),
      op(op),
      dialogs(std::move(dialogs)) {
  // The form comes first, because Plot() dereferences a widget that setupUi creates. The channel
  // count is passed as a function, so the plot can read the current one after a change of model.
  ui->setupUi(this);
  Plot().SetSource(&trend, [&state] { return state.ChannelCount; }, &texts);

  connect(ui->BT_TrendPause, &QPushButton::clicked, this, &TrendView::BT_TrendPauseClick);
  connect(ui->BT_TrendRecord, &QPushButton::clicked, this, &TrendView::BT_TrendRecordClick);
  const std::pair<QPushButton*, double> spans[] = {{ui->BT_TrendLast5Min, kFiveMinutesS},
                                                   {ui->BT_TrendLast1H, kOneHourS},
                                                   {ui->BT_TrendLast8H, kEightHoursS},
                                                   {ui->BT_TrendAll, 0.0}};
  // The span is copied into the lambda, since the loop's binding is gone when the click comes.
  for (const auto& [button, seconds] : spans)
    connect(button, &QPushButton::clicked, this, [this, s = seconds] { ShowLast(s); });
  // Dragging or a double click in the plot changes following too, so the pause caption hangs on
  // this signal and not on the button.
  connect(&Plot(), &TrendPlot::FollowingChanged, this, [this] { ApplyLanguage(); });

  trend.SetOnCycle([this] { CycleDone(); });
  trend.SetNotice([this](const std::string& text) { RecordingStopped(text); });
  ApplyLanguage();
}

TrendView::~TrendView() {
  // Both callbacks hold this view's pointer and the trend is only referenced, so without this a
  // later cycle would call into a destroyed window.
  trend.SetOnCycle({});
  trend.SetNotice({});
}

TrendPlot& TrendView::Plot() { return *ui->TrendPlotArea; }

void TrendView::ApplyLanguage() {
  setWindowTitle(Q(texts.Text(Txt::trend_windowcaption)));
  ui->BT_TrendPause->setText(Q(texts.Text(Plot().Following() ? Txt::trend_pausecaption : Txt::trend_livecaption)));
  ui->BT_TrendLast5Min->setText(Q(texts.Text(Txt::trend_last5mincaption)));
  ui->BT_TrendLast1H->setText(Q(texts.Text(Txt::trend_last1hcaption)));
  ui->BT_TrendLast8H->setText(Q(texts.Text(Txt::trend_last8hcaption)));
  ui->BT_TrendAll->setText(Q(texts.Text(Txt::trend_allcaption)));
  ui->BT_TrendRecord->setText(
      Q(texts.Text(trend.Recording() ? Txt::trend_stoprecordcaption : Txt::trend_recordcaption)));
  recordingShown = !trend.Recording();  // the status line is written afresh
  ShowRecordingState();
  Plot().update();
}

void TrendView::ShowLast(double seconds) { Plot().ShowLast(seconds); }

// The chart is not drawn while minimised: restored, it is drawn afresh.
void TrendView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && !isMinimized()) Plot().update();
}

void TrendView::BT_TrendPauseClick() { Plot().SetFollowing(!Plot().Following()); }

void TrendView::BT_TrendRecordClick() {
  if (trend.Recording()) {
    trend.StopRecording();
    ApplyLanguage();
    return;
  }
  FileDialogSettings settings;
  settings.Title = texts.Text(Txt::trend_recordcaption);
  settings.FilterName = texts.Text(Txt::trend_csvfiltercaption);
  settings.FilterPattern = "*.csv";
  settings.DefaultExtension = "csv";
  settings.FileNameText = DefaultRecordingPath(state.DataFolder, std::time(nullptr));
  settings.InitialFolder = state.DataFolder;
  const std::optional<std::string> path = dialogs().AskSaveFileName(settings);
  if (!path) return;
  std::error_code ec;
  if (std::filesystem::exists(*path, ec) && !op.AskYesCancel(op.Text(Txt::dialog_fileexistsstr))) return;
  // Cleared before the start, so that an error reported while starting is not wiped.
  lastNotice.clear();
  trend.StartRecording(*path);
  ApplyLanguage();
}

void TrendView::CycleDone() {
  Plot().CycleAdded();
  ShowRecordingState();
}

void TrendView::ShowRecordingState() {
  const bool recording = trend.Recording();
  // Leaves early when idle stays idle or the row count is unchanged. Going from 41 to 42 rows
  // rewrites only the text; button and colour wait for a change of state.
  if (recording == recordingShown && (!recording || trend.Csv().Rows() == rowsShown)) return;
  if (recording != recordingShown) {
    ui->BT_TrendRecord->setText(
        Q(texts.Text(recording ? Txt::trend_stoprecordcaption : Txt::trend_recordcaption)));
    QPalette p = ui->L_TrendRecording->palette();
    p.setColor(QPalette::WindowText, recording || lastNotice.isEmpty() ? QColor(Qt::black) : QColor(200, 0, 0));
    ui->L_TrendRecording->setPalette(p);
  }
  recordingShown = recording;
  rowsShown = recording ? trend.Csv().Rows() : 0;
  // The path is decoded as local 8-bit text, whereas Q takes the catalogue texts as UTF-8.
  if (recording)
    ui->L_TrendRecording->setText(Q(texts.Text(Txt::trend_recordingcaption)) + QString::fromLocal8Bit(trend.Csv().Path()) +
                                  QStringLiteral("  (%1)").arg(rowsShown));
  else
    ui->L_TrendRecording->setText(lastNotice);
}

// The scan must not wait for anyone: the box is shown without a modal loop.
void TrendView::RecordingStopped(const std::string& text) {
  lastNotice = Q(text);
  recordingShown = true;  // forces the status line and the button to be written again
  ShowRecordingState();
  // Closing the earlier box keeps repeated errors from piling up windows. The QPointer becomes
  // null once WA_DeleteOnClose has deleted a box, so one dismissed long ago is not touched.
  if (noticeBox) noticeBox->close();
  auto* box = new QMessageBox(QMessageBox::Critical, Q(texts.Text(Txt::dialog_errorheader)), lastNotice,
                              QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  noticeBox = box;
  box->show();
}

}  // namespace qel
