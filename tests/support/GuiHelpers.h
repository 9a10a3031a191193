#pragma once
// Helpers of the window tests (header only: the support library has no widgets).
#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>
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
