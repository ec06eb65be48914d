/*
 * Supplies the program's identity (window title, release date, web address, pictures and icon) as
 * free functions, and runs the about box that shows much of it. OpenHelpAsModal fills the labels
 * and then blocks until the box is closed. FillHelp reads the captions, the language flag and the
 * data folder afresh on each call, so a change of language shows at the next opening. One label
 * acts as a link: the event filter installed in the constructor turns its mouse events into a
 * hover style and a click. The shared state and the texts are held by reference and must outlive
 * the form.
 */
#include "HelpFormUnit.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QMouseEvent>
#include <QPalette>
#include <QUrl>

#include "QELLanguages.h"
#include "QEL_Declarations.h"
#include "ui_HelpFormUnit.h"

namespace qel {

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }
// The length is passed along because a string_view need not end in a zero byte.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::vector<QPixmap> ImageList(const char* resource, int width, int height) {
  QPixmap picture(QString::fromLatin1(resource));
  if (picture.isNull()) {  // never without the built-in artwork; keeps the designed size
    picture = QPixmap(width, height);
    picture.fill(Qt::transparent);
  }
  // All three entries are the same picture, so indexes 0 to 2 look alike.
  return std::vector<QPixmap>(3, picture);
}

template <typename T>
const T* Picture(const std::vector<T>& list, int index) {
  return index >= 0 && index < static_cast<int>(list.size()) ? &list[index] : nullptr;
}

constexpr QRgb kLinkBlue = qRgb(0, 0, 255);
}  // namespace

std::string TitleText(std::string_view currentFileName) {
  std::string title = " " + std::string(kProgramName) + " " + FormatVersionText(kProgramVersion) + "   |   " +
                      std::string(kMakerWebSite);
  if (!currentFileName.empty()) {
    // The last slash, backslash or colon ends the folder part: in "C:\data\a.txt" that is index 7,
    // and the name starts at 8. A name with none of them is used whole.
    const size_t cut = currentFileName.find_last_of("/\\:");
    title += "   |   " + std::string(cut == std::string_view::npos ? currentFileName : currentFileName.substr(cut + 1));
  }
  return title;
}

std::string_view ReleaseDateText(int languageFlag) { return languageFlag == 0 ? "Haziran 2026" : "June 2026"; }

// The constant holds the bare host name, which the about box shows as it is; without a scheme QUrl
// would take it for a relative path.
QString MakerWebSiteUrl() { return QStringLiteral("https://") + Q(kMakerWebSite); }

std::vector<QPixmap> HelpImageListCompany() { return ImageList(":/art/logo.png", 133, 40); }
std::vector<QPixmap> CompanyIconImageList() { return ImageList(":/art/icon-48.png", 48, 48); }
std::vector<QPixmap> SplashCompanyImageList() { return ImageList(":/art/splash.png", 650, 200); }

QIcon ProgramIcon() {
  QIcon icon;
  for (const char* size : {"16", "32", "48", "256"})
    icon.addFile(QStringLiteral(":/art/icon-%1.png").arg(QLatin1String(size)));
  return icon;
}

THelpForm::THelpForm(const SharedState& state, const QELLanguages& texts, QWidget* parent)
    : QDialog(parent), state(state), texts(texts), ui(std::make_unique<Ui::THelpForm>()) {
  ui->setupUi(this);
  // The size set up by setupUi becomes the fixed one, so this has to follow it.
  setFixedSize(size());
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  connect(ui->BT_HelpOK, &QPushButton::clicked, this, &THelpForm::BT_HelpOKClick);
  // A QLabel has no clicked signal, so its mouse events are caught through eventFilter.
  ui->HelpLabel11->installEventFilter(this);
}

// Defined here, where the Ui class is complete; the header only declares it, and unique_ptr needs
// the full type to delete it.
THelpForm::~THelpForm() = default;

void THelpForm::FillHelp(int imageNumber) {
  if (const QPixmap* p = Picture(HelpImageListCompany(), imageNumber - 1)) ui->HelpImageCompany->setPixmap(*p);
  if (const QPixmap* p = Picture(CompanyIconImageList(), imageNumber - 1)) ui->dotQELImage->setPixmap(*p);
  ui->BT_HelpOK->setText(Q(texts.Text(Txt::bt_helpokcaption)));
  setWindowTitle(Q(texts.Text(Txt::mi_aboutlicensecaption)));
  ui->HelpLabel1->setText(Q(kProgramName));
  ui->HelpLabel2->setText(Q(FormatVersionText(kProgramVersion) + ", " +
                            std::string(ReleaseDateText(state.Record.Language))));
  // Where settings, port map and recordings go: beside the program or, once
  // installed, in the user's data directory.
  // A path longer than the line loses its middle, not its end: the caption
  // and the folder's own name stay in view, the tooltip holds it whole.
  const QString caption = Q(texts.Text(Txt::datafoldercaption));
  const QFontMetrics metrics(ui->HelpLabel3->font());
  // The caption is never shortened: with 300 pixels of contents and an 80 pixel caption, the path
  // gets 220.
  const int room = ui->HelpLabel3->contentsRect().width() - metrics.horizontalAdvance(caption);
  ui->HelpLabel3->setText(caption + metrics.elidedText(Q(state.DataFolder), Qt::ElideMiddle, room));
  ui->HelpLabel3->setToolTip(Q(state.DataFolder));
  ui->HelpLabel11->setText(Q(kMakerWebSite));
  ui->HelpLabel12->setText(Q(kMakerEmail));
  ui->HelpLabel4->setText(Q(texts.Text(Txt::licensecaption)));
  // The label numbers don't follow the order of the lines: label 10 takes the first, 5 to 8 the
  // rest.
  const std::pair<QLabel*, Txt> licenseLines[] = {{ui->HelpLabel10, Txt::l1_caption},
                                                  {ui->HelpLabel5, Txt::l2_caption},
                                                  {ui->HelpLabel6, Txt::l3_caption},
                                                  {ui->HelpLabel7, Txt::l4_caption},
                                                  {ui->HelpLabel8, Txt::l5_caption}};
  for (const auto& [label, text] : licenseLines) label->setText(Q(texts.Text(text)));
  ui->HelpLabel9->setText(QStringLiteral("\u00a9 2026 ") + Q(kProgramName));
  // Comes after the link's text is set, since it sizes the label to that text; it also clears a
  // bold left from an earlier showing.
  SetLinkFont(false);
}

void THelpForm::OpenHelpAsModal(int imageNumber) {
  FillHelp(imageNumber);
  exec();
}

// The link label: blue and underlined, bold while the mouse is over it.
void THelpForm::SetLinkFont(bool bold) {
  QFont font = ui->HelpLabel11->font();
  font.setUnderline(true);
  font.setBold(bold);
  // Set before the label is measured below, as bold text needs more width.
  ui->HelpLabel11->setFont(font);
  QPalette p = ui->HelpLabel11->palette();
  p.setColor(QPalette::WindowText, QColor(kLinkBlue));
  ui->HelpLabel11->setPalette(p);
  // The label is as wide as its text, so the hand cursor and the click
  // cover the address and nothing else.
  ui->HelpLabel11->resize(ui->HelpLabel11->sizeHint().width(), ui->HelpLabel11->height());
}

bool THelpForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->HelpLabel11) {
    switch (event->type()) {
      case QEvent::Enter: HelpLabel11MouseEnter(); break;
      case QEvent::Leave: HelpLabel11MouseLeave(); break;
      case QEvent::MouseButtonRelease:
        // Only the left button opens the site, but the release of any button is consumed here.
        // Enter and Leave still go on to the base class.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) HelpLabel11Click();
        return true;
      default: break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void THelpForm::BT_HelpOKClick() { close(); }
void THelpForm::HelpLabel11Click() { QDesktopServices::openUrl(QUrl(MakerWebSiteUrl())); }
void THelpForm::HelpLabel11MouseEnter() { SetLinkFont(true); }
void THelpForm::HelpLabel11MouseLeave() { SetLinkFont(false); }

}  // namespace qel
