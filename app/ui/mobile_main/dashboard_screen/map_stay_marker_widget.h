#pragma once

#include <QList>
#include <QWidget>

// A place where the child stayed, on the history map: a white 22 px disc with a dark
// blue ring holding the stay's number, or three dots for a place visited more than once.
class MapStayMarkerWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 22;

    explicit MapStayMarkerWidget(QList<int> numbers, QWidget* parent = nullptr);

    // The number shown, or "⋮" for several stays.
    QString label() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<int> numbers_;
};
