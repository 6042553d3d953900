#pragma once

#include <QWidget>

#include <optional>

class QLabel;

// The summary ring of the report pages: the share passed / total filled (green on
// red) with a green check mark when everything passed, else "passed / total". With
// nothing to count the share is undefined: the ring stays empty and reads "0 / 0".
class TestResultRing : public QWidget {
    Q_OBJECT
public:
    TestResultRing(int passed, int total, bool success, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {160, 160}; }
    // The filled share; none for an empty ring.
    std::optional<qreal> share() const;
    QString centreText() const;
    bool showsCheckMark() const { return total_ > 0 && success_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int passed_;
    int total_;
    bool success_;
};
