// The about window (filled and shown by the Help menu) and the program's own
// identity: name, version, release date and the maker's web site and e-mail,
// kept here once for the title, the about box, the splash and the update check.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ProgramVersion.h"

namespace Ui {
class THelpForm;
}

namespace qel {

class QELLanguages;
struct SharedState;

inline constexpr std::string_view kProgramName = "KORVEXVantoro";
inline constexpr std::string_view kMakerWebSite = "vantoro.example";
inline constexpr std::string_view kMakerEmail = "support@vantoro.example";

// The main window's caption: program name, version and web site, then the
// open file's name without its folder when there is one.
std::string TitleText(std::string_view currentFileName);

// The release date in the language of the flag: "Haziran 2026" for 0,
// "June 2026" otherwise.
std::string_view ReleaseDateText(int languageFlag);

// The web site as an address the desktop can open.
QString MakerWebSiteUrl();

// The pictures of the program, rendered from the SVG sources in assets/.
// An image list holds three pictures; the windows show picture 2 (counted
// from 0), as designed.
std::vector<QPixmap> HelpImageListCompany();   // 133 x 40, the logo
std::vector<QPixmap> CompanyIconImageList();   // 48 x 48, the program icon
std::vector<QPixmap> SplashCompanyImageList(); // 650 x 200, the splash picture
// The program icon in the sizes the desktop asks for.
QIcon ProgramIcon();

class THelpForm : public QDialog {
  Q_OBJECT

 public:
  THelpForm(const SharedState& state, const QELLanguages& texts, QWidget* parent = nullptr);
  ~THelpForm() override;

  // Fills the box for the current language and shows it modally.
  void OpenHelpAsModal(int imageNumber);
  // The filling alone (OpenHelpAsModal's steps before the show).
  void FillHelp(int imageNumber);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BT_HelpOKClick();
  void HelpLabel11Click();
  void HelpLabel11MouseEnter();
  void HelpLabel11MouseLeave();
  void SetLinkFont(bool bold);

  const SharedState& state;
  const QELLanguages& texts;
  std::unique_ptr<Ui::THelpForm> ui;
};

}  // namespace qel
