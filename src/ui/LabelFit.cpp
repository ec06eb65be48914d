#include "LabelFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>

namespace qel {

namespace {

constexpr int kGap = 4;         // kept free between a grown control and its neighbour
constexpr int kPageMargin = 2;  // and between it and its page's edge

// What a control was designed as, recorded when it is first fitted. Kept
// here rather than in dynamic properties: a property is found by name through
// every property of the control's classes, and a scan sets its labels' texts
// several times a second.
struct Design {
  QRect Geometry;
  bool Wrap = false;
  bool AutoSize = false;  // the label is designed to fit its text
};

std::unordered_map<const QObject*, Design>& Designs() {
  static std::unordered_map<const QObject*, Design> designs;
  return designs;
}

const Design* FindDesign(const QWidget* control) {
  const auto found = Designs().find(control);
  return found == Designs().end() ? nullptr : &found->second;
}

const Design& DesignOf(QWidget* control) {
  if (const Design* known = FindDesign(control)) return *known;
  Design design;
  design.Geometry = control->geometry();
  if (const auto* label = qobject_cast<const QLabel*>(control)) design.Wrap = label->wordWrap();
  design.AutoSize = control->property("autoSize").toBool();
  QObject::connect(control, &QObject::destroyed, [](QObject* gone) { Designs().erase(gone); });
  return Designs().emplace(control, design).first->second;
}

// How a control lays out its caption: its text, the flags of the layout and
// the room a control of a given size leaves the text.
struct CaptionLayout {
  QString Text;
  int Flags = 0;
  std::function<QRect(QSize)> Room;
};

// A push button keeps around its caption the margins its style gives a
// button (what the style adds to the text for the button's natural size):
// a caption that merely stays inside the frame touches it and reads as cut.
std::function<QRect(QSize)> PushButtonRoom(const QAbstractButton* button) {
  QStyleOptionButton option;
  option.initFrom(button);
  // Measured without a text: with one the style also asks for its smallest
  // button width, which is no margin.
  const QSize around = button->style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(0, 0), button);
  const QMargins margins(around.width() / 2, around.height() / 2, around.width() - around.width() / 2,
                         around.height() - around.height() / 2);
  return [margins](QSize size) { return QRect(QPoint(), size).marginsRemoved(margins); };
}

std::optional<CaptionLayout> LayoutOf(const QWidget* w) {
  if (const auto* label = qobject_cast<const QLabel*>(w)) {
    // The frame and margins take the same room whatever the label's size.
    const QRect contents = label->contentsRect();
    const int m = std::max(label->margin(), 0);
    const QMargins around(contents.left() + m, contents.top() + m, label->width() - contents.right() - 1 + m,
                          label->height() - contents.bottom() - 1 + m);
    return CaptionLayout{label->text(), int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0),
                         [around](QSize size) { return QRect(QPoint(), size).marginsRemoved(around); }};
  }
  const auto* button = qobject_cast<const QAbstractButton*>(w);
  if (!button) return std::nullopt;
  QStyle::SubElement contents = QStyle::SE_PushButtonContents;
  int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
  if (qobject_cast<const QRadioButton*>(button) || qobject_cast<const QCheckBox*>(button)) {
    contents = qobject_cast<const QRadioButton*>(button) ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents;
    flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
  }
  if (qobject_cast<const QPushButton*>(button)) return CaptionLayout{button->text(), flags, PushButtonRoom(button)};
  return CaptionLayout{button->text(), flags, [button, contents](QSize size) {
                         QStyleOptionButton option;
                         option.initFrom(button);
                         option.text = button->text();
                         option.rect = QRect(QPoint(), size);
                         return button->style()->subElementRect(contents, &option, button);
                       }};
}

bool Fits(const QWidget* w, const CaptionLayout& layout, QSize size) {
  const QRect room = layout.Room(size);
  return room.isValid() && room.contains(w->fontMetrics().boundingRect(room, layout.Flags, layout.Text));
}

// The smallest length in [from, to] for which fits(length) holds, or nothing;
// fits grows no less true as the length grows.
template <typename F>
std::optional<int> Smallest(int from, int to, F fits) {
  if (from > to || !fits(to)) return std::nullopt;
  while (from < to) {
    const int mid = from + (to - from) / 2;
    if (fits(mid)) to = mid;
    else from = mid + 1;
  }
  return to;
}

// The other shown controls of the control's page.
QList<const QWidget*> Neighbours(const QWidget* w) {
  QList<const QWidget*> list;
  if (!w->parentWidget()) return list;
  for (const QObject* o : w->parentWidget()->children())
    if (const auto* s = qobject_cast<const QWidget*>(o); s && s != w && !s->isHidden() && !s->isWindow()) list << s;
  return list;
}

// How far a rectangle can grow along one axis before it meets the page's
// edge or a neighbour that shares its extent on the other axis: the lowest
// first and one past the highest last coordinate it may take.
std::pair<int, int> FreeSpan(const QWidget* w, const QRect& r, Qt::Orientation along) {
  const bool h = along == Qt::Horizontal;
  const QWidget* page = w->parentWidget();
  int low = kPageMargin;
  int high = (page ? (h ? page->width() : page->height()) : (h ? r.right() : r.bottom()) + 1) - kPageMargin;
  const int first = h ? r.left() : r.top(), last = h ? r.right() : r.bottom();
  for (const QWidget* s : Neighbours(w)) {
    const QRect g = s->geometry();
    const bool shares = h ? (g.top() <= r.bottom() && g.bottom() >= r.top()) : (g.left() <= r.right() && g.right() >= r.left());
    if (!shares) continue;
    const int sFirst = h ? g.left() : g.top(), sLast = h ? g.right() : g.bottom();
    if (sLast < first) low = std::max(low, sLast + 1 + kGap);
    if (sFirst > last) high = std::min(high, sFirst - kGap);
  }
  return {std::min(low, first), std::max(high, last + 1)};
}

// Grows [first, first + length) to `wanted` inside [low, high): towards the
// preferred side first, evenly for the centre, the rest from the other side.
std::pair<int, int> Grow(int first, int length, int wanted, std::pair<int, int> span, Qt::Alignment toward) {
  const int extra = std::max(wanted - length, 0);
  const int roomBefore = first - span.first, roomAfter = span.second - (first + length);
  int before = 0;
  if (toward & (Qt::AlignLeft | Qt::AlignTop)) before = std::max(extra - roomAfter, 0);
  else if (toward & (Qt::AlignRight | Qt::AlignBottom)) before = extra;
  else before = std::max(extra / 2, extra - roomAfter);
  before = std::min(before, roomBefore);
  const int after = std::min(extra - before, roomAfter);
  return {first - before, length + before + after};
}

// The rectangle that shows the whole caption, found from the designed one.
QRect Fitted(QWidget* w, const CaptionLayout& layout, const QRect& designed, Qt::Alignment align) {
  if (Fits(w, layout, designed.size())) return designed;
  // Sideways: only as wide as the text needs at the designed height.
  const auto across = FreeSpan(w, designed, Qt::Horizontal);
  const int widest = across.second - across.first;
  auto fitsWidth = [&](int width) { return Fits(w, layout, QSize(width, designed.height())); };
  if (const auto width = Smallest(designed.width(), widest, fitsWidth)) {
    const auto [left, length] = Grow(designed.left(), designed.width(), *width, across, align & Qt::AlignHorizontal_Mask);
    return QRect(left, designed.top(), length, designed.height());
  }
  // Then onto further lines, as wide as it may be.
  const auto [left, length] = Grow(designed.left(), designed.width(), widest, across, align & Qt::AlignHorizontal_Mask);
  QRect wide(left, designed.top(), length, designed.height());
  const auto down = FreeSpan(w, wide, Qt::Vertical);
  auto fitsHeight = [&](int height) { return Fits(w, layout, QSize(wide.width(), height)); };
  const int tallest = down.second - down.first;
  const int height = Smallest(designed.height(), tallest, fitsHeight).value_or(tallest);
  const auto [top, tall] = Grow(designed.top(), designed.height(), height, down, align & Qt::AlignVertical_Mask);
  return QRect(wide.left(), top, wide.width(), tall);
}

}  // namespace

void FitCaption(QWidget* control) {
  if (!control) return;
  auto* label = qobject_cast<QLabel*>(control);
  const Design& design = DesignOf(control);
  const QRect designed = design.Geometry;
  std::optional<CaptionLayout> layout = LayoutOf(control);
  if (!layout) return;
  Qt::Alignment align = Qt::AlignCenter;
  // The label's wrapping is worked out first and set only when it changes:
  // setting it repaints the label even when it stays the same.
  bool wrap = false;
  const auto wrapping = [&layout](bool on) {
    layout->Flags = on ? layout->Flags | Qt::TextWordWrap : layout->Flags & ~Qt::TextWordWrap;
  };
  if (label) {
    wrap = design.Wrap;
    wrapping(wrap);
    align = label->alignment();
  } else if (qobject_cast<QRadioButton*>(control) || qobject_cast<QCheckBox*>(control)) {
    align = Qt::AlignLeft | Qt::AlignVCenter;
  }
  // Most texts fit the designed rectangle: one measurement settles it.
  QRect place = designed;
  if (!Fits(control, *layout, designed.size())) {
    place = Fitted(control, *layout, designed, align);
    // A label that cannot hold its text on one line takes a second one.
    if (label && !wrap && !Fits(control, *layout, place.size())) {
      wrap = true;
      wrapping(wrap);
      place = Fitted(control, *layout, designed, align);
    }
  }
  if (label && label->wordWrap() != wrap) label->setWordWrap(wrap);
  if (place != control->geometry()) control->setGeometry(place);
}

void SetLabelText(QLabel* label, const QString& text) {
  if (!label) return;
  // The same text again (a scan shows most values unchanged for hours) leaves
  // the label as it is: nothing to fit, nothing to repaint.
  const Design* known = FindDesign(label);
  if (known && label->text() == text) return;
  const bool autoSize = (known ? *known : DesignOf(label)).AutoSize;
  label->setText(text);
  if (!autoSize) {
    FitCaption(label);
    return;
  }
  // Designed to fit its text: as wide as the text, on its aligned side.
  const QRect old = label->geometry();
  const int width = label->sizeHint().width();
  const Qt::Alignment align = label->alignment();
  int left = old.left();
  if (align & Qt::AlignRight)
    left = old.right() + 1 - width;
  else if (align & Qt::AlignHCenter)
    left = old.left() + (old.width() - width) / 2;
  label->setGeometry(left, old.top(), width, old.height());
}

}  // namespace qel
