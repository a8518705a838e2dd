#include "client/panel/window/CGfxOutBarCtrl.h"

#include "client/common/Gbk.h"
#include "client/panel/OutBarModel.h"
#include "client/panel/window/CBarLabelEdit.h"
#include "client/panel/window/ThemeIcons.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QUrl>
#include <qdrawutil.h>

namespace {

QRect ToQRect(const OutBarLayout::Rect& r)
{
    return QRect(r.x, r.y, r.w, r.h);
}

} // namespace

CGfxOutBarCtrl::CGfxOutBarCtrl(OutBarModel& bar, const ThemeIcons& images, QWidget* parent)
    : QWidget(parent), m_bar(bar), m_images(images)
{
    setObjectName(QStringLiteral("bar%1").arg(kId));
    setAcceptDrops(true);
    setMouseTracking(true); // moves reach the bar with or without a button held
    setFocusPolicy(Qt::ClickFocus);
    m_scrollTimer.setInterval(kScrollRepeatMs);
    connect(&m_scrollTimer, &QTimer::timeout, this, [this] { OnScrollTick(); });
    m_slideTimer.setInterval(kSlideStepMs);
    connect(&m_slideTimer, &QTimer::timeout, this, [this] { OnSlideTick(); });
}

OutBarLayout CGfxOutBarCtrl::Layout() const
{
    return OutBarLayout({width(), height(), m_bar.FolderCount(), m_bar.SelectedFolder(),
                         m_bar.ItemCount(), m_bar.FirstItem(), m_bar.SmallIconView()});
}

BarHit CGfxOutBarCtrl::HitTest(const QPoint& point) const
{
    if (m_slide.active)
        return {};
    return Layout().HitTest(point.x(), point.y());
}

void CGfxOutBarCtrl::SelectFolder(int index)
{
    const int from = m_bar.SelectedFolder();
    if (index == from || index < 0 || index >= m_bar.FolderCount())
        return;
    const int distance = Layout().ItemArea().h;
    m_bar.SelectFolder(index);
    if (m_bar.HasFlag(OutBarModel::kAnimate) && distance > 0) {
        m_slide = {true, from, distance, 0};
        m_slideTimer.start();
    }
    update();
}

void CGfxOutBarCtrl::OnSlideTick()
{
    // One button height per step.
    m_slide.done += OutBarLayout::kFolderHeight;
    if (m_slide.done >= m_slide.distance) {
        m_slide.active = false;
        m_slideTimer.stop();
    }
    update();
}

QRect CGfxOutBarCtrl::FolderButtonRect(const OutBarLayout& layout, int folder) const
{
    QRect r = ToQRect(layout.FolderButton(folder));
    if (!m_slide.active)
        return r;
    // Buttons between the old and the new folder travel across the item
    // area; the others stay where they are.
    const int to = m_bar.SelectedFolder();
    const int left = m_slide.distance - m_slide.done;
    if (to > m_slide.from && folder > m_slide.from && folder <= to)
        r.translate(0, left);
    else if (to < m_slide.from && folder > to && folder <= m_slide.from)
        r.translate(0, -left);
    return r;
}

bool CGfxOutBarCtrl::Pressed(const BarHit& hit) const
{
    return m_track != Track::None && m_pressedLook && m_pressed == hit;
}

void CGfxOutBarCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const OutBarLayout layout = Layout();
    if (!m_slide.active) {
        PaintItems(p, layout);
        PaintArrows(p, layout);
        PaintDropMark(p, layout);
    }
    PaintFolders(p, layout);
}

void CGfxOutBarCtrl::PaintFolders(QPainter& p, const OutBarLayout& layout)
{
    for (int f = 0; f < m_bar.FolderCount(); ++f) {
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = FolderButtonRect(layout, f);
        option.text = FromGbk(m_bar.Folder(f).label);
        option.state |=
            Pressed({BarHit::kFolderButton, f}) ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawControl(QStyle::CE_PushButton, &option, &p, this);
    }
}

void CGfxOutBarCtrl::PaintItems(QPainter& p, const OutBarLayout& layout)
{
    const QRect area = ToQRect(layout.ItemArea());
    p.save();
    p.setClipRect(area);
    const bool small = m_bar.SmallIconView();
    const bool highlight = m_bar.HasFlag(OutBarModel::kHighlightPressed);
    for (int i = m_bar.FirstItem(); i < m_bar.ItemCount(); ++i) {
        const QRect row = ToQRect(layout.ItemRow(i));
        if (row.top() >= area.bottom())
            break;
        const CBarItem& item = m_bar.Item(i);
        const QRect icon = ToQRect(layout.ItemIcon(i));
        const QPixmap& pixmap = small ? m_images.Small(item.image) : m_images.Large(item.image);
        if (highlight && Pressed({BarHit::kItem, i}))
            qDrawShadePanel(&p, icon.adjusted(-3, -3, 3, 3), palette(), true, 1);
        p.drawPixmap(icon.topLeft(), pixmap);
        const QRect label = ToQRect(layout.ItemLabel(i));
        const QString text =
            p.fontMetrics().elidedText(FromGbk(item.label), Qt::ElideRight, label.width());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(label, (small ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter, text);
    }
    p.restore();
}

void CGfxOutBarCtrl::PaintArrows(QPainter& p, const OutBarLayout& layout)
{
    auto arrow = [&](const OutBarLayout::Rect& r, BarHit::Kind kind, QStyle::PrimitiveElement e) {
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = ToQRect(r);
        option.state |= Pressed({kind, -1}) ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawControl(QStyle::CE_PushButtonBevel, &option, &p, this);
        option.rect = option.rect.adjusted(3, 3, -3, -3);
        style()->drawPrimitive(e, &option, &p, this);
    };
    if (layout.UpArrowShown())
        arrow(layout.UpArrow(), BarHit::kUpArrow, QStyle::PE_IndicatorArrowUp);
    if (layout.DownArrowShown())
        arrow(layout.DownArrow(), BarHit::kDownArrow, QStyle::PE_IndicatorArrowDown);
}

void CGfxOutBarCtrl::PaintDropMark(QPainter& p, const OutBarLayout& layout)
{
    if (!m_dragging || m_dropIndex < 0)
        return;
    const int y = m_dropIndex < m_bar.ItemCount() ? layout.ItemRow(m_dropIndex).y
                                                  : layout.ItemRow(m_bar.ItemCount() - 1).Bottom();
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(6, y, width() - 6, y);
    p.drawLine(4, y - 4, 4, y + 4);
    p.drawLine(width() - 4, y - 4, width() - 4, y + 4);
}

void CGfxOutBarCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const BarHit hit = HitTest(event->position().toPoint());
    m_pressed = hit;
    m_pressedLook = true;
    m_dragging = false;
    m_dropIndex = -1;
    switch (hit.kind) {
    case BarHit::kFolderButton:
        m_track = Track::Folder;
        break;
    case BarHit::kItem:
        m_track = Track::Item;
        break;
    case BarHit::kUpArrow:
    case BarHit::kDownArrow:
        m_track = Track::Arrow;
        m_scrollTimer.start();
        break;
    case BarHit::kNothing:
        m_track = Track::None;
        break;
    }
    // Filters installed last see the keys first: Escape reaches the bar
    // while it tracks the mouse.
    if (m_track != Track::None)
        qApp->installEventFilter(this);
    update();
}

void CGfxOutBarCtrl::mouseMoveEvent(QMouseEvent* event)
{
    if (m_track == Track::None)
        return;
    const QPoint pos = event->position().toPoint();
    const bool over = HitTest(pos) == m_pressed;
    if (m_track == Track::Item && !m_dragging && !over && m_bar.HasFlag(OutBarModel::kDragItems)) {
        m_dragging = true;
        m_pressedLook = false;
    }
    if (m_dragging) {
        m_dropIndex = Layout().DropIndex(pos.x(), pos.y());
        setCursor(m_dropIndex < 0 ? Qt::ForbiddenCursor : Qt::DragMoveCursor);
        update();
        return;
    }
    if (over != m_pressedLook) {
        m_pressedLook = over;
        update();
    }
}

void CGfxOutBarCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_track == Track::None)
        return;
    const Track track = m_track;
    const BarHit pressed = m_pressed;
    const bool dragging = m_dragging;
    const int drop = m_dropIndex;
    const BarHit hit = HitTest(event->position().toPoint());
    EndTracking();
    switch (track) {
    case Track::Folder:
        if (hit.kind == BarHit::kFolderButton)
            SelectFolder(hit.index);
        break;
    case Track::Item:
        if (dragging && drop >= 0)
            m_bar.MoveItem(pressed.index, drop);
        else if (!dragging && hit == pressed)
            m_bar.ClickItem(pressed.index);
        break;
    case Track::Arrow:
        if (hit == pressed)
            Scroll(pressed.kind == BarHit::kUpArrow ? -1 : 1);
        break;
    case Track::None:
        break;
    }
    update();
}

void CGfxOutBarCtrl::EndTracking()
{
    m_track = Track::None;
    m_pressedLook = false;
    m_dragging = false;
    m_dropIndex = -1;
    m_scrollTimer.stop();
    qApp->removeEventFilter(this);
    unsetCursor();
    update();
}

void CGfxOutBarCtrl::Scroll(int step)
{
    const OutBarLayout layout = Layout();
    if ((step < 0 && !layout.UpArrowShown()) || (step > 0 && !layout.DownArrowShown()))
        return;
    m_bar.SetFirstItem(m_bar.FirstItem() + step);
    update();
}

void CGfxOutBarCtrl::OnScrollTick()
{
    if (m_track == Track::Arrow && m_pressedLook)
        Scroll(m_pressed.kind == BarHit::kUpArrow ? -1 : 1);
}

bool CGfxOutBarCtrl::eventFilter(QObject* watched, QEvent* event)
{
    // Escape ends a press, a drag or a held arrow without acting, even
    // where the window around swallows the key.
    if (m_track != Track::None && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        EndTracking();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CGfxOutBarCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    const BarHit hit = HitTest(event->pos());
    emit contextMenuRequested(hit, event->globalPos());
    update();
}

void CGfxOutBarCtrl::BeginLabelEdit(const BarHit& hit)
{
    const OutBarLayout layout = Layout();
    QRect place;
    QString text;
    CBarLabelEdit::Target target;
    if (hit.kind == BarHit::kFolderButton && hit.index >= 0 && hit.index < m_bar.FolderCount()) {
        place = ToQRect(layout.FolderButton(hit.index)).adjusted(2, 2, -2, -2);
        text = FromGbk(m_bar.Folder(hit.index).label);
        target = CBarLabelEdit::kFolder;
    } else if (hit.kind == BarHit::kItem && hit.index >= 0 && hit.index < m_bar.ItemCount()) {
        place = ToQRect(layout.ItemLabel(hit.index));
        place.setHeight(std::max(place.height(), fontMetrics().height() + 6));
        text = FromGbk(m_bar.Item(hit.index).label);
        target = CBarLabelEdit::kItem;
    } else {
        return;
    }
    if (m_edit != nullptr)
        m_edit->clearFocus();
    m_edit = new CBarLabelEdit(target, hit.index, text, place, width(), this);
    connect(m_edit, &CBarLabelEdit::finished, this,
            [this](CBarLabelEdit* edit, const QString& t) { OnLabelEditFinished(edit, t); });
    m_edit->show();
    m_edit->setFocus(Qt::OtherFocusReason);
}

void CGfxOutBarCtrl::OnLabelEditFinished(CBarLabelEdit* edit, const QString& text)
{
    if (edit == m_edit)
        m_edit = nullptr;
    const std::string label = ToGbk(text);
    if (edit->EditTarget() == CBarLabelEdit::kFolder)
        m_bar.RenameFolder(edit->Index(), label);
    else
        m_bar.RenameItem(edit->Index(), label);
    update();
}

void CGfxOutBarCtrl::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CGfxOutBarCtrl::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CGfxOutBarCtrl::dropEvent(QDropEvent* event)
{
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.push_back(ToGbk(url.toLocalFile()));
    event->acceptProposedAction();
    if (!paths.empty())
        emit filesDropped(paths);
}
