#pragma once
// Helpers of the window tests (header only: the support library has no widgets).
#include <QAbstractSpinBox>
#include <QApplication>
#include <QImage>
#include <QStringList>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QStyle>
#include <algorithm>
#include <functional>

// Runs act on the next modal dialog as soon as it is shown. The returned
// timer waits for it (gone once act has run); stopping it cancels the wait.
inline QTimer* WhenModal(const std::function<void(QWidget*)>& act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
    return timer;
}

// The tree as one line per node, depth-first, indented two blanks a level.
inline QStringList TreeLines(QTreeWidget* tree)
{
    QStringList out;
    std::function<void(QTreeWidgetItem*, const QString&)> walk = [&](QTreeWidgetItem* item, const QString& indent) {
        out << indent + item->text(0);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), indent + QStringLiteral("  "));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), QString());
    return out;
}

// The spread of grey (lightest minus darkest) in rect of an image.
inline int GreySpread(const QImage& image, const QRect& rect)
{
    int lo = 255, hi = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const int g = qGray(image.pixel(x, y));
            lo = std::min(lo, g);
            hi = std::max(hi, g);
        }
    return hi - lo;
}

// The spin boxes of window whose up/down buttons (the right end of the box,
// as drawn) show no arrow: names of those drawn as empty boxes.
inline QStringList SpinBoxesWithoutArrows(QWidget* window)
{
    QStringList out;
    for (QAbstractSpinBox* spin : window->findChildren<QAbstractSpinBox*>()) {
        if (spin->buttonSymbols() == QAbstractSpinBox::NoButtons || !spin->isVisibleTo(window))
            continue;
        const QImage shot = spin->grab().toImage();
        const int buttons = spin->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, spin);
        // Between the frame lines: the arrows are the only marks on the button face.
        const QRect face(shot.width() - buttons + 2, 3, buttons - 5, shot.height() - 6);
        if (GreySpread(shot, face) < 80)
            out << spin->objectName();
    }
    return out;
}

// The width a grid cell needs to show text whole: the text in the grid's font,
// the item's margin on both sides and the grid line.
inline int CellWidthNeeded(const QTableView* view, const QString& text)
{
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return view->fontMetrics().horizontalAdvance(text) + 2 * margin + (view->showGrid() ? 1 : 0);
}

// The cells of the columns that show cut: "row,column: text (width of needed)".
inline QStringList CutCells(const QTableView* view, const QList<int>& columns)
{
    QStringList out;
    const QAbstractItemModel* model = view->model();
    for (int column : columns) {
        const int width = view->columnWidth(column);
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString text = model->index(row, column).data().toString();
            const int need = std::max(CellWidthNeeded(view, text), static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(column));
            if (width < need)
                out << QStringLiteral("%1,%2: %3 (%4 of %5)").arg(row).arg(column).arg(text).arg(width).arg(need);
        }
    }
    return out;
}
