// The splash window shown while the program starts.
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TStartSplashForm;
}

namespace qel {

class TStartSplashForm : public QWidget {
  Q_OBJECT

 public:
  explicit TStartSplashForm(QWidget* parent = nullptr);
  ~TStartSplashForm() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();

  std::unique_ptr<Ui::TStartSplashForm> ui;
};

}  // namespace qel
