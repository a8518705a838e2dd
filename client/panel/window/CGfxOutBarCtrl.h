#pragma once

#include "client/panel/BarHit.h"
#include "client/panel/OutBarLayout.h"

#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

class CBarLabelEdit;
class OutBarModel;
class ThemeIcons;

// The navigation bar: folder buttons stacked above and below the selected
// folder's items, large or small icons, scroll arrows, the slide between
// folders, item dragging and label editing. It draws an OutBarModel and
// reports clicks, renames, moves and folder changes through it, so that the
// model's owner answers them.
class CGfxOutBarCtrl : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kId = 2008;
    static constexpr int kScrollRepeatMs = 300;
    static constexpr int kSlideStepMs = 15;

    CGfxOutBarCtrl(OutBarModel& bar, const ThemeIcons& images, QWidget* parent = nullptr);

    OutBarLayout Layout() const;
    BarHit HitTest(const QPoint& point) const;

    // Selects a folder as a click on its button does (slid when the flag
    // word asks for it).
    void SelectFolder(int index);
    bool Sliding() const { return m_slide.active; }

    // Opens the label edit over a folder button or an item.
    void BeginLabelEdit(const BarHit& hit);
    CBarLabelEdit* LabelEdit() const { return m_edit; }

    // The item drag in progress: where it would land (-1: nowhere).
    bool Dragging() const { return m_dragging; }
    int DropIndex() const { return m_dropIndex; }

signals:
    void contextMenuRequested(const BarHit& hit, const QPoint& globalPos);
    // Local files dropped from a file manager, as CP936 paths.
    void filesDropped(const std::vector<std::string>& paths);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum class Track
    {
        None,
        Folder,
        Item,
        Arrow
    };
    struct Slide
    {
        bool active = false;
        int from = 0;     // the folder selected before
        int distance = 0; // pixels the moving buttons travel
        int done = 0;
    };

    void PaintFolders(QPainter& p, const OutBarLayout& layout);
    void PaintItems(QPainter& p, const OutBarLayout& layout);
    void PaintArrows(QPainter& p, const OutBarLayout& layout);
    void PaintDropMark(QPainter& p, const OutBarLayout& layout);
    QRect FolderButtonRect(const OutBarLayout& layout, int folder) const;
    void Scroll(int step);
    void OnScrollTick();
    void OnSlideTick();
    void EndTracking();
    void OnLabelEditFinished(CBarLabelEdit* edit, const QString& text);
    bool Pressed(const BarHit& hit) const;

    OutBarModel& m_bar;
    const ThemeIcons& m_images;
    Track m_track = Track::None;
    BarHit m_pressed;
    bool m_pressedLook = false;
    bool m_dragging = false;
    int m_dropIndex = -1;
    QTimer m_scrollTimer;
    QTimer m_slideTimer;
    Slide m_slide;
    CBarLabelEdit* m_edit = nullptr;
};
