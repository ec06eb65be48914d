// The about window (filled and shown by the Help menu) and the program's own
// identity: name, version and the maker's web address used in the title.
#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Ui {
class THelpForm;
}

namespace qel {

inline constexpr uint32_t kProgramVersion = 0x00010202;  // V1.2 Rev : B
inline constexpr std::string_view kProgramName = "KORVEXVantoro";
inline constexpr std::string_view kMakerWebSite = "www.vantoro.example";
inline constexpr std::string_view kMakerEmail = "support@vantoro.example";

// The main window's caption: program name, version and web site, then the
// open file's name without its folder when there is one.
std::string TitleText(std::string_view currentFileName);

class THelpForm : public QDialog {
  Q_OBJECT

 public:
  explicit THelpForm(QWidget* parent = nullptr);
  ~THelpForm() override;

 private:
  void BT_HelpOKClick();

  std::unique_ptr<Ui::THelpForm> ui;
};

}  // namespace qel
