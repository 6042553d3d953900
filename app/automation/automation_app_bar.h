#pragma once

#include <QList>
#include <QString>
#include <QWidget>

// The top bar of the harness's own pages: a back arrow that closes `page`, the title
// and the page's actions at the right.
class AutomationAppBar : public QWidget {
    Q_OBJECT
public:
    AutomationAppBar(const QString& title, QWidget* page, const QList<QWidget*>& actions = {},
                     QWidget* parent = nullptr);
};
