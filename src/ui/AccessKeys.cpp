/*
 * Gives menu entries access keys by stripping old marks from a caption, ranking its characters and
 * marking the first one still free. Both public overloads hand their actions to Assign, which
 * comes back through AssignAccessKeys for each submenu. Keys are unique within one menu level
 * only, since every call starts its own set.
 */
#include "AccessKeys.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

namespace qel {

namespace {

// Positions in the caption (before any tab) in the order they are offered as keys.
QList<int> Candidates(const QString& caption) {
  const int end = caption.contains(QLatin1Char('\t')) ? caption.indexOf(QLatin1Char('\t')) : caption.size();
  QList<int> first, rest;
  for (int i = 0; i < end; ++i) {
    if (!caption[i].isLetterOrNumber()) continue;
    if (caption[i].isLetter() && (i == 0 || !caption[i - 1].isLetterOrNumber())) first << i;
  }
  // "Save As" yields S and A as word starts, then s, e, v, a from the end backwards.
  for (int i = end - 1; i >= 0; --i)
    if (caption[i].isLetterOrNumber() && !first.contains(i)) rest << i;
  return first + rest;
}

void Assign(const QList<QAction*>& actions) {
  QSet<QString> taken;
  for (QAction* action : actions) {
    if (action->isSeparator() || !action->isVisible()) continue;
    const QString caption = WithoutAccessKey(action->text());
    QString marked = caption;
    marked.replace(QLatin1Char('&'), QStringLiteral("&&"));
    for (const int at : Candidates(caption)) {
      const QString key = caption.mid(at, 1).toLower();
      if (taken.contains(key)) continue;
      taken.insert(key);
      // Where `at` lands once the caption's own ampersands are doubled.
      const int doubled = at + static_cast<int>(caption.left(at).count(QLatin1Char('&')));
      // With A taken, "A&B" has its B at 2, which doubling moves to 3, giving "A&&&B". If no
      // candidate is free, the caption stays unmarked.
      marked.insert(doubled, QLatin1Char('&'));
      break;
    }
    if (marked != action->text()) action->setText(marked);
    if (QMenu* sub = action->menu()) AssignAccessKeys(sub);
  }
}

}  // namespace

QString WithoutAccessKey(const QString& caption) {
  QString plain;
  plain.reserve(caption.size());
  for (int i = 0; i < caption.size(); ++i) {
    if (caption[i] == QLatin1Char('&')) {
      // Skipping the second ampersand keeps one of the pair; a single one, even at the end, is
      // dropped.
      if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) plain += caption[++i];
      continue;
    }
    plain += caption[i];
  }
  return plain;
}

void AssignAccessKeys(QMenu* menu) {
  if (menu) Assign(menu->actions());
}

void AssignAccessKeys(QMenuBar* bar) {
  if (bar) Assign(bar->actions());
}

}  // namespace qel
