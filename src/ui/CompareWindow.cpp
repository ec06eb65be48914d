#include "CompareWindow.h"

#include <QClipboard>
#include <algorithm>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>

#include "ui_CompareWindow.h"

namespace qel {

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

CompareWindow::CompareWindow(const QELLanguages& texts, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TCompareForm>()), texts(texts) {
  ui->setupUi(this);
  // While the list is up the editor stays as listed: the main window waits.
  setWindowModality(Qt::ApplicationModal);
  connect(ui->BT_CompareCopy, &QPushButton::clicked, this, &CompareWindow::BT_CompareCopyClick);
  connect(ui->BT_CompareDownload, &QPushButton::clicked, this, &CompareWindow::BT_CompareDownloadClick);
  connect(ui->BT_CompareTake, &QPushButton::clicked, this, &CompareWindow::BT_CompareTakeClick);
  connect(ui->BT_CompareClose, &QPushButton::clicked, this, &QDialog::close);
  // Tab moves on to the buttons; the arrows move within the list.
  ui->TW_CompareDifferences->setTabKeyNavigation(false);
}

CompareWindow::~CompareWindow() = default;

void CompareWindow::ApplyLanguage() {
  setWindowTitle(Q(texts.Text(Txt::compare_windowcaption)));
  const Txt headings[] = {Txt::compare_pagecaption,   Txt::compare_groupcaption,  Txt::compare_parametercaption,
                          Txt::compare_unitcaption,   Txt::compare_editorcaption, Txt::compare_modulecaption};
  QStringList labels;
  for (const Txt heading : headings) labels << Q(texts.Text(heading));
  ui->TW_CompareDifferences->setHorizontalHeaderLabels(labels);
  ui->BT_CompareCopy->setText(Q(texts.Text(Txt::compare_copycaption)));
  ui->BT_CompareDownload->setText(Q(texts.Text(Txt::downloadtodevicecaption)));
  ui->BT_CompareTake->setText(Q(texts.Text(Txt::compare_takecaption)));
  ui->BT_CompareClose->setText(Q(texts.Text(Txt::compare_closecaption)));
}

void CompareWindow::ShowRows(const std::vector<CompareRow>& rows) {
  ApplyLanguage();
  shown = rows;
  QTableWidget* table = ui->TW_CompareDifferences;
  // A new comparison: nothing of the last one's choice stays chosen.
  table->clearSelection();
  table->setCurrentIndex(QModelIndex());
  table->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const CompareRow& row = rows[static_cast<size_t>(r)];
    const std::string* cells[] = {&row.Page, &row.Group, &row.Caption, &row.Unit, &row.EditorValue, &row.ModuleValue};
    for (int c = 0; c < 6; ++c) table->setItem(r, c, new QTableWidgetItem(Q(*cells[c])));
  }
  table->resizeColumnsToContents();
  // The caption takes the room left; the two values stand side by side in
  // columns of one width.
  table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  const int valueWidth = std::max({table->columnWidth(4), table->columnWidth(5), 120});
  table->setColumnWidth(4, valueWidth);
  table->setColumnWidth(5, valueWidth);
  ui->L_CompareCount->setText(rows.empty() ? Q(texts.Text(Txt::compare_nodifferencescaption))
                                           : Q(texts.Text(Txt::compare_countcaption)) + QString::number(rows.size()));
  // With nothing to bring into step, neither action is offered.
  ui->BT_CompareDownload->setEnabled(!rows.empty());
  ui->BT_CompareTake->setEnabled(!rows.empty());
  ui->BT_CompareCopy->setEnabled(!rows.empty());
}

void CompareWindow::BT_CompareCopyClick() {
  QGuiApplication::clipboard()->setText(Q(CompareRowsText(shown, texts)));
}

void CompareWindow::BT_CompareDownloadClick() {
  close();
  if (OnDownload) OnDownload();
}

void CompareWindow::BT_CompareTakeClick() {
  close();
  if (OnTake) OnTake();
}

}  // namespace qel
